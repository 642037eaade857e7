// The mint list through its commands and the mint list file: entries as received, the export's
// text, the import's refusals and per-row reasons.
#include <limits>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include "testing/memory_session.h"

#include "testing/dispatch.h"
#include "core/clock.h"
#include "domains/mint/manager.h"
#include "session/global_session.h"

namespace pelmor::mint {
namespace {

using pelmor::testing::invoke_and_wait;
using nlohmann::json;

// Both constants are used as mint addresses. This one must also parse as a public key, because the
// supply test calls `value()` on the parsed result. Texts such as "a1" or "not a key" elsewhere
// work because the list commands store addresses without parsing them.
constexpr const char* ADDRESS_A = "9xQeWvG816bUx9EPjHmaT23yvVM2ZWbrrpZb9PusVFin";
constexpr const char* ADDRESS_B = "4Nd1mBQtrMJVYVfKf2PJy9NZUZdTAsp7D4xWLs4gDB4T";

// The expected values in the case tables use this type too. They give just `ok` and `text`, so
// `events` stays 0 there and is not compared.
struct Answer {
    bool ok = false;
    std::string text;  // the answer's JSON text, or the error text
    size_t events = 0;
};

// Sends the arguments as JSON text through the dispatcher, so argument decoding and its error
// texts are exercised as well as the command itself.
Answer call(const std::string& name, const json& arguments = json::object()) {
    auto outcome = invoke_and_wait(name, arguments.dump());
    // A missing answer becomes an ordinary failed `Answer`, so the caller's comparison reports it
    // instead of an empty optional being dereferenced.
    if (!outcome.answer)
        return {false, "no answer", 0};
    // A successful value is dumped as JSON. A command without a result therefore reads as `null`,
    // and a string result arrives in quotes and has to be parsed once before use.
    return {outcome.answer->ok, outcome.answer->ok ? outcome.answer->value.dump() : outcome.answer->error,
            outcome.events.size()};
}

// Each test starts with its own in-memory session whose cluster is "devnet". Rows written by
// commands can be read through `m_db` and the other way round, since both work on the session's
// database.
class MintListTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_db = pelmor::testing::install_memory_session();
        ASSERT_NE(m_db, nullptr);
        set_cluster("devnet");
    }
    void TearDown() override { session::clear_session(); }

    // The assertion returns from this helper alone. A failed statement marks the test as failed,
    // but the calling test body goes on.
    void exec(std::string_view sql, sqlite::Params params = {}) const {
        auto changed = m_db->execute(sql, params);
        ASSERT_TRUE(changed.ok()) << changed.error().display();
    }
    // Inserts the setting or overwrites it, with `?1` bound once and used in both places. The
    // value goes in untouched, which lets tests store blanks around a name or nothing but blanks.
    void set_cluster(const std::string& value) const {
        exec("INSERT INTO config (key, value) VALUES ('cluster', ?1) ON CONFLICT(key) DO UPDATE SET value = ?1", {value});
    }
    // Returns the new entry's id, unquoted from the JSON answer. It uses `EXPECT_TRUE` because the
    // `ASSERT` macros return without a value and so cannot stand in a function that returns a
    // string.
    std::string create(const std::string& symbol, const std::string& address, int decimals) const {
        const Answer answer = call("mint_create", {{"symbol", symbol}, {"address", address}, {"decimals", decimals}});
        EXPECT_TRUE(answer.ok) << answer.text;
        return json::parse(answer.text).get<std::string>();
    }
    // Every entry as "symbol|address|decimals", in the table's byte order of symbols.
    std::vector<std::string> entries() const {
        // Joining the columns in SQL gives one comparable text per row. An entry "A" with address
        // "x" and 6 decimals reads `A|x|6`, and a blank at either end of a symbol stays visible.
        return m_db
            ->query_all("SELECT symbol || '|' || address || '|' || decimals FROM mints ORDER BY symbol, address", {},
                        [](const sqlite::Row& row) { return row.text(0); })
            .value();
    }

    // Set anew by `SetUp` and never freed here; `TearDown` clears the session instead.
    sqlite::Connection* m_db = nullptr;
};

