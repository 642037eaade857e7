/*
 * Checks what the transaction log stores on a write and how the `list_transactions` command pages,
 * orders and refuses. Rows go in through TransactionManager::upsert, or as plain SQL where a test
 * needs values a log entry cannot carry, such as a NULL tx_id. They mostly come back as the
 * command's JSON, where an error is a JSON string, so pages and failures are compared alike. The
 * tests share the process-wide session, which the fixture installs before and clears after each
 * one.
 */
#include <gtest/gtest.h>

#include "testing/memory_session.h"

#include "testing/dispatch.h"
#include "domains/transaction/manager.h"
#include "schema/migrations.h"
#include "session/global_session.h"

namespace pelmor::transaction {
namespace {

using testing::invoke_and_wait;
using nlohmann::ordered_json;

// A complete entry that tests vary field by field. The two fees differ (0 and 150'000), so a swap
// of their columns would show, and raw_data stays unset so that a null is covered too.
TransactionLogEntry sample_entry(std::string tx_id, int64_t timestamp) {
    TransactionLogEntry entry;
    entry.tx_id = std::move(tx_id);
    entry.watched_address = "Sender1111111111111111111111111111111111111";
    entry.mint = "SOL";
    entry.symbol = "SOL";
    entry.network = "solana";
    entry.direction = "out";
    entry.status = "success";
    entry.amount = 1'000'000'000;
    entry.network_fee = 0;
    entry.provider_fee = 150'000;
    entry.native_fee_symbol = "SOL";
    entry.token_decimals = 9;
    entry.from_address = entry.watched_address;
    entry.to_address = "Recipient11111111111111111111111111111111111";
    entry.timestamp = timestamp;
    entry.note = "rent";
    entry.cluster = "devnet";
    return entry;
}

// The raw connection pointer is borrowed: the fixture never frees it, and a test that ends the
// session must not use it afterwards.
class TransactionLogTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_connection = testing::install_memory_session();
        // A fatal failure in SetUp makes GoogleTest skip the test body, so no test dereferences a
        // null connection.
        ASSERT_NE(m_connection, nullptr);
    }
    // Without this the global session, with its rows, would outlast the test.
    void TearDown() override { session::clear_session(); }

    // Each write makes its own manager and so asks the session anew. A failed ASSERT returns from
    // this helper only: the test is marked failed but runs on.
    static void upsert(const TransactionLogEntry& entry) {
        auto manager = TransactionManager::create();
        ASSERT_TRUE(manager);
        auto status = manager->upsert(entry);
        ASSERT_TRUE(status) << status.error().display();
    }
    // The answer of `list_transactions`, or its error text as a JSON string.
    static ordered_json list(const std::string& arguments = "{}") {
        auto outcome = invoke_and_wait("list_transactions", arguments);
        // This text becomes a JSON string as well, so a missing answer fails the caller's
        // comparison instead of dereferencing an empty optional.
        if (!outcome.answer)
            return "no answer";
        return outcome.answer->ok ? outcome.answer->value : ordered_json(outcome.answer->error);
    }
    // Expects a page. An error answer is a JSON string, which iterates as one element, and
    // indexing that by key throws, so the test fails instead of seeing an empty list.
    static std::vector<std::string> ids(const ordered_json& page) {
        std::vector<std::string> result;
        for (const auto& record : page)
            result.push_back(record["tx_id"].get<std::string>());
        return result;
    }
    void sql(const std::string& statement) const { ASSERT_TRUE(m_connection->execute(statement)) << statement; }

    sqlite::Connection* m_connection = nullptr;
};

