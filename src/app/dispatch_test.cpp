/*
 * Checks the command table, the name index, dispatch and the answer channel, mostly against the
 * application's real table and runtime. Cases that only need the result use invoke_and_wait, which
 * reports whether the name was handled and what was answered; cases about timing or memory build
 * an Invoke with their own AnswerChannel callback. The session is shared by the whole process, so
 * the tests that set an RPC URL end with a logout, and the sweep over the database commands clears
 * the session before it starts.
 */
#include "app/dispatch.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "testing/dispatch.h"
#include "testing/loopback_server.h"
#include "domains/pool/manager.h"
#include "domains/pool/records_reader.h"
#include "session/global_session.h"

namespace pelmor::app {
namespace {

using nlohmann::json;
using testing::invoke_and_wait;

// Every command of the application.
const char* const ALL_NAMES[] = {
    "logout", "config_set", "config_get", "wallet_save", "mint_create", "mint_update", "mint_delete",
    "pool_prepare", "pool_execute", "get_accounts", "thaw_account", "wallet_create", "wallet_delete",
    "create_account", "freeze_account", "rpc_status_cmd", "set_rpc_url_cmd", "wallet_box_list", "wallet_box_save",
    "wallet_list_all", "ultra_get_order", "wallet_box_stats", "get_account_counts", "wallet_get_vault", "mint_export_json",
    "mint_import_json", "wallet_box_create", "wallet_box_delete", "sync_all_accounts", "list_transactions",
    "wallet_list_for_box", "get_sol_balance_cmd", "settle_pending_transfers", "pending_transfers_from", "settle_pending_transfer", "settle_pending_sends", "settle_pending_send", "pending_sends_of_wallet", "sync_wallet_accounts", "mint_create_onchain", "transfer_sol_to_sol",
    "ultra_execute_order", "wallet_list_with_box", "save_topology_config", "load_topology_config",
    "mint_mint_to_existing", "mint_get_onchain_info", "get_accounts_of_every_wallet", "count_accounts_of_every_wallet", "wallet_box_seed_phrase", "mints_load_with_supply", "mints_load",
    "mint_set_mint_authority", "account_transfer_tokens", "import_box_from_seed_cmd", "wallet_create_watch_only",
    "wallet_import_with_secret", "get_sol_to_usdc_quote_cmd", "wallet_sync_all_sol_balances",
    "db_init_with_encryption_key_cmd", "wallet_list_with_box_and_secret", "unseal_database_with_encryption_key",
};

// Compares the table with ALL_NAMES in both directions, then looks each name up through the index.
// Adding or removing a command means changing ALL_NAMES and the count here as well.
TEST(CommandTable, HoldsExactlyTheSixtyTwoCommands) {
    std::set<std::string_view> expected(std::begin(ALL_NAMES), std::end(ALL_NAMES));
    // A name written twice in ALL_NAMES would collapse in the set and make it smaller than 62.
    ASSERT_EQ(expected.size(), 62u);
    std::set<std::string_view> table;
    for (const CommandDef& command : command_table())
        table.insert(command.name);
    // Set equality reports a missing command as well as an unexpected one. It cannot see a name
    // listed twice in the table, since the set merges them; the static_assert beside the table
    // covers that.
    EXPECT_EQ(table, expected);
    for (const char* name : ALL_NAMES) {
        SCOPED_TRACE(name);
        const CommandDef* command = find_command(name);
        ASSERT_NE(command, nullptr);
        EXPECT_EQ(command->name, name);
    }
}

// Only the two commands that take nothing but the session's locks: anything that waits on the
// network would hold every other invoke behind it.
TEST(CommandTable, OnlyTwoCommandsRunInPlace) {
    // Collects the names instead of counting them, so a failure shows which command changed its
    // mode.
    std::set<std::string_view> in_place;
    for (const CommandDef& command : command_table()) {
        if (command.mode == RunMode::InPlace)
            in_place.insert(command.name);
    }
    EXPECT_EQ(in_place, (std::set<std::string_view>{"logout", "set_rpc_url_cmd"}));
}

TEST(CommandTable, NearMissesMatchNothing) {
    // Each entry is close to a real name in one way: letter case, a space or newline at an end, a
    // cut or added character, or merely the same length. The explicit length 7 keeps the zero byte
    // in "logout\0"; without it the string would stop at the real name and match.
    const std::string near_misses[] = {
        "Logout", "logout ", " logout", "log", "", "LOGOUT", "logou", "logoutx",
        std::string("logout\0", 7), "config_ge", "wallet_box_lis", "unseal_database_with_encryption_keyx",
        std::string(36, 'a'), std::string(5, 'a'), "abcdefg", "get_sol_balance_cmd\n",
    };
    for (const std::string& name : near_misses) {
        SCOPED_TRACE(name);
        EXPECT_EQ(find_command(name), nullptr);
        auto outcome = invoke_and_wait(name, "{}");
        // An unknown name must be reported as not handled and also stay unanswered, so the caller
        // can tell it from a command that failed.
        EXPECT_FALSE(outcome.handled);
        EXPECT_FALSE(outcome.answer.has_value());
    }
}

TEST(CommandIndex, FindsNamesOfAnyLengthAndCountPerLength) {
    // Longer names than any command has today, and more names of one length than the table holds.
    std::vector<std::string> names = {"a", std::string(36, 'x'), std::string(200, 'y'), ""};
    // Gives "cmd_100" to "cmd_119": twenty names of seven characters that differ only in their
    // last two digits, so the search has to compare up to the end.
    for (int i = 0; i < 20; ++i)
        names.push_back("cmd_" + std::to_string(100 + i));
    // The entries refer to the texts in `names`, so that vector must be complete before this loop
    // and stay unchanged after it. The null bodies do no harm, because a lookup reads only the
    // name.
    std::vector<CommandDef> table;
    for (const std::string& name : names)
        table.push_back(CommandDef{name, RunMode::Task, {}, nullptr});
    // Built once the table has all its entries: the index keeps pointers to them, and a later
    // push_back could move them.
    const CommandIndex index(table);
    for (size_t i = 0; i < names.size(); ++i) {
        SCOPED_TRACE(names[i]);
        // Compares addresses, which proves that the index returns the caller's own entry and not a
        // copy.
        EXPECT_EQ(index.find(names[i]), &table[i]);
    }
    // These sit right beside stored names: one x more than the stored 36, a prefix of "cmd_100",
    // the same name with a digit added, and a letter that sorts just after "a".
    for (const std::string& missing : {std::string(37, 'x'), std::string("cmd_1"), std::string("cmd_1000"), std::string("b")})
        EXPECT_EQ(index.find(missing), nullptr);
}

TEST(Dispatch, InPlaceCommandsAnswerBeforeDispatchReturns) {
    std::atomic<bool> answered = false;
    Invoke invoke;
    invoke.name = "set_rpc_url_cmd";
    invoke.args = Json{{"url", "http://127.0.0.1:1/devnet"}};
    // The callback captures the local flag by reference, which works because an in-place command
    // answers while this function is still on the stack.
    invoke.answer = std::make_shared<AnswerChannel>([&](Answer answer) {
        EXPECT_TRUE(answer.ok);
        answered = true;
    });
    std::thread::id caller = std::this_thread::get_id();
    ASSERT_TRUE(dispatch_command(std::move(invoke)));
    // Read straight after dispatch with no wait in between; a command run as a task could still be
    // unanswered here.
    EXPECT_TRUE(answered.load());
    EXPECT_EQ(std::this_thread::get_id(), caller);
    session::logout();
}

// Only the arrival of an answer is checked, not its success: without an unsealed database these
// commands are rejected, and a rejection is an answer too.
TEST(Dispatch, TasksAnswerFromTheRuntime) {
    for (const char* name : {"wallet_box_list", "load_topology_config"}) {
        SCOPED_TRACE(name);
        auto outcome = invoke_and_wait(name, "{}");
        ASSERT_TRUE(outcome.handled);
        ASSERT_TRUE(outcome.answer.has_value());
    }
}

// A node that takes every balance request and never answers, as the wallet cards ask one each:
// dispatch returns at once, and the commands after them, as tasks and in place, are answered
// while the balances still wait. The balances answer once the node goes away.
TEST(Dispatch, ASilentNodeHoldsNoOtherCommand) {
    constexpr size_t CARDS = 8;
    auto node = std::make_unique<testing::LoopbackServer>();
    node->answer_with(testing::ScriptedAnswer::with(testing::ScriptedAnswer::Behaviour::Hold));
    auto set_url = invoke_and_wait("set_rpc_url_cmd", R"({"url": ")" + node->origin() + R"(/devnet"})");
    ASSERT_TRUE(set_url.answer && set_url.answer->ok);

    // Answers may arrive from several runtime threads, so the list is reached only under the
    // mutex. Each callback shares ownership of this state, which keeps it alive for a late answer
    // even if an assertion has already ended the test.
    struct Balances {
        std::mutex mutex;
        std::condition_variable answered;
        std::vector<Answer> answers;
    };
    auto balances = std::make_shared<Balances>();
    for (size_t i = 0; i < CARDS; ++i) {
        Invoke invoke;
        invoke.name = "get_sol_balance_cmd";
        invoke.args = Json{{"pubkey", "4Nd1mBQtrMJVYVfKf2PJy9NZUZdTAsp7D4xWLs4gDB4T"}};
        invoke.answer = std::make_shared<AnswerChannel>([balances](Answer answer) {
            std::lock_guard lock(balances->mutex);
            balances->answers.push_back(std::move(answer));
            balances->answered.notify_all();
        });
        ASSERT_TRUE(dispatch_command(std::move(invoke)));
    }
    const auto answered_balances = [&] {
        std::lock_guard lock(balances->mutex);
        return balances->answers.size();
    };
    // Dispatch has returned eight times without one answer, so it did not wait for the node.
    EXPECT_EQ(answered_balances(), 0u);
    // Every balance request is on the wire and held before the other commands go.
    for (int spin = 0; spin < 2000 && node->requests().size() < CARDS; ++spin)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // The loop above gives up after 2000 sleeps of 5 ms, about ten seconds. Without this check the
    // commands below might run before the node holds all eight requests, and the test would prove
    // less.
    ASSERT_EQ(node->requests().size(), CARDS);

    // Two tasks and one in-place command, so both ways of running are tried while the balances
    // wait.
    for (const char* name : {"wallet_box_list", "load_topology_config", "logout"}) {
        SCOPED_TRACE(name);
        auto outcome = invoke_and_wait(name, "{}");
        EXPECT_TRUE(outcome.answer.has_value());
    }
    // Still none answered, which shows that the three commands overtook the waiting balances
    // instead of following them.
    EXPECT_EQ(answered_balances(), 0u);

    // Destroying the server ends the held requests, so the waiting commands can finish.
    node.reset();
    std::unique_lock lock(balances->mutex);
    // The predicate is tested before the first wait, so answers that came before the lock was
    // taken are not missed. The wait is bounded, and the size check after it tells a timeout from
    // success.
    balances->answered.wait_for(lock, std::chrono::seconds(120), [&] { return balances->answers.size() == CARDS; });
    ASSERT_EQ(balances->answers.size(), CARDS);
    // The node never sent a balance, so a success here would mean an invented value.
    for (const Answer& answer : balances->answers)
        EXPECT_FALSE(answer.ok);
    session::logout();
}

// Shows the exact texts of refused arguments. They need no unsealed database, because decoding
// fails before a body could ask for one. The blank URL is the exception: it decodes as a text and
// is refused by the session.
TEST(Dispatch, ArgumentErrorsComeBeforeTheBody) {
    struct Case {
        const char* name;
        const char* arguments;
        const char* error;
    };
    // The numbers sit at the edges of their types: 256 is one above the largest u8, and 1000000.0
    // is refused for u64 although it is whole, because it is written as a floating point number.
    // In the SOL transfer the missing sender is reported, not the ill-typed amount. The key scheme
    // differs from a valid one only in its capital S.
    const Case cases[] = {
        {"set_rpc_url_cmd", "{}", "invalid args `url` for command `set_rpc_url_cmd`: command set_rpc_url_cmd missing required key url"},
        {"set_rpc_url_cmd", R"({"url": "   "})", "RPC URL must not be empty"},
        {"list_transactions", R"({"limit": -1})", "invalid args `limit` for command `list_transactions`: invalid value: integer `-1`, expected u32"},
        {"list_transactions", R"({"limit": 1.5})", "invalid args `limit` for command `list_transactions`: invalid type: floating point `1.5`, expected u32"},
        {"mint_create", R"({"symbol": "A", "address": "B", "decimals": 256})", "invalid args `decimals` for command `mint_create`: invalid value: integer `256`, expected u8"},
        {"get_sol_to_usdc_quote_cmd", R"({"amountLamports": 1000000.0})", "invalid args `amountLamports` for command `get_sol_to_usdc_quote_cmd`: invalid type: floating point `1000000.0`, expected u64"},
        {"transfer_sol_to_sol", R"({"amountSol": "x"})", "invalid args `senderWalletId` for command `transfer_sol_to_sol`: command transfer_sol_to_sol missing required key senderWalletId"},
        {"wallet_create", R"({"boxId": "b", "title": "t", "description": "d", "keyScheme": "Solana_ed25519"})", "invalid args `keyScheme` for command `wallet_create`: unknown variant `Solana_ed25519`, expected `solana_ed25519` or `evm_secp256k1`"},
        {"create_account", "{}", "invalid args `input` for command `create_account`: command create_account missing required key input"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto outcome = invoke_and_wait(c.name, c.arguments);
        ASSERT_TRUE(outcome.answer.has_value());
        EXPECT_FALSE(outcome.answer->ok);
        EXPECT_EQ(outcome.answer->error, c.error);
        // A rejected invoke must not have sent the page any event either.
        EXPECT_TRUE(outcome.events.empty());
    }
}

// Starts 64 tasks without waiting between them and counts their answers. Success and failure count
// alike, since the point is that no invoke loses its answer.
TEST(Dispatch, ManyTasksRunAtOnceAndEachGetsItsAnswer) {
    constexpr int COUNT = 64;
    std::atomic<int> answers = 0;
    for (int i = 0; i < COUNT; ++i) {
        Invoke invoke;
        invoke.name = "wallet_box_create";
        invoke.args = Json{{"title", "t" + std::to_string(i)}, {"description", ""}};
        invoke.answer = std::make_shared<AnswerChannel>([&](Answer) { ++answers; });
        ASSERT_TRUE(dispatch_command(std::move(invoke)));
    }
    for (int spin = 0; spin < 2000 && answers.load() < COUNT; ++spin)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // The wait above ends after about ten seconds at the latest, so a lost answer shows up here as
    // a lower count instead of a hang.
    EXPECT_EQ(answers.load(), COUNT);
}

// The first answer wins: the later rejection is dropped without reaching the callback, which would
// otherwise count a second call and see an answer that is not ok.
TEST(AnswerChannel, TakesExactlyOneAnswer) {
    int calls = 0;
    AnswerChannel channel([&](Answer answer) {
        ++calls;
        EXPECT_TRUE(answer.ok);
    });
    channel.resolve(1);
    channel.reject("late");
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(channel.answered());
}

// A record whose check accepts any JSON, so the payload can nest a secret under a key that no
// declaration mentions.
constexpr json_reader::RecordArgument ANY_RECORD{[](const nlohmann::json&) -> Status<Error> { return {}; }, {}};
constexpr ArgSpec WIPED_ARGS[] = {{"encryptionKey", ArgType::Text}, {"payload", ANY_RECORD}};

// Answers with the length of the key, which proves that the body saw the text before it was wiped
// without putting the text itself in the answer.
CommandResult key_length(const Call<WIPED_ARGS>& call) { return OrderedJson(call.args.text("encryptionKey").size()); }

TEST(Dispatch, ArgumentTextsAreWipedAfterTheCommand) {
    constexpr CommandDef command = CommandDef::of<key_length>("test_cmd", RunMode::InPlace);
    Invoke invoke;
    invoke.args = Json{{"encryptionKey", "correct horse"}, {"payload", {{"seedPhrase", "abandon abandon"}}}};
    std::optional<Answer> answer;
    invoke.answer = std::make_shared<AnswerChannel>([&](Answer a) { answer = std::move(a); });
    // Called directly instead of through dispatch_command, which takes the invoke by value; here
    // its arguments can be inspected afterwards.
    run_command(command, invoke);
    ASSERT_TRUE(answer && answer->ok);
    // "correct horse" has 13 characters, so the wipe came after the body had read them.
    EXPECT_EQ(answer->value, 13);
    // Wiping overwrites the characters and keeps the length: 13 zero bytes here and 15 for the
    // nested phrase, which is reached although it lies inside the payload.
    EXPECT_EQ(invoke.args["encryptionKey"].get<std::string>(), std::string(13, '\0'));
    EXPECT_EQ(invoke.args["payload"]["seedPhrase"].get<std::string>(), std::string(15, '\0'));
}

constexpr const char* NOT_UNSEALED = "This App hasn't been unsealed yet. ??????";
constexpr const char* OWNER = "7xKXtg2CW87d97TXJSDpbD5jBkheTqA83TZRuJosgAsU";
constexpr const char* WSOL = "So11111111111111111111111111111111111111112";
constexpr const char* USDC = "EPjFWdd5AufqSSqeM2qN1xzybapC8G4wEGGkZwyTDt1v";

// The commands that never take the session's connection up front: the session itself, the chain,
// quote and aggregator reads, and the mint operations, which are given everything they need and
// take it only to keep their send among the pending ones once it is signed (refused without it).
const std::set<std::string_view> WITHOUT_DATABASE = {
    "db_init_with_encryption_key_cmd", "unseal_database_with_encryption_key", "logout", "set_rpc_url_cmd",
    "get_sol_balance_cmd", "rpc_status_cmd", "ultra_get_order", "get_sol_to_usdc_quote_cmd",
    "mint_create_onchain", "mint_mint_to_existing", "mint_set_mint_authority", "mint_get_onchain_info",
};

// The figures agree with each other: 2.0 at 9 decimals is 2000000000 raw, 300.0 at 6 decimals is
// 300000000 raw, and 300 divided by 2 gives the price of 150. Keep them in step when changing one.
json pool_prepare_sample() {
    const auto token = [](const char* mint, int decimals, const char* symbol) {
        return json{{"mint", mint}, {"decimals", decimals}, {"program", "classic"}, {"symbol", symbol}};
    };
    return {{"walletId", "w1"},
            {"provider", "raydium_cpmm"},
            {"pair", {{"a", token(WSOL, 9, "SOL")}, {"b", token(USDC, 6, "USDC")}}},
            {"amount_a", {{"ui", 2.0}, {"raw", 2000000000}}},
            {"amount_b", {{"ui", 300.0}, {"raw", 300000000}}},
            {"initial_price", 150.0},
            {"safety", {{"slippage_bps", 100}, {"allow_create_pool", true}, {"allow_wrap_sol", true}}}};
}

// A value of the declared kind that the command's decoder accepts.
json sample_argument(std::string_view command, const ArgSpec& spec) {
    // The value only has to pass decoding. 1 fits each of the integer kinds, and the key scheme
    // must be an exact variant name. A record has a shape of its own for each command, so it
    // leaves the switch and is looked up by command name.
    switch (spec.type) {
    case ArgType::Text:
    case ArgType::OptionalText:
        return "x";
    case ArgType::U64:
    case ArgType::U8:
    case ArgType::OptionalU32:
    case ArgType::OptionalU16:
        return 1;
    case ArgType::F64:
        return 0.5;
    case ArgType::AnyJson:
        return json::object();
    case ArgType::OptionalKeyScheme:
        return "solana_ed25519";
    case ArgType::Record:
        break;
    }
    const std::map<std::string_view, std::function<json()>> records = {
        {"import_box_from_seed_cmd", [] { return json{{"title", "T"}, {"description", "D"}, {"seedPhrase", "w"}}; }},
        {"create_account", [] { return json{{"walletId", "w1"}, {"mint", USDC}}; }},
        {"account_transfer_tokens",
         [] {
             return json{{"sender_wallet_id", "w1"}, {"from_token_account", OWNER}, {"mint", USDC}, {"symbol", "USDC"},
                         {"recipient_pubkey", OWNER}, {"amount_ui", 1.5}, {"decimals", 6}};
         }},
        {"mint_import_json", [] { return json{{"version", 1}, {"cluster", "devnet"}, {"mints", json::array()}}; }},
        {"pool_prepare", [] { return pool_prepare_sample(); }},
        {"pool_execute",
         [] {
             // The plan comes from the real reader and builder, so it follows the plan format
             // without a second copy of it here. Dumping and parsing turns it into the JSON type
             // used by this test.
             const auto input = pool::read_prepare_input(pool_prepare_sample()).value();
             return json{{"walletId", "w1"},
                         {"plan", json::parse(pool::to_json(pool::build_pool_plan(input, OWNER, 1700000000)).dump())}};
         }},
    };
    const auto found = records.find(command);
    // A command without a sample gets JSON null. A new command that takes a record needs an entry
    // above, so that its arguments decode and its body is reached.
    return found == records.end() ? json() : found->second();
}

// A new command that takes the session's connection is covered here without a line of its own;
// one that does not is named in WITHOUT_DATABASE.
TEST(CommandTable, EveryDatabaseCommandNeedsAnUnsealedDatabase) {
    ::setenv("PELMOR_RPC_DEVNET", "http://127.0.0.1:9/devnet", 1);
    ::setenv("PELMOR_RPC_TESTNET", "http://127.0.0.1:9/testnet", 1);
    ::setenv("PELMOR_RPC_MAINNET", "http://127.0.0.1:9/mainnet", 1);
    ::setenv("PELMOR_AGGREGATOR_ORIGIN", "http://127.0.0.1:9", 1);
    // Removes whatever earlier tests left in the session, so that no connection is open. The
    // addresses set above point to the local machine, so a body that went to the network first
    // would fail with a different text than the expected one.
    session::clear_session();
    for (const CommandDef& command : command_table()) {
        if (WITHOUT_DATABASE.contains(command.name))
            continue;
        SCOPED_TRACE(command.name);
        json arguments = json::object();
        // Fills in every declared argument, optional ones too, so that decoding succeeds and the
        // error compared below comes from the body.
        for (const ArgSpec& spec : command.args)
            arguments[std::string(spec.key)] = sample_argument(command.name, spec);
        auto outcome = invoke_and_wait(std::string(command.name), arguments.dump());
        ASSERT_TRUE(outcome.answer.has_value());
        EXPECT_FALSE(outcome.answer->ok);
        // `pool_execute` carries the session's text in its own Internal variant.
        const std::string expected =
            command.name == "pool_execute" ? std::string("Internal error: ") + NOT_UNSEALED : NOT_UNSEALED;
        EXPECT_EQ(outcome.answer->error, expected);
    }
}

}  // namespace
}  // namespace pelmor::app
