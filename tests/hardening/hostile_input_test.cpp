// Outside input that once crashed or hung the back end, sent the way a hostile caller would:
// request lines through the driver and store files that are no regular files.

#include <sys/stat.h>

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

}  // namespace
}  // namespace pelmor::testing
