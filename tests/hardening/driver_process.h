#pragma once
// Test helper: build/pelmor-invoke (path in $PELMOR_INVOKE) as a child process whose standard
// input the test writes line by line while it reads the answers as they come, so that a test can
// hold a burst back until an earlier answer arrived, or kill the driver in the middle of one.
// Standard error goes to a file. One thread writes and one thread reads at a time.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

extern char** environ;

namespace pelmor::testing {

class DriverProcess {
public:
    // Starts the driver with `flags`, the test's environment plus `environment` (NAME=value each).
    DriverProcess(const std::vector<std::string>& flags, const std::vector<std::string>& environment,
                  const std::filesystem::path& stderr_file) {
        // A driver that died must not kill the test with SIGPIPE when the next line is written.
        ::signal(SIGPIPE, SIG_IGN);
        const char* driver = std::getenv("PELMOR_INVOKE");
        if (driver == nullptr)
            throw std::runtime_error("PELMOR_INVOKE is not set");
        int input[2];
        int output[2];
        if (::pipe2(input, O_CLOEXEC) != 0 || ::pipe2(output, O_CLOEXEC) != 0)
            throw std::runtime_error("pipe failed");
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, input[0], STDIN_FILENO);
        posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, stderr_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0600);
        std::vector<std::string> arguments{driver};
        arguments.insert(arguments.end(), flags.begin(), flags.end());
        std::vector<std::string> variables = environment;
        for (char** entry = environ; *entry != nullptr; ++entry)
            variables.emplace_back(*entry);  // earlier entries win for getenv
        std::vector<char*> argv;
        for (auto& argument : arguments)
            argv.push_back(argument.data());
        argv.push_back(nullptr);
        std::vector<char*> envp;
        for (auto& variable : variables)
            envp.push_back(variable.data());
        envp.push_back(nullptr);
        const int spawned = ::posix_spawn(&m_pid, driver, &actions, nullptr, argv.data(), envp.data());
        posix_spawn_file_actions_destroy(&actions);
        ::close(input[0]);
        ::close(output[1]);
        m_input = input[1];
        m_output = output[0];
        if (spawned != 0)
            throw std::runtime_error("cannot start the driver");
    }
    ~DriverProcess() {
        close_input();
        if (!m_status) {
            kill();
            (void)wait();
        }
        ::close(m_output);
    }
    DriverProcess(const DriverProcess&) = delete;
    DriverProcess& operator=(const DriverProcess&) = delete;

    // False once the driver no longer reads.
    bool write_line(const std::string& line) {
        std::string text = line + "\n";
        size_t written = 0;
        while (written < text.size()) {
            const ssize_t n = ::write(m_input, text.data() + written, text.size() - written);
            if (n <= 0)
                return false;
            written += static_cast<size_t>(n);
        }
        return true;
    }
    void close_input() {
        if (m_input >= 0)
            ::close(m_input);
        m_input = -1;
    }

    // The next line of standard output parsed, or none at its end or after `timeout`.
    std::optional<nlohmann::ordered_json> read_line(std::chrono::milliseconds timeout = std::chrono::seconds(120)) {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        for (;;) {
            if (const size_t end = m_buffer.find('\n'); end != std::string::npos) {
                std::string line = m_buffer.substr(0, end);
                m_buffer.erase(0, end + 1);
                return nlohmann::ordered_json::parse(line);
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (m_output_ended || left.count() <= 0)
                return std::nullopt;
            pollfd ready{m_output, POLLIN, 0};
            if (::poll(&ready, 1, static_cast<int>(left.count())) <= 0)
                continue;
            char chunk[65536];
            const ssize_t n = ::read(m_output, chunk, sizeof chunk);
            if (n <= 0)
                m_output_ended = true;
            else
                m_buffer.append(chunk, static_cast<size_t>(n));
        }
    }
    // The next answer ({"ok": ...} or {"err": ...}), skipping events.
    std::optional<nlohmann::ordered_json> read_answer(std::chrono::milliseconds timeout = std::chrono::seconds(120)) {
        for (;;) {
            auto line = read_line(timeout);
            if (!line || !line->contains("event"))
                return line;
        }
    }

    void kill() { ::kill(m_pid, SIGKILL); }
    // The exit code, or 128 + the signal that ended it.
    int wait() {
        if (!m_status) {
            int status = 0;
            while (::waitpid(m_pid, &status, 0) < 0 && errno == EINTR) {
            }
            m_status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        }
        return *m_status;
    }

private:
    pid_t m_pid = -1;
    int m_input = -1;
    int m_output = -1;
    bool m_output_ended = false;
    std::string m_buffer;
    std::optional<int> m_status;
};

}  // namespace pelmor::testing
