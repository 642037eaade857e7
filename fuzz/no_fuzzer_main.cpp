// The entry of the test build's program of all fuzz targets (fuzz/CMakeLists.txt): the targets are
// compiled and linked against the program's libraries without libFuzzer, and never run here.
// `make fuzz` runs them.

int main() { return 0; }