TEST_F(MintListTest, EntriesAreStoredAsReceived) {
    // 255 is the largest value a u8 holds. The create command takes it, while the import stops at
    // 18, so entries can exist that an import would refuse.
    const std::string id = create(" Sym ", ADDRESS_A, 255);
    // A UUID in text form has 32 hex digits and 4 hyphens, 36 characters in all. Index 14 opens
    // the third group and holds the version.
    EXPECT_EQ(id.size(), 36u);
    EXPECT_EQ(id[14], '4');  // version 4
    // Index 19 opens the fourth group. Its top two bits are fixed to binary 10, which leaves 8, 9,
    // a or b as the digit.
    EXPECT_NE(std::string("89ab").find(id[19]), std::string::npos);
    create("", "not a key", 0);
    create("Sym", ADDRESS_B, 6);  // the same symbol again is another entry
    // The empty symbol sorts first, then the one starting with a space (0x20), then the one
    // starting with "S" (0x53).
    EXPECT_EQ(entries(), (std::vector<std::string>{"|not a key|0", " Sym |" + std::string(ADDRESS_A) + "|255",
                                                   "Sym|" + std::string(ADDRESS_B) + "|6"}));

    // The listing: case-insensitive order, no supply for an address that is no key (and no request).
    m_db->execute("DELETE FROM mints").value();
    // The entries are created in an order other than the expected one, so the listing cannot pass
    // by returning rows as they were inserted.
    create("beta", "b", 1);
    create("Alpha", "a", 2);
    create("gamma", "g", 3);
    const Answer listed = call("mints_load_with_supply");
    ASSERT_TRUE(listed.ok) << listed.text;
    const json list = json::parse(listed.text);
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0]["symbol"], "Alpha");
    EXPECT_EQ(list[1]["symbol"], "beta");
    EXPECT_EQ(list[2]["symbol"], "gamma");
    const std::string& first = listed.text;
    // Member order is checked on the raw text because `nlohmann::json` sorts object keys when it
    // parses, which would hide the order that was written.
    EXPECT_EQ(first.substr(0, first.find(",\"symbol\"")), "[{\"id\":" + list[0]["id"].dump());
    EXPECT_NE(first.find("\"symbol\":\"Alpha\",\"address\":\"a\",\"decimals\":2,\"supply\":null,"
                         "\"supply_error\":\"invalid public key: String is the wrong size\",\"chain_decimals\":null}"),
              std::string::npos);

    // A window of the listing answers those entries in the same form.
    const Answer head = call("mints_load_with_supply", {{"limit", 2}});
    // A null limit counts as no limit, so offset 2 of three entries leaves just "gamma".
    const Answer tail = call("mints_load_with_supply", {{"offset", 2}, {"limit", nullptr}});
    ASSERT_TRUE(head.ok && tail.ok) << head.text << tail.text;
    // Dropping the closing bracket of the first window and the opening bracket of the second, then
    // joining them with a comma, must rebuild the full listing byte for byte.
    EXPECT_EQ(head.text.substr(0, head.text.size() - 1) + "," + tail.text.substr(1), listed.text);
    EXPECT_EQ(call("mints_load_with_supply", {{"limit", -1}}).text,
              "invalid args `limit` for command `mints_load_with_supply`: invalid value: integer `-1`, expected u32");
}

