// Outside input that once crashed or hung the back end, sent the way a hostile caller would:
// request lines through the driver, store files that are no regular files or cost many times
// their size, and an RPC node whose answers are far larger than what was asked; and a driver that
// crashes writes no core dump with the keys it holds.

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <sstream>
#include <zlib.h>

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

// The driver's program as a file in memory that every user may read and run: as another user it
// would need to reach the build folder, which a checkout in a private folder (root's home, a
// `mktemp -d` folder) does not let it. A program its user may not read would also start not
// dumpable, whatever it does itself.
int program_in_memory(const char* path) {
    const int program = ::open(path, O_RDONLY | O_CLOEXEC);
    if (program < 0)
        return -1;
    // Executable on kernels that seal memory files against running by default (MFD_EXEC, 6.3);
    // older ones do not know the flag, and their memory files are executable.
    constexpr unsigned EXECUTABLE = 0x0010U;
    int copy = ::memfd_create("pelmor-invoke", MFD_CLOEXEC | EXECUTABLE);
    if (copy < 0 && errno == EINVAL)
        copy = ::memfd_create("pelmor-invoke", MFD_CLOEXEC);
    struct stat status {};
    bool copied = copy >= 0 && ::fstat(program, &status) == 0;
    for (off_t left = copied ? status.st_size : 0; left > 0;) {
        const ssize_t sent = ::sendfile(copy, program, nullptr, static_cast<size_t>(left));
        copied = sent > 0;
        if (!copied)
            break;
        left -= sent;
    }
    ::close(program);
    if (!copied || ::fchmod(copy, 0755) != 0) {
        if (copy >= 0)
            ::close(copy);
        return -1;
    }
    return copy;
}

// A crash once wrote the database key, a secret key and the seed phrase into a core file. Started
// with core dumps allowed (no core size limit), the driver is not dumpable and its core size limit
// is 0. The kernel shows a process that is not dumpable by giving the files of its /proc folder to
// root, so the driver runs as another user, from its copy in memory, when the test runs as root.
TEST(CoreDumps, AStartedDriverIsNotDumpable) {
#ifdef PELMOR_CORE_DUMPS
    GTEST_SKIP() << "a developer build leaves core dumps on";
#endif
    const char* driver = std::getenv("PELMOR_INVOKE");
    ASSERT_NE(driver, nullptr);
    const uid_t user = ::getuid() == 0 ? 65534 : ::getuid();  // nobody
    const int program = program_in_memory(driver);
    ASSERT_GE(program, 0) << "cannot copy " << driver << ": " << std::strerror(errno);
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
        char* const arguments[] = {const_cast<char*>(driver), nullptr};
        ::fexecve(program, arguments, environ);
        ::_exit(127);
    }
    ::close(program);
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