TEST_F(TransactionLogTest, WrittenRowListsAsRecordWithAllMembersInOrder) {
    upsert(sample_entry("sig-1", 1700000000));
    ordered_json page = list();
    ASSERT_TRUE(page.is_array()) << page;
    ASSERT_EQ(page.size(), 1u);
    const ordered_json& record = page[0];
    // The member names are gathered in the order the answer holds them, so a reordered column
    // fails here with a readable list.
    std::vector<std::string> keys;
    for (const auto& item : record.items())
        keys.push_back(item.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"tx_id", "watched_address", "mint", "symbol", "network", "direction",
                                              "status", "amount", "network_fee", "provider_fee", "native_fee_symbol",
                                              "token_decimals", "from_address", "to_address", "timestamp",
                                              "created_at", "slot", "confirmations", "block_height", "internal",
                                              "raw_data", "note", "cluster"}));
    // The entry carries no creation time, so the value is set during the write and cannot be known
    // here; only its type is checked.
    ASSERT_TRUE(record["created_at"].is_number_integer());
    ordered_json expected = ordered_json::parse(R"({
        "tx_id": "sig-1", "watched_address": "Sender1111111111111111111111111111111111111",
        "mint": "SOL", "symbol": "SOL", "network": "solana", "direction": "out", "status": "success",
        "amount": 1000000000, "network_fee": 0, "provider_fee": 150000, "native_fee_symbol": "SOL",
        "token_decimals": 9, "from_address": "Sender1111111111111111111111111111111111111",
        "to_address": "Recipient11111111111111111111111111111111111", "timestamp": 1700000000,
        "created_at": 0, "slot": null, "confirmations": null, "block_height": null, "internal": false,
        "raw_data": null, "note": "rent", "cluster": "devnet"})");
    // Replaces the placeholder 0 with the actual value, so the comparison below covers the other
    // 22 members exactly.
    expected["created_at"] = record["created_at"];
    EXPECT_EQ(record, expected);
}

// A row is identified by tx_id and watched_address together: the second write of the pair updates
// it, while the same tx_id under another address gets a row of its own.
TEST_F(TransactionLogTest, SecondWriteOfAPairReplacesOnlyStatusTimeClusterRawDataAndNote) {
    upsert(sample_entry("sig-1", 100));
    // An unmistakable creation time: finding 5 again below proves the second write kept it.
    sql("UPDATE transactions SET created_at = 5");

    TransactionLogEntry again = sample_entry("sig-1", 200);
    again.mint = "OtherMint";
    again.amount = 7;
    again.to_address = "Elsewhere";
    again.status = "failed";
    again.cluster = "testnet";
    again.raw_data = "raw";
    // An absent note must clear the stored "rent", not leave it in place.
    again.note = std::nullopt;
    upsert(again);

    TransactionLogEntry other_wallet = sample_entry("sig-1", 150);
    other_wallet.watched_address = "Watcher";
    upsert(other_wallet);

    ordered_json page = list();
    ASSERT_EQ(page.size(), 2u) << page;
    // Newest first puts the rewritten row (time 200) before the other wallet's (150), so this also
    // depends on the new timestamp having been stored.
    const ordered_json& first = page[0];
    EXPECT_EQ(first["watched_address"], "Sender1111111111111111111111111111111111111");
    EXPECT_EQ(first["mint"], "SOL");
    EXPECT_EQ(first["amount"], 1000000000);
    EXPECT_EQ(first["to_address"], "Recipient11111111111111111111111111111111111");
    EXPECT_EQ(first["created_at"], 5);
    EXPECT_EQ(first["status"], "failed");
    EXPECT_EQ(first["timestamp"], 200);
    EXPECT_EQ(first["cluster"], "testnet");
    EXPECT_EQ(first["raw_data"], "raw");
    EXPECT_TRUE(first["note"].is_null());
    EXPECT_EQ(page[1]["watched_address"], "Watcher");
}

// An empty text and an absent one must stay distinguishable: "" comes back as "", nullopt as null.
TEST_F(TransactionLogTest, TextsAreStoredUnchangedAndIntegersKeepTheirSign) {
    TransactionLogEntry entry = sample_entry("sig-1", 1);
    entry.symbol = "";
    entry.note = "";
    entry.native_fee_symbol = std::nullopt;
    entry.amount = -42;
    entry.internal = true;
    upsert(entry);
    ordered_json record = list()[0];
    EXPECT_EQ(record["symbol"], "");
    EXPECT_EQ(record["note"], "");
    EXPECT_TRUE(record["native_fee_symbol"].is_null());
    EXPECT_EQ(record["amount"], -42);
    EXPECT_EQ(record["internal"], true);
    // The text forms added by a later migration are never written.
    EXPECT_EQ(m_connection
                  ->query_one("SELECT COUNT(*) FROM transactions WHERE amount_text IS NULL AND network_fee_text IS NULL "
                              "AND provider_fee_text IS NULL",
                              {}, [](const sqlite::Row& row) { return row.int64(0); })
                  .value(),
              1);
}