// Runs refused writes, plus one update that changes nothing, against two entries, and then
// compares the whole table. The valid update and delete at the end show that the entries can still
// be changed.
TEST_F(MintListTest, WritesThatFailLeaveTheTableAsItWas) {
    const std::string a = create("A", ADDRESS_A, 6);
    const std::string b = create("B", ADDRESS_B, 9);
    // Uniqueness is on the address, not the symbol, so this text is expected both when creating
    // with a taken address and when updating an entry to another entry's address.
    const std::string constraint = "SQLite failure: `UNIQUE constraint failed: mints.address`";
    struct Case {
        std::string name;
        json arguments;
        Answer expected;
    };
    // The one successful case rewrites B with its own values: an entry keeping its address does
    // not collide with itself. The last two cases fail while the arguments are decoded, -1 for its
    // value and 6.5 for its type.
    const Case cases[] = {
        {"mint_create", {{"symbol", "C"}, {"address", ADDRESS_A}, {"decimals", 1}}, {false, constraint}},
        {"mint_update", {{"id", a}, {"symbol", "A2"}, {"address", ADDRESS_B}, {"decimals", 1}}, {false, constraint}},
        {"mint_update", {{"id", "nope"}, {"symbol", "X"}, {"address", "x"}, {"decimals", 1}},
         {false, "Wallet not found: mint not found"}},
        {"mint_delete", {{"id", "nope"}}, {false, "Wallet not found: mint not found"}},
        {"mint_update", {{"id", b}, {"symbol", "B"}, {"address", ADDRESS_B}, {"decimals", 9}}, {true, "null"}},
        {"mint_create", {{"symbol", "C"}, {"address", "c"}, {"decimals", -1}},
         {false, "invalid args `decimals` for command `mint_create`: invalid value: integer `-1`, expected u8"}},
        {"mint_update", {{"id", a}, {"symbol", "C"}, {"address", "c"}, {"decimals", 6.5}},
         {false, "invalid args `decimals` for command `mint_update`: invalid type: floating point `6.5`, expected u8"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name + " " + c.arguments.dump());
        const Answer answer = call(c.name, c.arguments);
        EXPECT_EQ(answer.ok, c.expected.ok);
        EXPECT_EQ(answer.text, c.expected.text);
    }
    EXPECT_EQ(entries(), (std::vector<std::string>{"A|" + std::string(ADDRESS_A) + "|6",
                                                   "B|" + std::string(ADDRESS_B) + "|9"}));

    // The id alone identifies the entry, so symbol, address and decimals can all change in one
    // update.
    EXPECT_EQ(call("mint_update", {{"id", a}, {"symbol", "Z"}, {"address", "z"}, {"decimals", 255}}).text, "null");
    EXPECT_EQ(call("mint_delete", {{"id", b}}).text, "null");
    EXPECT_EQ(entries(), (std::vector<std::string>{"Z|z|255"}));
}

TEST_F(MintListTest, ExportTextOfAnEmptyAndOfAFilledList) {
    // The export time is passed in, which makes the whole text predictable. An empty list is
    // written as `[]` on one line.
    EXPECT_EQ(export_mints_json(*m_db, 1700000000).value(),
              "{\n"
              "  \"version\": 1,\n"
              "  \"cluster\": \"devnet\",\n"
              "  \"exported_at\": 1700000000,\n"
              "  \"mints\": []\n"
              "}");

    // Byte order of symbols (upper case first), escapes where JSON needs them, UTF-8 as it stands.
    create("usdc", "u\"addr", 6);
    // "U" is 0x55, "u" is 0x75 and the first UTF-8 byte of "É" is 0xC3, hence the order USDC,
    // usdc, Éclair in the expected text.
    create("USDC", "U\\addr", 255);
    create("Éclair\n", "é", 0);
    // The export trims the cluster name, whereas the trailing line break in the Éclair symbol is
    // kept and written as an escape.
    set_cluster("  mainnet-beta\t");
    EXPECT_EQ(export_mints_json(*m_db, 0).value(),
              "{\n"
              "  \"version\": 1,\n"
              "  \"cluster\": \"mainnet-beta\",\n"
              "  \"exported_at\": 0,\n"
              "  \"mints\": [\n"
              "    {\n"
              "      \"symbol\": \"USDC\",\n"
              "      \"address\": \"U\\\\addr\",\n"
              "      \"decimals\": 255\n"
              "    },\n"
              "    {\n"
              "      \"symbol\": \"usdc\",\n"
              "      \"address\": \"u\\\"addr\",\n"
              "      \"decimals\": 6\n"
              "    },\n"
              "    {\n"
              "      \"symbol\": \"Éclair\\n\",\n"
              "      \"address\": \"é\",\n"
              "      \"decimals\": 0\n"
              "    }\n"
              "  ]\n"
              "}");

    // The command answers the text as a JSON string, stamped with the clock.
    const int64_t before = unix_seconds_now();
    const Answer answer = call("mint_export_json");
    ASSERT_TRUE(answer.ok) << answer.text;
    // Two parses are needed: the outer one unquotes the command's string answer, the inner one
    // reads the file text held in that string.
    const json file = json::parse(json::parse(answer.text).get<std::string>());
    // The stamp must lie between a clock reading taken before the call and one taken after it, so
    // the check still holds when a second passes in between.
    EXPECT_GE(file["exported_at"].get<int64_t>(), before);
    EXPECT_LE(file["exported_at"].get<int64_t>(), unix_seconds_now());
    EXPECT_EQ(file["mints"].size(), 3u);
}

TEST_F(MintListTest, ExportOfRowsWrittenBehindTheCommandsNeverBreaksTheFile) {
    // Only a hand-edited file holds these: bytes that are not UTF-8 are written as U+FFFD instead
    // of failing the writer, and decimals the file cannot carry fail the export as a read error.
    exec("INSERT INTO mints (id, symbol, address, decimals) VALUES ('1', CAST(X'41FF42' AS TEXT), 'a', 6)");
    const Answer answer = call("mint_export_json");
    ASSERT_TRUE(answer.ok) << answer.text;
    const json file = json::parse(json::parse(answer.text).get<std::string>());
    // The stored bytes are 41 FF 42, and the FF alone is replaced by EF BF BD, the UTF-8 form of
    // U+FFFD. The literal is split because in "\xBDB" the final B would be read as another hex
    // digit.
    EXPECT_EQ(file["mints"][0]["symbol"], "A\xEF\xBF\xBD" "B");
    // 300 does not fit a u8. One such row fails the whole export, although the row before it could
    // still be written.
    exec("INSERT INTO mints (id, symbol, address, decimals) VALUES ('2', 'B', 'b', 300)");
    EXPECT_EQ(call("mint_export_json").text, "Integer 300 is out of range at index 2");
}

TEST_F(MintListTest, ClusterSettingMissingOrBlank) {
    // This payload also has an unsupported version and an empty list, so it shows that the cluster
    // setting is examined ahead of both.
    const json payload = {{"version", 2}, {"cluster", "devnet"}, {"mints", json::array()}};
    exec("DELETE FROM config WHERE key = 'cluster'");
    // Missing before the version check: a version-2 payload still answers the cluster's text.
    EXPECT_EQ(call("mint_import_json", {{"payload", payload}}).text, "Internal error: config.cluster missing");
    EXPECT_EQ(call("mint_export_json").text, "Internal error: config.cluster missing");
    // U+3000 is the ideographic space. A setting made of it counts as empty, so blanks here are
    // Unicode blanks and not just the ASCII ones.
    set_cluster(" \u3000\n");
    EXPECT_EQ(call("mint_import_json", {{"payload", payload}}).text, "Internal error: config.cluster is empty");
    EXPECT_EQ(call("mint_export_json").text, "Internal error: config.cluster is empty");
}

TEST_F(MintListTest, ImportRefusesAWholePayloadInOrder) {
    create("OLD", ADDRESS_A, 6);
    // A row the import would accept. Had a refused payload been written after all, the entry count
    // at the end would be 2 instead of 1.
    const json row = {{"symbol", "NEW"}, {"address", ADDRESS_B}, {"decimals", 6}};
    struct Case {
        std::string stored_cluster;
        json payload;
        std::string expected;
    };
    // The first case breaks three rules and is answered for its version; the second breaks two and
    // is answered for its cluster. The check order is thus version, cluster, empty list. Names
    // must match exactly: "mainnet" is not "mainnet-beta", case counts, and blanks in the payload
    // are not trimmed. A 56-character name is shown by its length.
    const Case cases[] = {
        {"devnet", {{"version", 2}, {"cluster", "mainnet"}, {"mints", json::array()}},
         "Internal error: unsupported mints import version: 2"},
        {"devnet", {{"version", 1}, {"cluster", "mainnet"}, {"mints", json::array()}},
         "Internal error: cluster mismatch: import=mainnet db=devnet"},
        {"mainnet-beta", {{"version", 1}, {"cluster", "mainnet"}, {"mints", {row}}},
         "Internal error: cluster mismatch: import=mainnet db=mainnet-beta"},
        {"devnet", {{"version", 1}, {"cluster", "Devnet"}, {"mints", {row}}},
         "Internal error: cluster mismatch: import=Devnet db=devnet"},
        {"devnet", {{"version", 1}, {"cluster", " devnet"}, {"mints", {row}}},
         "Internal error: cluster mismatch: import= devnet db=devnet"},
        {"devnet", {{"version", 1}, {"cluster", std::string(56, 'k')}, {"mints", {row}}},
         "Internal error: cluster mismatch: import=(56 characters) db=devnet"},
        {"devnet", {{"version", 1}, {"cluster", "devnet"}, {"mints", json::array()}},
         "Internal error: mints list is empty"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.payload.dump());
        set_cluster(c.stored_cluster);
        EXPECT_EQ(call("mint_import_json", {{"payload", c.payload}}).text, c.expected);
    }
    EXPECT_EQ(entries().size(), 1u);

    // A stored network with blanks around it takes the payload's text without them; the export
    // file's own members are accepted as they stand.
    set_cluster("  devnet ");
    const Answer answer = call("mint_import_json", {{"payload",
                                                     {{"version", 1},
                                                      {"cluster", "devnet"},
                                                      {"exported_at", 1700000000},
                                                      {"mints", {row}}}}});
    // Comparing the text rather than parsed JSON also pins the order of the members.
    EXPECT_EQ(answer.text, R"({"inserted":1,"skipped":0,"errors":[]})");
}

TEST_F(MintListTest, ImportSkipsRowsWithTheirReasons) {
    create("TAKEN", "taken-address", 6);
    create("other", ADDRESS_A, 6);
    // The engine refuses one insert after both look-ups passed.
    exec("CREATE TRIGGER refuse_bad BEFORE INSERT ON mints WHEN NEW.symbol = 'BAD' "
         "BEGIN SELECT RAISE(ABORT, 'refused by trigger'); END");
    // Each row is judged alone, in the order blanks, decimals, duplicates within the payload,
    // entries in the table, insert. " ONE" is not trimmed to "ONE", so that row fails on its
    // address a3. BIG is refused for its 19 decimals before its symbol is noted, so the later BIG
    // row gets in. A row may also be an array of its three values, as "arr" shows.
    const json rows = json::array({
        {{"symbol", " \t"}, {"address", "a1"}, {"decimals", 6}},
        {{"symbol", "EMPTY"}, {"address", "\u00a0"}, {"decimals", 6}},
        {{"symbol", "BIG"}, {"address", "a2"}, {"decimals", 19}},
        {{"symbol", "ONE"}, {"address", "a3"}, {"decimals", 18}},
        {{"symbol", "ONE"}, {"address", "a4"}, {"decimals", 0}},
        {{"symbol", " ONE"}, {"address", "a3"}, {"decimals", 0}},
        {{"symbol", "TAKEN"}, {"address", "a5"}, {"decimals", 0}},
        {{"symbol", "TAKEN"}, {"address", "a6"}, {"decimals", 0}},
        {{"symbol", "fresh"}, {"address", ADDRESS_A}, {"decimals", 0}},
        {{"symbol", "BAD"}, {"address", "a7"}, {"decimals", 0}},
        {"arr", "not a key", 2},
        {{"symbol", "BIG"}, {"address", "a8"}, {"decimals", 1}},
        // Values longer than a public key are shown by their length.
        {{"symbol", std::string(45, 'S')}, {"address", "a9"}, {"decimals", 19}},
        {{"symbol", "LONG"}, {"address", std::string(88, '5')}, {"decimals", 0}},
        {{"symbol", "LONG2"}, {"address", std::string(88, '5')}, {"decimals", 0}},
    });
    const Answer answer =
        call("mint_import_json", {{"payload", {{"version", 1}, {"cluster", "devnet"}, {"mints", rows}}}});
    ASSERT_TRUE(answer.ok) << answer.text;
    const json result = json::parse(answer.text);
    // Of the 15 rows, ONE with a3, arr, BIG with a8 and LONG are inserted, which leaves 11
    // skipped.
    EXPECT_EQ(result["inserted"], 4);
    EXPECT_EQ(result["skipped"], 11);
    // There is one reason per skipped row, in payload order. `RAISE(ABORT)` undoes just the
    // failing statement, so the BAD row costs itself and the rows after it are still inserted.
    EXPECT_EQ(result["errors"],
              json::array({
                  "Internal error: mint.symbol must not be empty",
                  "Internal error: mint.address must not be empty (symbol=EMPTY)",
                  "Internal error: mint.decimals out of range (0..18) for symbol=BIG (got=19)",
                  "duplicate symbol inside import payload: ONE",
                  "duplicate address inside import payload: a3",
                  "mint symbol already exists: TAKEN",
                  // The first TAKEN row was skipped afterwards, yet it holds the symbol.
                  "duplicate symbol inside import payload: TAKEN",
                  "mint address already exists: " + std::string(ADDRESS_A),
                  "failed to insert mint BAD (a7): SQLite failure: `refused by trigger`",
                  "Internal error: mint.decimals out of range (0..18) for symbol=(45 characters) (got=19)",
                  "duplicate address inside import payload: (88 characters)",
              }));
    // Upper-case symbols sort before lower-case ones, and the two entries from before the import
    // are unchanged.
    EXPECT_EQ(entries(), (std::vector<std::string>{"BIG|a8|1", "LONG|" + std::string(88, '5') + "|0", "ONE|a3|18",
                                                   "TAKEN|taken-address|6",
                                                   "arr|not a key|2", "other|" + std::string(ADDRESS_A) + "|6"}));
}

// SQLite calls this at a commit and passes the pointer given when the hook was registered, here
// the test's counter. A non-zero return would turn the commit into a rollback.
int count_commit(void* commits) {
    ++*static_cast<int*>(commits);
    return 0;  // let the commit go on
}

// The rows of an import go in transactions of IMPORT_ROWS_PER_COMMIT rows, not a commit a row, so
// a large import never holds the write lock for long. A failure that ends a transaction (the
// engine rolls it back, as after a full disk) keeps the transactions before it and nothing after.
TEST_F(MintListTest, ImportCommitsInChunksOfRows) {
    // The numbers below depend on this size; changing the constant means working out the counts
    // again.
    static_assert(IMPORT_ROWS_PER_COMMIT == 1000);
    json rows = json::array();
    // 2500 rows make two full chunks and a half one: S0 to S999, S1000 to S1999 and S2000 to
    // S2499.
    for (int i = 0; i < 2500; ++i)
        rows.push_back({{"symbol", "S" + std::to_string(i)}, {"address", "a" + std::to_string(i)}, {"decimals", 6}});
    const json payload = {{"version", 1}, {"cluster", "devnet"}, {"mints", rows}};
    // S1300 falls in the second chunk. `RAISE(ROLLBACK)` ends the whole transaction, so S1000 to
    // S1299 are lost along with it, unlike with `ABORT`, which undoes one statement.
    exec("CREATE TRIGGER roll_back BEFORE INSERT ON mints WHEN NEW.symbol = 'S1300' "
         "BEGIN SELECT RAISE(ROLLBACK, 'rolled back by trigger'); END");
    int commits = 0;
    // Registered after the trigger is created, so the commit of that statement is not counted.
    sqlite3_commit_hook(m_db->handle(), count_commit, &commits);
    // The answer is the engine's error and not a result with counts, even though the first
    // thousand rows have been kept.
    EXPECT_EQ(call("mint_import_json", {{"payload", payload}}).text, "SQLite failure: `rolled back by trigger`");
    EXPECT_EQ(commits, 1);
    EXPECT_EQ(entries().size(), 1000u);

    // Again without the trigger: the first thousand are skipped as existing, the rest added.
    exec("DROP TRIGGER roll_back");
    // Dropping the trigger commits as well while the hook is in place, so the counter is cleared
    // again before the second import.
    commits = 0;
    const Answer answer = call("mint_import_json", {{"payload", payload}});
    // The hook holds a pointer to the local counter and must be removed before the test returns,
    // or a later commit would write to a dead variable.
    sqlite3_commit_hook(m_db->handle(), nullptr, nullptr);
    const json result = json::parse(answer.text);
    EXPECT_EQ(result["inserted"], 1500);
    EXPECT_EQ(result["skipped"], 1000);
    // Errors follow payload order from index 0, so index 999 belongs to S999, the last row of the
    // chunk kept from the first run.
    EXPECT_EQ(result["errors"][999], "mint symbol already exists: S999");
    // A chunk counts payload rows, not inserts. The first chunk adds nothing and still commits,
    // giving 3, where 1500 inserts counted by the thousand would give 2.
    EXPECT_EQ(commits, 3);
    EXPECT_EQ(entries().size(), 2500u);
}

TEST_F(MintListTest, ImportingTheExportIntoTheSameDatabaseAddsNothing) {
    create("A", ADDRESS_A, 6);
    create("B", ADDRESS_B, 9);
    // The create command accepts a blank symbol and 30 decimals, while the import refuses both.
    // The export can therefore hold rows that the import skips.
    create("  ", "blank-symbol", 1);
    create("WIDE", "wide", 30);
    const Answer exported = call("mint_export_json");
    ASSERT_TRUE(exported.ok);
    const json file = json::parse(json::parse(exported.text).get<std::string>());
    const Answer answer = call("mint_import_json", {{"payload", file}});
    // `ordered_json` keeps the members as listed, which the text comparison needs. The errors
    // follow the export's byte order of symbols, blank first. WIDE already exists too, yet is
    // answered for its decimals, because that check comes before the table look-up.
    EXPECT_EQ(answer.text, nlohmann::ordered_json(
                               {{"inserted", 0},
                                {"skipped", 4},
                                {"errors",
                                 {"Internal error: mint.symbol must not be empty", "mint symbol already exists: A",
                                  "mint symbol already exists: B",
                                  "Internal error: mint.decimals out of range (0..18) for symbol=WIDE (got=30)"}}})
                               .dump());
}

TEST_F(MintListTest, PayloadsThatDoNotDecodeAreArgumentErrors) {
    const std::string prefix = "invalid args `payload` for command `mint_import_json`: ";
    // An array that is too short and one that is too long give different texts. The nested
    // `json::array` calls are needed: nlohmann would turn the plain braces `{{"A", "a"}}` into an
    // object with the key "A".
    const std::pair<json, std::string> cases[] = {
        {json("text"), "invalid type: string \"text\", expected struct MintsImportJson"},
        {json::array({1, "devnet"}), "invalid length 2, expected struct MintsImportJson with 3 elements"},
        {json::array({1, "devnet", json::array(), 4}), "invalid length 4, expected fewer elements in array"},
        {{{"version", 1}, {"mints", json::array()}}, "missing field `cluster`"},
        {{{"version", -1}, {"cluster", "devnet"}, {"mints", json::array()}},
         "invalid value: integer `-1`, expected u32"},
        {{{"version", 1}, {"cluster", "devnet"}, {"mints", json::object()}}, "invalid type: map, expected a sequence"},
        {{{"version", 1},
          {"cluster", "devnet"},
          {"mints", json::array({json::object({{"symbol", "A"}, {"address", "a"}, {"decimals", 256}})})}},
         "invalid value: integer `256`, expected u8"},
        {{{"version", 1}, {"cluster", "devnet"}, {"mints", json::array({json::array({"A", "a"})})}},
         "invalid length 2, expected struct MintExportRow with 3 elements"},
        {{{"version", 1}, {"cluster", "devnet"}, {"mints", {7}}},
         "invalid type: integer `7`, expected struct MintExportRow"},
    };
    for (const auto& [payload, reason] : cases) {
        SCOPED_TRACE(payload.dump());
        const Answer answer = call("mint_import_json", {{"payload", payload}});
        // A fault inside a row is still reported against `payload`, without the row's position.
        EXPECT_EQ(answer.text, prefix + reason);
    }
    // Leaving out the argument has its own text, distinct from a payload that is present but lacks
    // a field.
    EXPECT_EQ(call("mint_import_json").text,
              prefix + "command mint_import_json missing required key payload");
    // The array form of the whole payload is accepted.
    EXPECT_EQ(call("mint_import_json", {{"payload", json::array({1, "devnet", {{"S", "s", 1}}})}}).text,
              R"({"inserted":1,"skipped":0,"errors":[]})");
    // The one entry comes from the array-form import just above; the refused payloads wrote
    // nothing.
    EXPECT_TRUE(entries().size() == 1);
}

// The answers of the mint commands, text for text: members in declared order, none as null, a
// number that is not finite as null, integers without a fraction.
TEST(MintAnswers, WrittenInDeclaredOrderWithTheirNumberForms) {
    // JSON has no form for infinity, so either sign of it must come out as null.
    const double infinity = std::numeric_limits<double>::infinity();
    // The pairs hold ordered JSON because plain `json` would sort the members. A floating value
    // keeps its fraction, as in `1.0`, while decimals stay plain integers. In the last row a
    // supply of minus infinity becomes null although `supply_error` is null too.
    const std::pair<command::OrderedJson, std::string> cases[] = {
        {to_json(CreateMintResult{"s", std::nullopt, "m", std::nullopt, "p"}),
         R"({"sig_create":"s","sig_mint_to":null,"mint":"m","recipient_ata":null,"program":"p"})"},
        {to_json(CreateMintResult{"s", "s", "m", "a", "p"}),
         R"({"sig_create":"s","sig_mint_to":"s","mint":"m","recipient_ata":"a","program":"p"})"},
        {to_json(MintToExistingResult{"s", "a"}), R"({"sig_mint_to":"s","recipient_ata":"a"})"},
        {to_json(MintsImportResult{2, 1, {"e\"1"}}), R"({"inserted":2,"skipped":1,"errors":["e\"1"]})"},
        {to_json(MintOnchainInfo{"m", "1000", 3, 1.0}), R"({"mint":"m","supply_raw":"1000","decimals":3,"ui_amount":1.0})"},
        {to_json(MintOnchainInfo{"m", "x", 0, std::nullopt}), R"({"mint":"m","supply_raw":"x","decimals":0,"ui_amount":null})"},
        {to_json(MintOnchainInfo{"m", "x", 0, infinity}), R"({"mint":"m","supply_raw":"x","decimals":0,"ui_amount":null})"},
        {to_json(std::vector<token::MintWithSupply>{}), "[]"},
        {to_json(std::vector<token::MintWithSupply>{{"i", "S", "A", 6, 5e20, std::nullopt, 9},
                                                    {"j", "T", "B", 255, std::nullopt, "why", std::nullopt},
                                                    {"k", "U", "C", 0, -infinity, std::nullopt, std::nullopt}}),
         R"([{"id":"i","symbol":"S","address":"A","decimals":6,"supply":5e+20,"supply_error":null,"chain_decimals":9},)"
         R"({"id":"j","symbol":"T","address":"B","decimals":255,"supply":null,"supply_error":"why","chain_decimals":null},)"
         R"({"id":"k","symbol":"U","address":"C","decimals":0,"supply":null,"supply_error":null,"chain_decimals":null}])"},
    };
    for (const auto& [written, expected] : cases) {
        SCOPED_TRACE(expected);
        EXPECT_EQ(written.dump(), expected);
    }
}