std::string gzip(const std::string& text) {
    z_stream stream{};
    // 15 window bits, +16 for the gzip wrapper that Content-Encoding: gzip names.
    EXPECT_EQ(deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY), Z_OK);
    std::string out(deflateBound(&stream, text.size()), '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
    stream.avail_in = static_cast<uInt>(text.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    EXPECT_EQ(deflate(&stream, Z_FINISH), Z_STREAM_END);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
}

std::string repeated(const std::string& item, size_t count) {
    std::string text;
    text.reserve((item.size() + 1) * count);
    for (size_t i = 0; i < count; ++i)
        text += (i == 0 ? "" : ",") + item;
    return text;
}

// A node's texts are quoted by their beginning (a 50 MB error message once became a 52 MB answer
// of the status check, every 15 s), and an answer costs what its call can hold: a 64 KB gzip
// body inflating to 64 MiB of empty arrays once took 1.39 GB to read, and one of zeros 1 GB.
TEST_F(DriverDatabase, NodeAnswersAreQuotedShortAndReadWithinWhatTheCallHolds) {
    auto driver = start_unsealed();
    driver->write_line(request("wallet_box_create", {{"title", "b"}, {"description", ""}}));
    const std::string box = (*driver->read_answer())["ok"]["id"];
    driver->write_line(request("wallet_create_watch_only", {{"boxId", box}, {"title", "w"}, {"description", ""},
                                                            {"publicKey", "11111111111111111111111111111112"}}));
    ASSERT_EQ(error_of(driver->read_answer()), "<ok>");

    auto node_error = [](const std::string& message) {
        return ScriptedAnswer::json(200, nlohmann::json{{"jsonrpc", "2.0"}, {"id", 1},
                                                        {"error", {{"code", -32000}, {"message", message}}}}.dump());
    };
    auto answer_with_value = [](const std::string& value) {
        return ScriptedAnswer::json(200, R"({"jsonrpc":"2.0","id":1,"result":{"context":{"slot":1},"value":)" + value + "}}");
    };
    auto compressed = [&](const std::string& item, size_t count) {
        ScriptedAnswer answer = answer_with_value("[" + repeated(item, count) + "]");
        EXPECT_LT(answer.body.size(), 64u << 20);
        answer.body = gzip(answer.body);
        answer.headers.emplace_back("Content-Encoding", "gzip");
        EXPECT_LT(answer.body.size(), 200'000u);
        return answer;
    };

    struct Case {
        const char* name;
        ScriptedAnswer answer;
        std::string command;
        nlohmann::json arguments;
        std::string expected;  // in the error, the status's last_error or the warning line
    };
    const Case cases[] = {
        {"long message", node_error(std::string(100'000, 'm')), "rpc_status_cmd", nlohmann::json::object(),
         "RPC response error -32000: " + std::string(512, 'm') + "\u2026 (100000 bytes)"},
        {"message beyond a small answer", node_error(std::string(5'000'000, 'm')), "rpc_status_cmd",
         nlohmann::json::object(), "error sending request: response body larger than 1 MiB"},
        {"dense balance", answer_with_value("[" + repeated("[]", 300'000) + "]"), "get_sol_balance_cmd",
         {{"pubkey", "11111111111111111111111111111112"}}, "invalid RPC response: answer too large"},
        {"64 MiB of empty arrays, gzipped", compressed("[]", 22'000'000), "sync_all_accounts", nlohmann::json::object(),
         "invalid RPC response: answer too large"},
        {"64 MiB of zeros, gzipped", compressed("0", 33'000'000), "sync_all_accounts", nlohmann::json::object(),
         "invalid RPC response: answer too large"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        m_node.answer_with(c.answer);
        driver->write_line(request(c.command, c.arguments));
        const auto answer = driver->read_answer();
        ASSERT_TRUE(answer);
        std::string text = error_of(answer);
        if (answer->contains("ok") && (*answer)["ok"].is_object())
            text = (*answer)["ok"].value("last_error", std::string("<none>"));
        else if (text == "<ok>" && !stderr_lines().empty())
            text = stderr_lines().back();  // a synchronization tells a failed wallet in its warning line
        EXPECT_NE(text.find(c.expected), std::string::npos) << text.substr(0, 1000);
        EXPECT_LT(text.size(), 1'000u);
    }
    driver->close_input();
    EXPECT_EQ(driver->wait(), 0);
    for (const auto& line : stderr_lines())
        EXPECT_LT(line.size(), 1'000u);
}

// A 63 MiB store of empty arrays once took 1.58 GB to read; it is refused before it is parsed.
TEST_F(DriverDatabase, StoreFileThatWouldTakeManyTimesItsSizeIsRefused) {
    const auto store = m_dir / "store.json";
    std::ofstream(store) << nlohmann::json{{"db_path", database_path().string()}}.dump().insert(1, R"("a":[)" + repeated("[]", 22'000'000) + "],");
    auto driver = start({});
    driver->write_line(request("unseal_database_with_encryption_key", {{"encryptionKey", KEY}}));
    driver->close_input();
    EXPECT_EQ(error_of(driver->read_answer()),
              "Unseal failure: store open error: failed to parse " + store.string() + ": too large once parsed");
}

}  // namespace
}  // namespace pelmor::testing