// The rows are inserted out of order, so insertion order cannot pass for sorting. With four rows,
// offset 4 is the first one past the end, and 4294967295 is the largest 32-bit value. An explicit
// null counts as an absent argument.
TEST_F(TransactionLogTest, PagesAreNewestFirstWithUntimedRowsLast) {
    sql("INSERT INTO transactions (tx_id, watched_address, timestamp) VALUES "
        "('old', 'w', 10), ('untimed', 'w', NULL), ('new', 'w', 30), ('mid', 'w', 20)");
    EXPECT_EQ(ids(list()), (std::vector<std::string>{"new", "mid", "old", "untimed"}));
    EXPECT_EQ(ids(list(R"({"limit": 2, "offset": 1})")), (std::vector<std::string>{"mid", "old"}));
    EXPECT_EQ(list(R"({"limit": 0})"), ordered_json::array());
    EXPECT_EQ(list(R"({"offset": 4})"), ordered_json::array());
    EXPECT_EQ(list(R"({"offset": 4294967295})"), ordered_json::array());
    EXPECT_EQ(ids(list(R"({"limit": null, "offset": null})")), ids(list()));
}

// Rows of equal time have no order of their own, so separate page queries could repeat or lose
// some. The data has four rows at time 5, two at 9 and two untimed, with raw_data and address
// varied among them.
TEST_F(TransactionLogTest, PagesKeepTheOrderOfOneSortOfTheWholeLogTiesIncluded) {
    sql("INSERT INTO transactions (tx_id, watched_address, timestamp, raw_data) VALUES "
        "('a', 'w', 5, 'x'), ('b', 'w', 5, NULL), ('c', 'w', NULL, 'y'), ('d', 'w', 5, 'z'), "
        "('e', 'w', 9, NULL), ('f', 'v', NULL, NULL), ('g', 'w', 9, 'w'), ('h', 'v', 5, NULL)");
    // The reference is SQLite's own order for one full sort, not a hand-written list, since the
    // order of ties is its choice.
    auto read = m_connection->query_all("SELECT tx_id FROM transactions ORDER BY timestamp DESC", {},
                                        [](const sqlite::Row& row) { return row.text(0); });
    ASSERT_TRUE(read);
    const std::vector<std::string> sorted = *read;
    EXPECT_EQ(ids(list()), sorted);
    std::vector<std::string> paged;
    // Offsets 0, 3 and 6 give pages of 3, 3 and 2 rows, with page borders falling inside the group
    // of ties.
    for (int offset = 0; offset < 8; offset += 3) {
        auto page = ids(list(R"({"limit": 3, "offset": )" + std::to_string(offset) + "}"));
        paged.insert(paged.end(), page.begin(), page.end());
    }
    EXPECT_EQ(paged, sorted);
}

TEST_F(TransactionLogTest, DefaultPageHoldsTwoHundredRows) {
    // Makes sig-1 to sig-201 with times 1 to 201, one row more than the default page. The oldest,
    // sig-1, is therefore the one left out.
    sql("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 201) "
        "INSERT INTO transactions (tx_id, watched_address, timestamp) SELECT 'sig-' || i, 'w', i FROM n");
    ordered_json page = list();
    ASSERT_EQ(page.size(), 200u);
    EXPECT_EQ(page[0]["tx_id"], "sig-201");
    EXPECT_EQ(page[199]["tx_id"], "sig-2");
    // The default is not a ceiling: a larger limit returns all 201 rows.
    EXPECT_EQ(list(R"({"limit": 1000})").size(), 201u);
}

