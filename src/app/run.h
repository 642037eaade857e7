#pragma once
// The program's start routine: sets up the window shell with its six plugins and the one command
// handler, builds the application context on a thread of its own (8 MiB stack), and runs the
// shell's event loop until the main window closes.
//
// Start-up failures write one line to standard error and end the process with exit code 101.
// Call once, from the main thread, after shell::remember_command_line.

namespace pelmor::app {

void run();

}  // namespace pelmor::app
