#pragma once
// Runs build/pelmor-invoke (path in $PELMOR_INVOKE) with request lines on its standard input and
// returns its output lines parsed as JSON. For integration tests of any domain.

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace pelmor::testing {

struct InvokeRun {
    std::vector<nlohmann::ordered_json> lines;
    int exit_code = -1;
};

// `environment` is prepended to the command line (for example "PELMOR_DATA_DIR=/tmp/x").
inline InvokeRun run_pelmor_invoke(const std::vector<std::string>& requests, const std::string& environment = "",
                                   const std::string& flags = "") {
    const char* driver = std::getenv("PELMOR_INVOKE");
    InvokeRun run;
    if (driver == nullptr)
        return run;
    auto input = std::filesystem::temp_directory_path() /
                 ("pelmor-invoke-" + std::to_string(::getpid()) + "-" + std::to_string(std::rand()) + ".jsonl");
    {
        std::ofstream out(input);
        for (const auto& request : requests)
            out << request << "\n";
    }
    std::string command = environment + " '" + driver + "' " + flags + " < '" + input.string() + "'";
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr)
        return run;
    std::string output;
    char buffer[4096];
    while (size_t n = std::fread(buffer, 1, sizeof buffer, pipe))
        output.append(buffer, n);
    int status = ::pclose(pipe);
    run.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    std::filesystem::remove(input);
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);)
        run.lines.push_back(nlohmann::ordered_json::parse(line));
    return run;
}

}  // namespace pelmor::testing
