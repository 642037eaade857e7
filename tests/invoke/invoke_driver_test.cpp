/*
 * Runs the built driver as a child process, once per test, and checks its exit code and the JSON
 * lines it prints. Requests go in through run_pelmor_invoke's temporary file and each output line
 * comes back parsed, so a line that isn't JSON throws and fails the test. Every test first asserts
 * exit code 0: with PELMOR_INVOKE unset the helper starts nothing and returns -1, and the test
 * stops there. The two listing tests send no requests and choose the output by a flag; the command
 * table is also compared with app::command_table(), called in the test's own process.
 */
#include "invoke_driver.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <map>
#include <string>

#include "app/dispatch.h"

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
    // Nine requests give nine answers, so a refused or unreadable line neither ends the run nor
    // shifts the later ones. The checks below rely on lines[i] answering request i.
    ASSERT_EQ(run.lines.size(), 9u);
    EXPECT_EQ(run.lines[0], (ordered_json{{"ok", nullptr}}));
    EXPECT_EQ(run.lines[1], (ordered_json{{"err", "RPC URL must not be empty"}}));
    EXPECT_EQ(run.lines[2], (ordered_json{{"err", "invalid args `url` for command `set_rpc_url_cmd`: "
                                                  "command set_rpc_url_cmd missing required key url"}}));
    EXPECT_EQ(run.lines[3], (ordered_json{{"err", "command Logout not found"}}));
    EXPECT_EQ(run.lines[4], (ordered_json{{"ok", nullptr}}));
    // The literal -0 is refused as the floating point value -0.0 and is not read as the integer 0.
    EXPECT_EQ(run.lines[5], (ordered_json{{"err", "invalid args `limit` for command `list_transactions`: "
                                                  "invalid type: floating point `-0.0`, expected u32"}}));
    EXPECT_TRUE(run.lines[6].contains("err"));
    // The name is c0ffee00 written 7 times, 56 characters in all. The answer gives just that
    // length, while the short name Logout above is repeated in full.
    EXPECT_EQ(run.lines[7], (ordered_json{{"err", "command (56 characters) not found"}}));
    // The broken line is 99 characters long, so the parser meets its end at column 100. Comparing
    // the whole text proves that no word of the phrase is in the answer.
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
    // Twenty equal requests can't show which answer belongs to which, so the check is on the
    // count: none lost, none doubled.
    EXPECT_EQ(run.lines.size(), 20u);
}

// The table the page's commands are checked against: every command in the table's order, each
// argument in its declared order with whether it must be given.
TEST(InvokeDriver, PrintsTheCommandTableWithEachCommandsArguments) {
    auto run = run_pelmor_invoke({}, "", "--command-table");
    ASSERT_EQ(run.exit_code, 0);
    const auto table = app::command_table();
    // ASSERT, since the loop below indexes run.lines by the table's positions.
    ASSERT_EQ(run.lines.size(), table.size());
    for (size_t i = 0; i < table.size(); ++i) {
        EXPECT_EQ(run.lines[i]["command"], std::string(table[i].name));
        EXPECT_EQ(run.lines[i]["args"].size(), table[i].args.size()) << table[i].name;
    }
    // Against the table's own text: required and optional keys in their order, and no arguments.
    const auto line_of = [&](std::string_view name) {
        for (const auto& line : run.lines)
            if (line["command"] == std::string(name))
                return line;
        // A name that isn't listed gives null, whose args differ from each expected list, so a
        // missing command fails its comparison without throwing.
        return ordered_json();
    };
    EXPECT_EQ(line_of("get_accounts")["args"], ordered_json::parse(R"([{"key": "walletId", "required": true},
        {"key": "filter", "required": false}, {"key": "offset", "required": false}, {"key": "limit", "required": false},
        {"key": "search", "required": false}])"));
    EXPECT_EQ(line_of("config_set")["args"], ordered_json::parse(R"([{"key": "key", "required": true},
        {"key": "value", "required": true}])"));
    EXPECT_EQ(line_of("logout")["args"], ordered_json::array());
    // A record argument with the members its reader reads, and those of the records it holds.
    EXPECT_EQ(line_of("account_transfer_tokens")["args"], ordered_json::parse(R"([{"key": "input", "required": true,
        "members": [{"key": "sender_wallet_id", "required": true}, {"key": "from_token_account", "required": true},
                    {"key": "mint", "required": true}, {"key": "symbol", "required": true},
                    {"key": "program", "required": false}, {"key": "recipient_pubkey", "required": true},
                    {"key": "amount_ui", "required": true}, {"key": "decimals", "required": true}]}])"));
    EXPECT_EQ(line_of("mint_import_json")["args"], ordered_json::parse(R"([{"key": "payload", "required": true,
        "members": [{"key": "version", "required": true}, {"key": "cluster", "required": true},
                    {"key": "mints", "required": true, "members": [{"key": "symbol", "required": true},
                        {"key": "address", "required": true}, {"key": "decimals", "required": true}]}]}])"));
    // Every record argument of the table names its members.
    for (const auto& line : run.lines)
        for (const auto& arg : line["args"])
            if (arg["key"] == "input" || arg["key"] == "payload") {
                EXPECT_TRUE(arg.contains("members")) << line["command"];
            }
}

// The beginnings of failure texts the page reads, each once by name.
TEST(InvokeDriver, PrintsTheErrorPrefixesThePageReads) {
    auto run = run_pelmor_invoke({}, "", "--error-prefixes");
    ASSERT_EQ(run.exit_code, 0);
    std::map<std::string, std::string> prefixes;
    for (const auto& line : run.lines)
        prefixes[line["name"].get<std::string>()] = line["text"].get<std::string>();
    // The map would merge two lines of the same name, so equal sizes prove that no name occurs
    // twice. This comes before the lookups because operator[] adds an entry for a missing name.
    EXPECT_EQ(prefixes.size(), run.lines.size());
    EXPECT_EQ(prefixes["send"], "send: ");
    EXPECT_EQ(prefixes["internal"], "Internal error: ");
    EXPECT_EQ(prefixes["unsynchronizedWallets"], "{count} of {count} wallets could not be synchronized: ");
}

}  // namespace
}  // namespace pelmor::testing