// The number's written form counts, not only its value: 1e3 and -0 are refused although they equal
// whole numbers in range. 4294967296 is one past the largest 32-bit value.
TEST_F(TransactionLogTest, BadPagingArgumentsAnswerTheArgumentErrorAndReadNothing) {
    const std::pair<std::string, std::string> cases[] = {
        {R"({"limit": -1})", "invalid args `limit` for command `list_transactions`: "},
        {R"({"limit": 2.5})", "invalid args `limit` for command `list_transactions`: "},
        {R"({"limit": 1e3})", "invalid args `limit` for command `list_transactions`: "},
        {R"({"limit": 4294967296})", "invalid args `limit` for command `list_transactions`: "},
        {R"({"limit": "5"})", "invalid args `limit` for command `list_transactions`: "},
        {R"({"limit": 5, "offset": -0})", "invalid args `offset` for command `list_transactions`: "},
    };
    session::clear_session();  // decoding comes before the session is asked for
    for (const auto& [arguments, prefix] : cases) {
        SCOPED_TRACE(arguments);
        ordered_json answer = list(arguments);
        ASSERT_TRUE(answer.is_string());
        // rfind with position 0 tests for a prefix, so the decoder's detail after the colon is
        // left unchecked.
        EXPECT_EQ(answer.get<std::string>().rfind(prefix, 0), 0u) << answer;
    }
}

// One unreadable row fails the listing even when the rows before it are fine; no partial page is
// returned.
TEST_F(TransactionLogTest, RowsThatDoNotReadFailTheWholePageWithTheFirstFailingRead) {
    struct Case {
        const char* values;  // tx_id, watched_address, amount, internal
        const char* error;
    };
    // SQLite keeps a text it cannot convert, even in an integer column, so 'yes' and 'many' reach
    // the reader as Text. The indexes in the errors count the listing's columns from zero: amount
    // is 7, internal is 19.
    const Case cases[] = {
        {"(NULL, 'w', 1, 0)", "Null value"},
        {"('t', NULL, 1, 0)", "Null value"},
        {"('t', 'w', 1, NULL)", "Null value"},
        // `internal` is read before everything else, so its failure wins over the NULL tx_id.
        {"(NULL, 'w', 1, 'yes')", "Invalid column type Text at index: 19, name: internal"},
        {"('t', 'w', 'many', 0)", "Invalid column type Text at index: 7, name: amount"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.values);
        // Clears the previous case's bad row, which would otherwise go on failing the page.
        sql("DELETE FROM transactions");
        // This readable row has a time and the bad one has none, so it sorts first and is read
        // before the failure.
        sql("INSERT INTO transactions (tx_id, watched_address, amount, internal, timestamp) VALUES "
            "('good', 'w', 1, 0, 99)");
        sql(std::string("INSERT INTO transactions (tx_id, watched_address, amount, internal) VALUES ") +
            c.values);
        EXPECT_EQ(list(), ordered_json(c.error));
    }
}

TEST_F(TransactionLogTest, AnyNonZeroInternalIsTrue) {
    // Descending times fix the page order as a, b, c, so each index below belongs to a known
    // value: 0, 7 and -1.
    sql("INSERT INTO transactions (tx_id, watched_address, internal, timestamp) VALUES "
        "('a', 'w', 0, 3), ('b', 'w', 7, 2), ('c', 'w', -1, 1)");
    ordered_json page = list();
    ASSERT_EQ(page.size(), 3u);
    EXPECT_EQ(page[0]["internal"], false);
    EXPECT_EQ(page[1]["internal"], true);
    EXPECT_EQ(page[2]["internal"], true);
}

// Making a manager and running the command must give the same text, so the page sees one message
// whichever path fails.
TEST_F(TransactionLogTest, WithoutUnsealedDatabaseManagerAndListingFailWithTheSessionText) {
    session::clear_session();
    const std::string sealed = "This App hasn't been unsealed yet. ??????";
    auto manager = TransactionManager::create();
    ASSERT_FALSE(manager);
    EXPECT_EQ(manager.error().display(), sealed);
    EXPECT_EQ(list(), ordered_json(sealed));
}

// A manager keeps the connection it was made with, so work under way at logout can still be
// written and read.
TEST_F(TransactionLogTest, ManagerMadeBeforeLogoutFinishesOnItsConnection) {
    auto manager = TransactionManager::create();
    ASSERT_TRUE(manager);
    session::logout();
    ASSERT_TRUE(manager->upsert(sample_entry("late", 1)));
    // Read through the same manager, because the command would ask for the session that has just
    // ended.
    auto page = manager->list(DEFAULT_LIST_LIMIT, DEFAULT_LIST_OFFSET);
    ASSERT_TRUE(page);
    ASSERT_EQ(page->size(), 1u);
    EXPECT_EQ(page->at(0).tx_id, "late");
}

}  // namespace
}  // namespace pelmor::transaction
