#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "platform/shell/plugins/plugins.h"

namespace pelmor::shell {
namespace {

// The child records a command line that lists this suite's tests, asks the plugin to restart,
// and so becomes that listing; output and exit status show that the recorded program ran.
TEST(ProcessPlugin, RestartRunsTheProgramRecordedAtStart) {
    int output[2];
    ASSERT_EQ(::pipe(output), 0);
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::dup2(output[1], STDOUT_FILENO);
        ::close(output[0]);
        std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
        std::string list = "--gtest_list_tests";
        std::string filter = "--gtest_filter=ProcessPlugin.*";
        char* argv[] = {self.data(), list.data(), filter.data(), nullptr};
        remember_command_line(3, argv);
        auto plugin = process_plugin();
        plugin->invoke(PluginCall{"restart", {}, nlohmann::json::object(), {},
                                  std::make_shared<command::AnswerChannel>([](command::Answer) {}), {}});
        ::_exit(3);  // reached only when the restart failed
    }
    ::close(output[1]);
    std::string text;
    char buffer[512];
    while (ssize_t n = ::read(output[0], buffer, sizeof buffer)) {
        if (n < 0)
            break;
        text.append(buffer, static_cast<size_t>(n));
    }
    ::close(output[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_NE(text.find("RestartRunsTheProgramRecordedAtStart"), std::string::npos) << text;
}

}  // namespace
}  // namespace pelmor::shell