// Covers turning a supply answer into the command's result without any request: the raw text is
// passed on as received, and the token units are derived from it.
TEST(MintOnchainInfo, SupplyTextsAndTheirTokenUnits) {
    const solana::Pubkey mint = solana::Pubkey::parse(ADDRESS_A).value();
    struct Case {
        std::string amount;
        uint8_t decimals;
        std::string expected;  // the answer's JSON, or the error text
    };
    // Token units are the amount divided by ten to the decimals: 1500000 with 6 decimals gives
    // 1.5. The largest u64 is rounded to the nearest double, while `supply_raw` keeps all its
    // digits. One more than that, or a negative number, still parses but yields null. Text that is
    // not a number is an error, shown by its length when long.
    const Case cases[] = {
        {"1500000", 6, R"({"mint":")" + std::string(ADDRESS_A) + R"(","supply_raw":"1500000","decimals":6,"ui_amount":1.5})"},
        {"0", 9, R"({"mint":")" + std::string(ADDRESS_A) + R"(","supply_raw":"0","decimals":9,"ui_amount":0.0})"},
        {"42", 0, R"({"mint":")" + std::string(ADDRESS_A) + R"(","supply_raw":"42","decimals":0,"ui_amount":42.0})"},
        {"18446744073709551615", 0,
         R"({"mint":")" + std::string(ADDRESS_A) +
             R"(","supply_raw":"18446744073709551615","decimals":0,"ui_amount":1.8446744073709552e+19})"},
        // Numbers that no raw amount can be: no token units.
        {"-5", 0, R"({"mint":")" + std::string(ADDRESS_A) + R"(","supply_raw":"-5","decimals":0,"ui_amount":null})"},
        {"18446744073709551616", 0,
         R"({"mint":")" + std::string(ADDRESS_A) + R"(","supply_raw":"18446744073709551616","decimals":0,"ui_amount":null})"},
        {"12x", 0, "parse `12x`: invalid float literal"},
        {"", 0, "parse ``: cannot parse float from empty string"},
        {std::string(45, '9') + "x", 0, "parse (46 characters): invalid float literal"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.amount);
        solana::TokenAmount supply;
        supply.amount = c.amount;
        supply.decimals = c.decimals;
        auto info = onchain_info_from_supply(mint, supply);
        // Success and failure are folded into one string, so a single expected column serves both
        // kinds of case.
        EXPECT_EQ(info ? to_json(info.value()).dump() : info.error().message, c.expected);
    }
}

