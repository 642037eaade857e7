// Outside input that once crashed or hung the back end, sent the way a hostile caller would:
// request lines through the driver and store files that are no regular files; and a driver that
// crashes writes no core dump with the keys it holds.

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sstream>

#include <gtest/gtest.h>

#include "fixture.h"

namespace pelmor::testing {
namespace {

std::string error_of(const std::optional<nlohmann::ordered_json>& answer) {
    if (!answer)
        return "<no answer>";
    return answer->contains("err") ? (*answer)["err"].get<std::string>() : "<ok>";
}

// Arguments nesting 38,000 levels deep once killed the driver (and the window's dispatch) with
// SIGSEGV in a recursive walk; now the line is refused and the next one is answered.
TEST_F(DriverDatabase, DeepRequestLineIsRefusedAndTheDriverGoesOn) {
    auto driver = start({});
    const std::string deep = std::string(38'000, '[') + std::string(38'000, ']');
    driver->write_line(R"({"cmd": "config_set", "args": {"key": "k", "value": )" + deep + "}}");
    driver->write_line(R"({"cmd": "set_rpc_url_cmd", "args": {"url": "http://127.0.0.1:1/devnet"}})");
    driver->close_input();
    const std::string refused = error_of(driver->read_answer());
    EXPECT_EQ(refused.rfind("invalid request line: ", 0), 0u) << refused;
    EXPECT_NE(refused.find("nested more than 127 levels deep"), std::string::npos) << refused;
    EXPECT_EQ(error_of(driver->read_answer()), "<ok>");
    EXPECT_EQ(driver->wait(), 0);
}

// A store.json that is a FIFO once blocked unsealing for ever, and a link to /dev/zero grew the
// memory without end; both are refused at once.
TEST_F(DriverDatabase, StoreFileThatIsNoRegularFileIsRefused) {
    const auto store = m_dir / "store.json";
    const std::string refused =
        "Unseal failure: store open error: failed to read " + store.string() + ": not a regular file";
    struct Case {
        const char* name;
        std::function<void()> make;
    };
    const Case cases[] = {
        {"FIFO", [&] { ASSERT_EQ(::mkfifo(store.c_str(), 0600), 0); }},
        {"link to /dev/zero", [&] { std::filesystem::create_symlink("/dev/zero", store); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(store);
        c.make();
        auto driver = start({});
        driver->write_line(request("unseal_database_with_encryption_key", {{"encryptionKey", KEY}}));
        driver->close_input();
        EXPECT_EQ(error_of(driver->read_answer(std::chrono::seconds(10))), refused);
    }
}

// A crash once wrote the database key, a secret key and the seed phrase into a core file. Started
// with core dumps allowed (no core size limit), the driver is not dumpable and its core size limit
// is 0. The kernel shows a process that is not dumpable by giving the files of its /proc folder to
// root, so the driver runs as another user when the test runs as root.
TEST(CoreDumps, AStartedDriverIsNotDumpable) {
#ifdef PELMOR_CORE_DUMPS
    GTEST_SKIP() << "a developer build leaves core dumps on";
#endif
    const char* driver = std::getenv("PELMOR_INVOKE");
    ASSERT_NE(driver, nullptr);
    const uid_t user = ::getuid() == 0 ? 65534 : ::getuid();  // nobody
    int input[2];
    int output[2];
    ASSERT_EQ(::pipe2(input, O_CLOEXEC), 0);
    ASSERT_EQ(::pipe2(output, O_CLOEXEC), 0);
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        ::dup2(input[0], STDIN_FILENO);
        ::dup2(output[1], STDOUT_FILENO);
        rlimit allowed{RLIM_INFINITY, RLIM_INFINITY};
        if (::setrlimit(RLIMIT_CORE, &allowed) != 0 && ::getrlimit(RLIMIT_CORE, &allowed) == 0) {
            allowed.rlim_cur = allowed.rlim_max;
            (void)::setrlimit(RLIMIT_CORE, &allowed);
        }
        if (::getuid() == 0 && (::setgroups(0, nullptr) != 0 || ::setgid(user) != 0 || ::setuid(user) != 0))
            ::_exit(126);
        ::execl(driver, driver, static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(input[0]);
    ::close(output[1]);

    // An answer means the driver is past its start.
    const std::string line = request("no_such_command") + "\n";
    ASSERT_EQ(::write(input[1], line.data(), line.size()), static_cast<ssize_t>(line.size()));
    std::string answer;
    while (answer.find('\n') == std::string::npos) {
        pollfd ready{output[0], POLLIN, 0};
        ASSERT_GT(::poll(&ready, 1, 30'000), 0) << "no answer from the driver";
        char chunk[4096];
        const ssize_t n = ::read(output[0], chunk, sizeof chunk);
        ASSERT_GT(n, 0) << "the driver ended";
        answer.append(chunk, static_cast<size_t>(n));
    }
    EXPECT_NE(answer.find("command no_such_command not found"), std::string::npos) << answer;

    const std::string folder = "/proc/" + std::to_string(pid);
    struct stat status {};
    ASSERT_EQ(::stat((folder + "/status").c_str(), &status), 0);
    EXPECT_NE(user, 0u);
    EXPECT_EQ(status.st_uid, 0u) << "the driver is dumpable";
    std::ifstream limits(folder + "/limits");
    std::string core_limit;
    for (std::string row; std::getline(limits, row);)
        if (row.rfind("Max core file size", 0) == 0)
            core_limit = row;
    std::istringstream fields(core_limit.substr(std::string("Max core file size").size()));
    std::string soft;
    std::string hard;
    fields >> soft >> hard;
    EXPECT_EQ(soft, "0") << core_limit;
    EXPECT_EQ(hard, "0") << core_limit;

    ::close(input[1]);
    ::close(output[0]);
    int exit_status = 0;
    ASSERT_EQ(::waitpid(pid, &exit_status, 0), pid);
    EXPECT_TRUE(WIFEXITED(exit_status) && WEXITSTATUS(exit_status) == 0) << exit_status;
}

}  // namespace
}  // namespace pelmor::testing
