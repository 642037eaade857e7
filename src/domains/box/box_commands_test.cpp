/*
 * Runs the box commands by name against an unsealed database and checks both the JSON answers and
 * the rows behind them. Commands do the work under test, while direct SQL prepares states they
 * would not produce and reads tables they do not show, such as the vault. The tests cover titles
 * and ids, seed phrases, statistics, cascading deletion, and creation as one transaction, also
 * from many threads.
 */
#include <gtest/gtest.h>

#include <regex>
#include <thread>

#include "domains/keys/bip39.h"
#include "testing/unsealed_database.h"

namespace pelmor::box {
namespace {

using command::OrderedJson;

class BoxCommands : public testing::UnsealedDatabase {
protected:
    // Goes through the command and not through SQL, so the box also gets its vault row with a
    // phrase. The id is empty if the answer has no such member.
    std::string create_box(const std::string& title, const std::string& description = "") {
        OrderedJson box = ok("wallet_box_create", {{"title", title}, {"description", description}});
        return box.value("id", "");
    }
};

TEST_F(BoxCommands, EmptyDatabaseListsNothing) {
    // An empty listing must be [] and not null, which a client would have to treat separately.
    for (const char* name : {"wallet_box_list", "wallet_box_stats", "wallet_list_all", "wallet_list_with_box",
                             "wallet_list_with_box_and_secret"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(ok(name), OrderedJson::array());
    }
}

TEST_F(BoxCommands, CreateListSaveAndDelete) {
    OrderedJson box = ok("wallet_box_create", {{"title", "Main"}, {"description", "daily"}});
    ASSERT_TRUE(box.is_object());
    // The shape of a random UUID: the third group starts with the version digit 4 and the fourth
    // with 8, 9, a or b.
    const std::regex uuid("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$");
    const std::string id = box["id"].get<std::string>();
    EXPECT_TRUE(std::regex_match(id, uuid));
    // Comparing the dumped text fixes the order of the members as well as their values.
    EXPECT_EQ(box.dump(), OrderedJson({{"id", id}, {"title", "Main"}, {"description", "daily"}}).dump());
    EXPECT_EQ(ok("wallet_box_list"), OrderedJson::array({box}));

    // Titles are unique as stored, case and all; an empty title is a title like any other.
    EXPECT_NE(error("wallet_box_create", {{"title", "Main"}, {"description", ""}}).find("UNIQUE constraint failed: boxes.title"),
              std::string::npos);
    // "main" and "" are both accepted beside "Main", which makes three boxes; the refused
    // duplicate adds none.
    const std::string lower = create_box("main");
    create_box("");
    EXPECT_EQ(ok("wallet_box_list").size(), 3u);

    // Saving a box under its own title is no conflict, since the unique rule compares it with
    // other rows. Giving that title to the second box is refused.
    EXPECT_EQ(ok("wallet_box_save", {{"id", id}, {"title", "Main"}, {"description", "daily"}}), nullptr);
    EXPECT_NE(error("wallet_box_save", {{"id", lower}, {"title", "Main"}, {"description", ""}})
                  .find("UNIQUE constraint failed: boxes.title"),
              std::string::npos);
    EXPECT_EQ(ok("wallet_box_save", {{"id", id}, {"title", "Renamed"}, {"description", "x"}}), nullptr);
    EXPECT_EQ(text("SELECT title || '/' || description FROM boxes WHERE id = '" + id + "'"), "Renamed/x");

    for (const char* name : {"wallet_box_save", "wallet_box_delete"}) {
        SCOPED_TRACE(name);
        // Ids are matched without trimming, so a leading space makes an unknown id; the two spaces
        // in the expected text are the message's own and the id's.
        EXPECT_EQ(error(name, {{"id", " " + id}, {"title", "t"}, {"description", ""}}), "Wallet Box not found:  " + id);
        // An id longer than a public key (a key typed into the wrong field) is shown by its length.
        EXPECT_EQ(error(name, {{"id", std::string(56, 'k')}, {"title", "t"}, {"description", ""}}),
                  "Wallet Box not found: (56 characters)");
    }
    EXPECT_EQ(ok("wallet_box_delete", {{"id", id}}), nullptr);
    // The second deletion finds no row and reports that, instead of succeeding silently.
    EXPECT_EQ(error("wallet_box_delete", {{"id", id}}), "Wallet Box not found: " + id);
    EXPECT_EQ(ok("wallet_box_list").size(), 2u);
}

TEST_F(BoxCommands, EachBoxGetsAFreshValidPhrase) {
    const std::string a = create_box("a");
    const std::string b = create_box("b");
    EXPECT_EQ(count("SELECT COUNT(*) FROM wallet_box_vault"), 2);
    const std::string phrase_a = text("SELECT seed_phrase FROM wallet_box_vault WHERE box_id = '" + a + "'");
    const std::string phrase_b = text("SELECT seed_phrase FROM wallet_box_vault WHERE box_id = '" + b + "'");
    for (const std::string* phrase : {&phrase_a, &phrase_b}) {
        auto normalized = keys::normalize_mnemonic(*phrase);
        ASSERT_TRUE(normalized);
        // Already normalised: twelve English words, single spaces, no space at either end.
        EXPECT_TRUE(normalized->view() == *phrase);
        EXPECT_EQ(std::count(phrase->begin(), phrase->end(), ' '), 11);
    }
    // Compared as a plain bool on purpose of output: a failing EXPECT_NE would print both phrases,
    // while this prints just the expression.
    EXPECT_FALSE(phrase_a == phrase_b);
    // The vault row has an id of its own, so it cannot be looked up by the box's id.
    EXPECT_NE(text("SELECT id FROM wallet_box_vault WHERE box_id = '" + a + "'"), a);
}

TEST_F(BoxCommands, SeedPhraseNeedsTheDatabasePassword) {
    const std::string id = create_box("vaulted");
    // Read straight from the table, so the command's answer is checked against what is stored and
    // not against another answer.
    const std::string stored = text("SELECT seed_phrase FROM wallet_box_vault WHERE box_id = '" + id + "'");
    const std::string vault_id = text("SELECT id FROM wallet_box_vault WHERE box_id = '" + id + "'");

    OrderedJson vault = ok("wallet_box_seed_phrase", {{"id", id}, {"password", KEY}});
    ASSERT_TRUE(vault.is_object());
    // Collects the names in answer order, so a reordered or additional member fails the
    // comparison.
    std::vector<std::string> members;
    for (const auto& [key, value] : vault.items())
        members.push_back(key);
    EXPECT_EQ(members, (std::vector<std::string>{"id", "box_id", "seed_phrase"}));
    EXPECT_EQ(vault["id"], vault_id);
    EXPECT_EQ(vault["box_id"], id);
    EXPECT_TRUE(vault["seed_phrase"].get<std::string>() == stored);

    // An empty password is a wrong one like any other.
    for (const char* password : {"not the key", ""}) {
        SCOPED_TRACE(password);
        const std::string wrong = error("wallet_box_seed_phrase", {{"id", id}, {"password", password}});
        // The password is tried as the database key, so a wrong one gives the same text as a
        // failed unseal.
        EXPECT_EQ(wrong, "Unseal failure: migration error: SQLite failure: `file is not a database`");
        EXPECT_EQ(wrong.find(stored), std::string::npos);
    }
    EXPECT_EQ(error("wallet_box_seed_phrase", {{"id", "nope"}, {"password", KEY}}), "Wallet Box not found: nope");
    // The check changes nothing in the session.
    EXPECT_EQ(ok("wallet_box_list").size(), 1u);

    // Without an open connection even the right password is answered with the not-unsealed error.
    session::clear_session();
    EXPECT_EQ(error("wallet_box_seed_phrase", {{"id", id}, {"password", KEY}}), NOT_UNSEALED);
}

TEST_F(BoxCommands, StatsCountWalletsAndAccountsOrderedByLowerCaseTitle) {
    const std::string b = create_box("b");
    const std::string a = create_box("A");
    const std::string c = create_box("c");
    // Box b gets two wallets: w1 has accounts with balances 0 and 5, w2 one with 7, which gives 2
    // wallets, 3 accounts and 2 nonzero. Box c has one wallet without accounts.
    sql("INSERT INTO wallets (id, box_id, public_key, title, description) VALUES "
        "('w1', '" + b + "', 'k1', 'one', ''), ('w2', '" + b + "', 'k2', 'two', ''), ('w3', '" + c + "', 'k3', 'x', '');"
        "INSERT INTO accounts (id, wallet_id, ata_address, mint_address, program, raw_balance, decimals) VALUES "
        "('a1', 'w1', 'ata1', 'm', 'classic', 0, 6), ('a2', 'w1', 'ata2', 'm', 'classic', 5, 6),"
        "('a3', 'w2', 'ata3', 'm', 'classic', 7, 6);");
    OrderedJson expected = OrderedJson::array();
    auto entry = [](const std::string& id, uint32_t wallets, uint32_t accounts, uint32_t nonzero) {
        return OrderedJson{{"box_id", id}, {"wallet_count", wallets}, {"account_count", accounts},
                           {"nonzero_account_count", nonzero}};
    };
    // The boxes were created as b, A, c and are expected by title. The empty box A still has an
    // entry, with zeros.
    expected.push_back(entry(a, 0, 0, 0));
    expected.push_back(entry(b, 2, 3, 2));
    expected.push_back(entry(c, 1, 0, 0));
    EXPECT_EQ(ok("wallet_box_stats").dump(), expected.dump());
}

TEST_F(BoxCommands, DeleteTakesTheVaultAndWalletsButKeepsTheTransactionLog) {
    const std::string id = create_box("gone");
    // Puts one row into each table that hangs off the box; the box's own vault row already came
    // from the create command. The transaction names the wallet's public key as its address, not
    // the wallet's id.
    sql("INSERT INTO wallets (id, box_id, public_key, title, description) VALUES ('w1', '" + id + "', 'k', 't', '');"
        "INSERT INTO wallet_vault (id, wallet_id, derivation_path, secret_key) VALUES ('v1', 'w1', 'imported', 's');"
        "INSERT INTO wallet_balances (id, wallet_id, asset, raw_balance, decimals) VALUES ('w1:SOL', 'w1', 'SOL', 1, 9);"
        "INSERT INTO accounts (id, wallet_id, ata_address, mint_address, program, raw_balance, decimals) VALUES "
        "('a1', 'w1', 'ata', 'm', 'classic', 1, 6);"
        "INSERT INTO transactions (tx_id, watched_address) VALUES ('sig', 'k');");
    EXPECT_EQ(ok("wallet_box_delete", {{"id", id}}), nullptr);
    for (const char* table : {"boxes", "wallet_box_vault", "wallets", "wallet_vault", "wallet_balances", "accounts"}) {
        SCOPED_TRACE(table);
        EXPECT_EQ(count(std::string("SELECT COUNT(*) FROM ") + table), 0);
    }
    // The log entry stays even though the wallet with that address is gone.
    EXPECT_EQ(count("SELECT COUNT(*) FROM transactions"), 1);
}

TEST_F(BoxCommands, NullDescriptionFailsTheListingWithTheLibraryText) {
    // Written by SQL because the create command takes the description as text. One such row fails
    // the whole listing; it is not skipped or shown as empty.
    sql("INSERT INTO boxes (id, title, description) VALUES ('x', 'legacy', NULL);");
    EXPECT_EQ(error("wallet_box_list"), "Null value");
}

// Mended: the box row and its vault row are written in one transaction. A box whose phrase
// could not be stored would list like any box while every wallet derived for it fails.
TEST_F(BoxCommands, ABoxIsNeverWrittenWithoutItsPhrase) {
    // Makes the phrase insert fail while the box insert by itself would succeed, so a box row
    // found afterwards would mean that the two were committed separately.
    sql("CREATE TRIGGER refuse_vault BEFORE INSERT ON wallet_box_vault BEGIN SELECT RAISE(ABORT, 'vault refused'); END;");
    EXPECT_NE(error("wallet_box_create", {{"title", "half"}, {"description", ""}}).find("vault refused"),
              std::string::npos);
    EXPECT_EQ(count("SELECT COUNT(*) FROM boxes"), 0);
    sql("DROP TRIGGER refuse_vault;");
    // The same title works now; a leftover row from the failed attempt would break the unique rule
    // on titles.
    create_box("half");
    EXPECT_EQ(count("SELECT COUNT(*) FROM wallet_box_vault"), 1);
}

// Writes on the shared connection from many tasks at once: every transaction stands alone.
TEST_F(BoxCommands, ConcurrentCreationsEachWriteTheirBoxAndPhrase) {
    constexpr int BOXES = 24;
    std::vector<std::thread> threads;
    std::atomic<int> failures{0};
    for (int i = 0; i < BOXES; ++i) {
        // The index is captured by value because the loop changes it while threads run. It makes
        // the titles distinct, so a failure cannot come from the unique rule. The counter is
        // shared by reference and therefore atomic.
        threads.emplace_back([&, i] {
            if (!call("wallet_box_create", {{"title", "box " + std::to_string(i)}, {"description", ""}}).ok)
                ++failures;
            // Reads are mixed in between the writes, so a listing may run while other threads are
            // creating boxes.
            if (!call("wallet_box_stats").ok)
                ++failures;
        });
    }
    // Joining comes before the checks, so the counts are taken after the last write.
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM boxes"), BOXES);
    EXPECT_EQ(count("SELECT COUNT(*) FROM wallet_box_vault"), BOXES);
}

}  // namespace
}  // namespace pelmor::box