TEST(MintOnchainInfo, AddressIsTrimmedAndCheckedBeforeAnyRequest) {
    // The endpoint is closed: an address that got this far would answer "get_token_supply: ...".
    session::set_session_rpc_url("http://127.0.0.1:9/devnet");
    const std::pair<std::string, std::string> cases[] = {
        {"", "invalid mint address ``: String is the wrong size"},
        {" \t ", "invalid mint address ``: String is the wrong size"},
        {" 0OIl ", "invalid mint address `0OIl`: Invalid Base58 string"},
        // Longer than any public key (a secret key pasted into the field): shown by its length.
        {std::string(45, '1'), "invalid mint address (45 characters): String is the wrong size"},
        {std::string(88, '5'), "invalid mint address (88 characters): String is the wrong size"},
    };
    for (const auto& [address, expected] : cases) {
        SCOPED_TRACE(address);
        EXPECT_EQ(call("mint_get_onchain_info", {{"mintAddress", address}}).text, expected);
    }
    // The leading blank is trimmed and the address parses, so this call gets as far as the request
    // and fails there.
    const Answer unreachable = call("mint_get_onchain_info", {{"mintAddress", std::string(" ") + ADDRESS_A}});
    // Just the prefix is compared, since the rest describes the connection failure and can differ
    // between systems.
    EXPECT_EQ(unreachable.text.rfind("get_token_supply: ", 0), 0u) << unreachable.text;
    EXPECT_EQ(call("mint_get_onchain_info", {{"mintAddress", 5}}).text,
              "invalid args `mintAddress` for command `mint_get_onchain_info`: invalid type: integer `5`, expected a "
              "string");
    // This test does not use the fixture, so it has to clear the session it changed by itself.
    session::clear_session();
}

}  // namespace
}  // namespace pelmor::mint
