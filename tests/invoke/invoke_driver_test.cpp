#include "invoke_driver.h"

#include <gtest/gtest.h>
#include <unistd.h>

namespace pelmor::testing {
namespace {

using nlohmann::ordered_json;

TEST(InvokeDriver, AnswersEachLineInOrder) {
    auto run = run_pelmor_invoke({
        R"({"cmd": "set_rpc_url_cmd", "args": {"url": "  http://127.0.0.1:1/devnet "}})",
        R"({"cmd": "set_rpc_url_cmd", "args": {"url": "   "}})",
        R"({"cmd": "set_rpc_url_cmd", "args": {}})",
        R"({"cmd": "Logout"})",
        R"({"cmd": "logout"})",
        R"({"cmd": "list_transactions", "args": {"limit": -0}})",
        R"(not json)",
        // A key typed as the name, and a line broken off inside a phrase: neither is shown back.
        R"({"cmd": "c0ffee00c0ffee00c0ffee00c0ffee00c0ffee00c0ffee00c0ffee00"})",
        R"({"cmd": "import_box_from_seed_cmd", "args": {"payload": "legal winner thank year wave sausage worth)",
    });
    ASSERT_EQ(run.exit_code, 0);
    ASSERT_EQ(run.lines.size(), 9u);
    EXPECT_EQ(run.lines[0], (ordered_json{{"ok", nullptr}}));
    EXPECT_EQ(run.lines[1], (ordered_json{{"err", "RPC URL must not be empty"}}));
    EXPECT_EQ(run.lines[2], (ordered_json{{"err", "invalid args `url` for command `set_rpc_url_cmd`: "
                                                  "command set_rpc_url_cmd missing required key url"}}));
    EXPECT_EQ(run.lines[3], (ordered_json{{"err", "command Logout not found"}}));
    EXPECT_EQ(run.lines[4], (ordered_json{{"ok", nullptr}}));
    EXPECT_EQ(run.lines[5], (ordered_json{{"err", "invalid args `limit` for command `list_transactions`: "
                                                  "invalid type: floating point `-0.0`, expected u32"}}));
    EXPECT_TRUE(run.lines[6].contains("err"));
    EXPECT_EQ(run.lines[7], (ordered_json{{"err", "command (56 characters) not found"}}));
    EXPECT_EQ(run.lines[8], (ordered_json{{"err", "invalid request line: [json.exception.parse_error.101] parse error at "
                                                  "line 1, column 100: syntax error while parsing value - invalid "
                                                  "string: missing closing quote"}}));
}

TEST(InvokeDriver, ConcurrentModeAnswersEveryCommand) {
    std::vector<std::string> requests;
    for (int i = 0; i < 20; ++i)
        requests.push_back(R"({"cmd": "wallet_box_list"})");
    auto run = run_pelmor_invoke(requests, "", "--concurrent");
    ASSERT_EQ(run.exit_code, 0);
    EXPECT_EQ(run.lines.size(), 20u);
}

}  // namespace
}  // namespace pelmor::testing
