#include <gtest/gtest.h>
#include <sqlite3.h>

#include <array>
#include <functional>
#include <map>
#include <sstream>

#include "testing/loopback_server.h"
#include "testing/memory_session.h"

#include "testing/dispatch.h"
#include "domains/account/db.h"
#include "domains/account/manager.h"
#include "domains/account/sync.h"
#include "platform/solana/pubkey.h"
#include "schema/migrations.h"
#include "session/global_session.h"
#include "session/rpc_client.h"

namespace pelmor::account {
namespace {

using testing::invoke_and_wait;
using nlohmann::json;

constexpr const char* OWNER_A = "9xQeWvG816bUx9EPjHmaT23yvVM2ZWbrrpZb9PusVFin";
constexpr const char* OWNER_B = "4Nd1mBQtrMJVYVfKf2PJy9NZUZdTAsp7D4xWLs4gDB4T";

struct StoredRow {
    std::string id;
    std::string wallet_id;
    std::string mint_address;
    std::string program;
    int64_t raw_balance;
    int64_t decimals;
    int64_t is_frozen;
    std::string origin;
    int64_t created_at;
    int64_t updated_at;
    bool last_seen_slot_null;
};

class AccountStoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_db = testing::install_memory_session();
        ASSERT_NE(m_db, nullptr);
        exec("INSERT INTO boxes (id, title) VALUES ('box1', 'One'), ('box2', 'Two')");
        exec("INSERT INTO wallets (id, box_id, public_key, title) VALUES ('wa', 'box1', ?1, 'A')", {OWNER_A});
        exec("INSERT INTO wallets (id, box_id, public_key, title) VALUES ('wb', 'box1', ?1, 'B')", {OWNER_B});
    }
    void TearDown() override { session::clear_session(); }

    void exec(std::string_view sql, sqlite::Params params = {}) const {
        auto changed = m_db->execute(sql, params);
        ASSERT_TRUE(changed.ok()) << changed.error().display();
    }
    int64_t count(std::string_view sql) const {
        return m_db->query_one(sql, {}, [](const sqlite::Row& row) { return row.int64(0); }).value();
    }
    std::optional<StoredRow> stored(std::string_view wallet_id, std::string_view ata) const {
        return m_db
            ->query_optional(
                "SELECT id, wallet_id, mint_address, program, raw_balance, decimals, is_frozen, origin, created_at, "
                "updated_at, last_seen_slot IS NULL FROM accounts WHERE wallet_id = ?1 AND ata_address = ?2",
                {wallet_id, ata},
                [](const sqlite::Row& row) -> Result<StoredRow, DbError> {
                    return StoredRow{TRY(row.text(0)),  TRY(row.text(1)),  TRY(row.text(2)), TRY(row.text(3)),
                                     TRY(row.int64(4)), TRY(row.int64(5)), TRY(row.int64(6)), TRY(row.text(7)),
                                     TRY(row.int64(8)), TRY(row.int64(9)), TRY(row.int64(10)) != 0};
                })
            .value();
    }
    void add_account(std::string_view id, std::string_view wallet, std::string_view ata, std::string_view mint,
                     int64_t raw, int64_t decimals, int64_t frozen = 0, std::string_view program = "classic") const {
        exec("INSERT INTO accounts (id, wallet_id, ata_address, mint_address, program, raw_balance, decimals, "
             "is_frozen, origin) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, 'transfer-sync')",
             {id, wallet, ata, mint, program, raw, decimals, frozen});
    }
    // Two listed mints; wallet wa holds accounts of both and of an unlisted mint, wb one.
    void add_listing() const {
        exec("INSERT INTO mints (id, symbol, address, decimals) VALUES ('m1', 'beta', 'MintBeta', 2), "
             "('m2', 'Zed', 'MintZed', 0)");
        add_account("r1", "wa", "AtaZed", "MintZed", 42, 0);
        add_account("r2", "wa", "AtaBeta2", "MintBeta", 1, 2);
        add_account("r3", "wa", "AtaBeta1", "MintBeta", 2, 2);
        add_account("r4", "wa", "AtaUnlisted", "alphaMint", 7, 3);
        add_account("r5", "wb", "AtaOther", "MintBeta", 1, 0);
    }
    static std::string invoke(const std::string& name, const std::string& arguments) {
        auto outcome = invoke_and_wait(name, arguments);
        if (!outcome.answer)
            return "no answer";
        return outcome.answer->ok ? outcome.answer->value.dump() : outcome.answer->error;
    }
    // The addresses `get_accounts` lists for these arguments, in its order.
    static std::vector<std::string> listed_addresses(const std::string& arguments) {
        std::vector<std::string> addresses;
        for (const auto& row : json::parse(invoke("get_accounts", arguments)))
            addresses.push_back(row["address"]);
        return addresses;
    }

    sqlite::Connection* m_db = nullptr;
};

AccountUpsert sample(std::string_view origin = ORIGIN_TRANSFER_SYNC) {
    return AccountUpsert{.ata_address = "AtaAddress1",
                         .mint_address = "MintAddress1",
                         .program = "classic",
                         .raw_balance = 1500000,
                         .decimals = 6,
                         .is_frozen = false,
                         .origin = std::string(origin)};
}

TEST_F(AccountStoreTest, UpsertWritesOnlyForTheExactWalletKey) {
    // No wallet has these keys (the second differs only by blanks): success, nothing written.
    ASSERT_TRUE(upsert_account_for_owner_pubkey(*m_db, "NotAWalletKey", sample()).ok());
    ASSERT_TRUE(upsert_account_for_owner_pubkey(*m_db, std::string(" ") + OWNER_A, sample()).ok());
    EXPECT_EQ(count("SELECT COUNT(*) FROM accounts"), 0);

    ASSERT_TRUE(upsert_account_for_owner_pubkey(*m_db, OWNER_A, sample()).ok());
    const auto row = stored("wa", "AtaAddress1");
    ASSERT_TRUE(row);
    EXPECT_EQ(row->id.size(), 36u);
    EXPECT_EQ(row->id[14], '4');
    EXPECT_EQ(row->mint_address, "MintAddress1");
    EXPECT_EQ(row->raw_balance, 1500000);
    EXPECT_EQ(row->decimals, 6);
    EXPECT_EQ(row->origin, "transfer-sync");
    EXPECT_TRUE(row->last_seen_slot_null);
    EXPECT_GT(row->created_at, 1'700'000'000);
}

TEST_F(AccountStoreTest, SecondUpsertReplacesValuesAndKeepsIdentity) {
    ASSERT_TRUE(upsert_account_for_owner_pubkey(*m_db, OWNER_A, sample(ORIGIN_LOCAL_CREATE)).ok());
    exec("UPDATE accounts SET created_at = 100, updated_at = 100");
    const auto first = stored("wa", "AtaAddress1").value();

    AccountUpsert second{"AtaAddress1", "MintAddress2", "2022", UINT64_MAX, 9, true, ORIGIN_TRANSFER_SYNC};
    ASSERT_TRUE(upsert_account_for_owner_pubkey(*m_db, OWNER_A, second).ok());
    const auto row = stored("wa", "AtaAddress1").value();
    EXPECT_EQ(row.id, first.id);
    EXPECT_EQ(row.created_at, 100);
    EXPECT_GT(row.updated_at, 100);
    EXPECT_TRUE(row.last_seen_slot_null);
    EXPECT_EQ(row.mint_address, "MintAddress2");
    EXPECT_EQ(row.program, "2022");
    EXPECT_EQ(row.raw_balance, -1);  // the same 64 bits
    EXPECT_EQ(row.decimals, 9);
    EXPECT_EQ(row.is_frozen, 1);
    EXPECT_EQ(row.origin, "transfer-sync");
    EXPECT_EQ(count("SELECT COUNT(*) FROM accounts"), 1);

    // Listed back with the unsigned raw amount and a positive balance.
    const auto listed = json::parse(invoke("get_accounts", R"({"walletId": "wa"})"));
    EXPECT_EQ(listed[0]["raw_balance"], UINT64_MAX);
    EXPECT_EQ(listed[0]["balance"], 18446744073.709552);
}

TEST_F(AccountStoreTest, UpsertFailuresCarryTheirTexts) {
    // A statement the engine refuses: the table lost its unique pair, so the conflict clause fails.
    exec("DROP TABLE accounts");
    exec("CREATE TABLE accounts (id TEXT, wallet_id TEXT, ata_address TEXT, mint_address TEXT, program TEXT, "
         "raw_balance INTEGER, decimals INTEGER, is_frozen INTEGER, origin TEXT, created_at INTEGER, "
         "updated_at INTEGER, last_seen_slot INTEGER)");
    auto status = upsert_account_for_owner_pubkey(*m_db, OWNER_A, sample());
    ASSERT_FALSE(status.ok());
    EXPECT_EQ(status.error().display(),
              "SQLite failure: `ON CONFLICT clause does not match any PRIMARY KEY or UNIQUE constraint`");
}

TEST_F(AccountStoreTest, GetAccountsAnswersRowsInSymbolOrder) {
    exec("INSERT INTO mints (id, symbol, address, decimals) VALUES ('m1', 'beta', 'MintBeta', 2), "
         "('m2', 'Zed', 'MintZed', 0)");
    add_account("r1", "wa", "AtaZed", "MintZed", 42, 0, 1, "2022");
    add_account("r2", "wa", "AtaBeta", "MintBeta", 1500000, 6);
    add_account("r3", "wa", "AtaUnlisted", "alphaMint", 7, 3);
    add_account("r4", "wb", "AtaOther", "MintBeta", 1, 0);

    const json all = json::parse(invoke("get_accounts", R"({"walletId": "wa"})"));
    ASSERT_EQ(all.size(), 3u);
    // One full row, members in order; the balance is the raw amount scaled by the stored decimals.
    const auto ordered = command::OrderedJson::parse(invoke("get_accounts", R"({"walletId": "wa"})"));
    EXPECT_EQ(ordered[1].dump(),
              R"({"owner":"9xQeWvG816bUx9EPjHmaT23yvVM2ZWbrrpZb9PusVFin","address":"AtaBeta","mint":"MintBeta",)"
              R"("token_symbol":"beta","balance":1.5,"raw_balance":1500000,"decimals":6,"is_frozen":false,)"
              R"("program":"classic"})");

    EXPECT_EQ(all[0]["token_symbol"], "alphaMint");  // an unlisted mint shows its address
    EXPECT_EQ(all[0]["balance"], 0.007);
    EXPECT_EQ(all[2]["token_symbol"], "Zed");
    EXPECT_EQ(all[2]["balance"], 42.0);  // decimals 0: the raw amount itself
    EXPECT_EQ(all[2]["is_frozen"], true);
    EXPECT_EQ(all[2]["program"], "2022");

    struct Case {
        std::string arguments;
        std::vector<std::string> addresses;
    };
    const Case cases[] = {
        {R"({"walletId": "wa", "filter": "mint"})", {"AtaBeta", "AtaZed"}},
        {R"({"walletId": "wa", "filter": "ata"})", {"AtaUnlisted"}},
        {R"({"walletId": "wa", "filter": "all"})", {"AtaUnlisted", "AtaBeta", "AtaZed"}},
        {R"({"walletId": "wa", "filter": ""})", {"AtaUnlisted", "AtaBeta", "AtaZed"}},
        {R"({"walletId": "wa", "filter": "Mint"})", {"AtaUnlisted", "AtaBeta", "AtaZed"}},
        {R"({"walletId": "wa", "filter": "ATA"})", {"AtaUnlisted", "AtaBeta", "AtaZed"}},
        {R"({"walletId": "wa", "filter": null})", {"AtaUnlisted", "AtaBeta", "AtaZed"}},
        {R"({"walletId": "nobody"})", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments);
        EXPECT_EQ(listed_addresses(c.arguments), c.addresses);
    }
}

// A long list is read a window at a time: the windows of the listing's order, with ties of one
// symbol in address order so that consecutive windows neither repeat nor skip a row.
TEST_F(AccountStoreTest, GetAccountsAnswersWindowsOfTheList) {
    add_listing();

    struct Case {
        std::string arguments;
        std::vector<std::string> addresses;
    };
    const Case cases[] = {
        {R"({"walletId": "wa"})", {"AtaUnlisted", "AtaBeta1", "AtaBeta2", "AtaZed"}},
        {R"({"walletId": "wa", "offset": 0, "limit": 2})", {"AtaUnlisted", "AtaBeta1"}},
        {R"({"walletId": "wa", "offset": 2, "limit": 2})", {"AtaBeta2", "AtaZed"}},
        {R"({"walletId": "wa", "offset": 3, "limit": 100})", {"AtaZed"}},
        {R"({"walletId": "wa", "offset": 4, "limit": 2})", {}},
        {R"({"walletId": "wa", "offset": 1})", {"AtaBeta1", "AtaBeta2", "AtaZed"}},
        {R"({"walletId": "wa", "limit": 1})", {"AtaUnlisted"}},
        {R"({"walletId": "wa", "limit": 0})", {}},
        {R"({"walletId": "wa", "offset": null, "limit": null})", {"AtaUnlisted", "AtaBeta1", "AtaBeta2", "AtaZed"}},
        {R"({"walletId": "wa", "filter": "mint", "offset": 1, "limit": 1})", {"AtaBeta2"}},
        {R"({"walletId": "wa", "filter": "ata", "offset": 1, "limit": 1})", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments);
        EXPECT_EQ(listed_addresses(c.arguments), c.addresses);
    }

    const std::pair<std::string, std::string> refused[] = {
        {R"({"walletId": "wa", "limit": -1})",
         "invalid args `limit` for command `get_accounts`: invalid value: integer `-1`, expected u32"},
        {R"({"walletId": "wa", "offset": 1.5})",
         "invalid args `offset` for command `get_accounts`: invalid type: floating point `1.5`, expected u32"},
        {R"({"walletId": "wa", "limit": "10"})",
         "invalid args `limit` for command `get_accounts`: invalid type: string \"10\", expected u32"},
    };
    for (const auto& [arguments, error] : refused) {
        SCOPED_TRACE(arguments);
        EXPECT_EQ(invoke("get_accounts", arguments), error);
    }
}

// A choice among a great many accounts reads a window of those a search finds: by the symbol
// (letters in either case; an unlisted mint's symbol is its address) or the beginning of the
// account's or the mint's address, exactly. The text has no characters of its own meaning.
TEST_F(AccountStoreTest, GetAccountsFindsBySymbolOrTheBeginningOfAnAddress) {
    add_listing();
    exec("INSERT INTO mints (id, symbol, address, decimals) VALUES ('m3', '50%_off', 'MintOff', 0)");
    add_account("r6", "wa", "AtaOff", "MintOff", 1, 0);

    const std::pair<std::string, std::vector<std::string>> cases[] = {
        {R"({"walletId": "wa", "search": "BETA"})", {"AtaBeta1", "AtaBeta2"}},
        {R"({"walletId": "wa", "search": "et"})", {"AtaBeta1", "AtaBeta2"}},
        {R"({"walletId": "wa", "search": "AtaZ"})", {"AtaZed"}},
        {R"({"walletId": "wa", "search": "MintZ"})", {"AtaZed"}},
        {R"({"walletId": "wa", "search": "AtaBeta2"})", {"AtaBeta2"}},
        // Addresses by their exact beginning: base58 tells keys apart by case.
        {R"({"walletId": "wa", "search": "ata"})", {}},
        {R"({"walletId": "wa", "search": "tab"})", {}},
        {R"({"walletId": "wa", "search": "alpha"})", {"AtaUnlisted"}},
        {R"({"walletId": "wa", "search": "%_"})", {"AtaOff"}},
        {R"({"walletId": "wa", "search": "_"})", {"AtaOff"}},
        {R"({"walletId": "wa", "search": "%z"})", {}},
        {R"({"walletId": "wa", "search": ""})", {"AtaOff", "AtaUnlisted", "AtaBeta1", "AtaBeta2", "AtaZed"}},
        {R"({"walletId": "wa", "search": null})", {"AtaOff", "AtaUnlisted", "AtaBeta1", "AtaBeta2", "AtaZed"}},
        {R"({"walletId": "wa", "search": "beta", "offset": 1, "limit": 1})", {"AtaBeta2"}},
        {R"({"walletId": "wa", "search": "beta", "filter": "ata"})", {}},
        {R"({"walletId": "wb", "search": "beta"})", {"AtaOther"}},
    };
    for (const auto& [arguments, addresses] : cases) {
        SCOPED_TRACE(arguments);
        EXPECT_EQ(listed_addresses(arguments), addresses);
    }
    EXPECT_EQ(invoke("get_accounts", R"({"walletId": "wa", "search": 5})"),
              "invalid args `search` for command `get_accounts`: invalid type: integer `5`, expected a string");
}

// The listing's order is kept beside each row (for its index), so it must follow every change
// that moves a row: a mint listed, renamed, given another address or removed from the list, and
// an account whose mint changes at a synchronization. After each change the listing is the order
// of the lower-cased symbol (the mint address when unlisted), then the address.
TEST_F(AccountStoreTest, GetAccountsOrderFollowsEveryChangeOfTheMintList) {
    add_account("r1", "wa", "AtaA", "MintA", 1, 0);
    add_account("r2", "wa", "AtaB", "MintB", 1, 0);
    add_account("r3", "wa", "AtaC", "cMint", 1, 0);
    AccountUpsert moved = sample();
    moved.ata_address = "AtaA";
    moved.mint_address = "MintB";
    moved.decimals = 0;
    moved.raw_balance = 1;
    struct Step {
        std::function<void()> change;
        std::vector<std::string> addresses;
    };
    const Step steps[] = {
        {[] {}, {"AtaC", "AtaA", "AtaB"}},  // cmint, minta, mintb
        {[&] { exec("INSERT INTO mints (id, symbol, address, decimals) VALUES ('m1', 'Zulu', 'MintA', 0)"); },
         {"AtaC", "AtaB", "AtaA"}},  // zulu
        {[&] { exec("UPDATE mints SET symbol = 'ALPHA' WHERE id = 'm1'"); }, {"AtaA", "AtaC", "AtaB"}},
        {[&] { exec("UPDATE mints SET address = 'MintB' WHERE id = 'm1'"); }, {"AtaB", "AtaC", "AtaA"}},
        // The synchronization finds AtaA holding the listed mint now: a tie with AtaB, by address.
        {[&] { ASSERT_TRUE(db::upsert_account(*m_db, "unused", "wa", moved)); }, {"AtaA", "AtaB", "AtaC"}},
        {[&] { exec("DELETE FROM mints WHERE id = 'm1'"); }, {"AtaC", "AtaA", "AtaB"}},
    };
    for (size_t i = 0; i < std::size(steps); ++i) {
        SCOPED_TRACE(i);
        steps[i].change();
        EXPECT_EQ(listed_addresses(R"({"walletId": "wa"})"), steps[i].addresses);
        EXPECT_EQ(listed_addresses(R"({"walletId": "wa", "offset": 1, "limit": 1})"),
                  std::vector<std::string>{steps[i].addresses[1]});
    }
}

// The page's filter counts and the topology's reads of every wallet answer what the per-wallet
// listings answer.
TEST_F(AccountStoreTest, CountsAndEveryWalletAgreeWithTheListings) {
    exec("INSERT INTO mints (id, symbol, address, decimals) VALUES ('m1', 'beta', 'MintBeta', 2)");
    add_account("r1", "wa", "AtaBeta", "MintBeta", 1, 2);
    add_account("r2", "wa", "AtaUnlisted", "alphaMint", 7, 3);
    add_account("r3", "wa", "AtaUnlisted2", "gammaMint", 7, 3);
    add_account("r4", "wb", "AtaOther", "MintBeta", 1, 0);
    exec("INSERT INTO wallets (id, box_id, public_key, title) VALUES ('wc', 'box1', 'KeyC', 'C')");

    for (const char* wallet : {"wa", "wb", "wc", "nobody"}) {
        SCOPED_TRACE(wallet);
        const std::string id = std::string(R"({"walletId": ")") + wallet + R"(")";
        const auto counts = command::OrderedJson::parse(invoke("get_account_counts", id + "}"));
        EXPECT_EQ(counts.dump(),
                  command::OrderedJson({{"all", json::parse(invoke("get_accounts", id + "}")).size()},
                                        {"mint", json::parse(invoke("get_accounts", id + R"(, "filter": "mint"})")).size()},
                                        {"ata", json::parse(invoke("get_accounts", id + R"(, "filter": "ata"})")).size()}})
                      .dump());
    }
    EXPECT_EQ(invoke("get_account_counts", R"({"walletId": "wa"})"), R"({"all":3,"mint":1,"ata":2})");

    // Only wallets with accounts appear; each one's rows are exactly its own listing.
    const auto every = command::OrderedJson::parse(invoke("get_accounts_of_every_wallet", "{}"));
    std::vector<std::string> wallets;
    for (const auto& [wallet, rows] : every.items()) {
        wallets.push_back(wallet);
        EXPECT_EQ(rows.dump(), invoke("get_accounts", R"({"walletId": ")" + wallet + R"("})"));
    }
    EXPECT_EQ(wallets, (std::vector<std::string>{"wa", "wb"}));
    // The counts of every wallet are the lengths of those rows, for the same wallets.
    const auto counted = command::OrderedJson::parse(invoke("count_accounts_of_every_wallet", "{}"));
    EXPECT_EQ(counted.dump(), R"({"wa":3,"wb":1})");
    for (const auto& [wallet, rows] : every.items())
        EXPECT_EQ(counted.at(wallet), rows.size());

    EXPECT_EQ(invoke("get_account_counts", "{}"),
              "invalid args `walletId` for command `get_account_counts`: command get_account_counts missing required key "
              "walletId");
    exec("UPDATE accounts SET raw_balance = 'many' WHERE id = 'r4'");
    EXPECT_NE(invoke("get_accounts_of_every_wallet", "{}").find("Invalid column type"), std::string::npos);
    session::clear_session();
    EXPECT_EQ(invoke("get_account_counts", R"({"walletId": "wa"})"), "This App hasn't been unsealed yet. ??????");
    EXPECT_EQ(invoke("get_accounts_of_every_wallet", "{}"), "This App hasn't been unsealed yet. ??????");
    EXPECT_EQ(invoke("count_accounts_of_every_wallet", "{}"), "This App hasn't been unsealed yet. ??????");
}

// A great many accounts are read a window at a time: the windows, a wallet's rows split between
// two of them where they fall so, join into the whole answer, whatever the window's size.
TEST_F(AccountStoreTest, EveryWalletIsReadInWindowsOfTheWholeListing) {
    exec("INSERT INTO mints (id, symbol, address, decimals) VALUES ('m1', 'beta', 'MintBeta', 2)");
    add_account("r1", "wa", "AtaBeta", "MintBeta", 1, 2);
    add_account("r2", "wa", "AtaUnlisted", "alphaMint", 7, 3);
    add_account("r3", "wa", "AtaUnlisted2", "gammaMint", 7, 3);
    add_account("r4", "wb", "AtaOther", "MintBeta", 1, 0);
    add_account("r5", "wb", "AtaOther2", "deltaMint", 1, 0);
    // As written, and with a row that has lost its symbol to sort by (it comes first in its wallet).
    for (const char* change : {"", "UPDATE accounts SET sort_symbol = NULL WHERE id = 'r3'"}) {
        SCOPED_TRACE(change);
        if (*change != '\0')
            exec(change);
        const json whole = json::parse(invoke("get_accounts_of_every_wallet", "{}"));
        ASSERT_EQ(whole["wa"].size() + whole["wb"].size(), 5u);
        for (int size : {1, 2, 3, 5, 100}) {
            SCOPED_TRACE(size);
            json joined = json::object();
            for (int offset = 0; offset <= 5; offset += size) {
                const std::string window = R"({"offset": )" + std::to_string(offset) + R"(, "limit": )" + std::to_string(size) + "}";
                const json part = json::parse(invoke("get_accounts_of_every_wallet", window));
                for (const auto& [wallet, rows] : part.items())
                    for (const auto& row : rows)
                        joined[wallet].push_back(row);
            }
            EXPECT_EQ(joined, whole);
        }
    }
    EXPECT_EQ(invoke("get_accounts_of_every_wallet", R"({"offset": 1, "limit": 0})"), "{}");
    EXPECT_EQ(invoke("get_accounts_of_every_wallet", R"({"offset": 5, "limit": 10})"), "{}");
    EXPECT_EQ(invoke("get_accounts_of_every_wallet", R"({"limit": -1})"),
              "invalid args `limit` for command `get_accounts_of_every_wallet`: invalid value: integer `-1`, expected u32");
}

TEST_F(AccountStoreTest, GetAccountsFailures) {
    EXPECT_EQ(invoke("get_accounts", "{}"),
              "invalid args `walletId` for command `get_accounts`: command get_accounts missing required key walletId");
    EXPECT_EQ(invoke("get_accounts", R"({"walletId": "wa", "filter": 3})"),
              "invalid args `filter` for command `get_accounts`: invalid type: integer `3`, expected a string");

    // A stored value of another type than the column's is the engine's error, and no list.
    add_account("r1", "wa", "AtaBad", "MintBad", 1, 0);
    exec("UPDATE accounts SET raw_balance = 'many'");
    EXPECT_NE(invoke("get_accounts", R"({"walletId": "wa"})").find("Invalid column type"), std::string::npos);

    session::clear_session();
    EXPECT_EQ(invoke("get_accounts", R"({"walletId": "wa"})"), "This App hasn't been unsealed yet. ??????");
}

TEST_F(AccountStoreTest, FrozenFlagMarksEveryRowOfTheTrimmedAddress) {
    exec("INSERT INTO wallets (id, box_id, public_key, title) VALUES ('wa2', 'box2', ?1, 'A again')", {OWNER_A});
    add_account("r1", "wa", "AtaShared", "Mint", 1, 0);
    add_account("r2", "wa2", "AtaShared", "Mint", 1, 0);
    add_account("r3", "wa", "AtaOther", "Mint", 1, 0);
    exec("UPDATE accounts SET updated_at = 100");

    ASSERT_TRUE(set_account_frozen_flag(*m_db, "\u00a0 AtaShared\t\n", true).ok());
    EXPECT_EQ(count("SELECT COUNT(*) FROM accounts WHERE is_frozen = 1 AND updated_at > 100"), 2);
    EXPECT_EQ(stored("wa", "AtaOther")->is_frozen, 0);

    ASSERT_TRUE(set_account_frozen_flag(*m_db, "AtaShared", false).ok());
    EXPECT_EQ(count("SELECT COUNT(*) FROM accounts WHERE is_frozen = 1"), 0);
    // An address no row has is success.
    EXPECT_TRUE(set_account_frozen_flag(*m_db, "NoSuchAccount", true).ok());
}

constexpr const char* TOKEN_PROGRAM = "TokenkegQfeZyiNwAJbNbGKPFXCWuBvf9Ss623VQ5DA";
constexpr const char* SYNC_MINT = "9v2Dm9w27cKChedBWGXupsKs6LmtewNk2TRJGQwy3ioo";

// The address of the owner's token account number `index`: a key of its own for each.
std::string account_address(std::string_view owner, int index) {
    std::array<uint8_t, 32> bytes{};
    bytes[0] = static_cast<uint8_t>(owner.front());
    bytes[1] = static_cast<uint8_t>(index >> 16);
    bytes[2] = static_cast<uint8_t>(index >> 8);
    bytes[3] = static_cast<uint8_t>(index);
    bytes[31] = 1;
    return solana::Pubkey::from_bytes(bytes).to_base58();
}

// One parsed account of the node's answer to getTokenAccountsByOwner.
json token_account(const std::string& address, const std::string& owner) {
    json info = {{"mint", SYNC_MINT},
                 {"owner", owner},
                 {"state", "initialized"},
                 {"tokenAmount", {{"amount", "5"}, {"decimals", 0}, {"uiAmount", 5.0}}}};
    return {{"pubkey", address},
            {"account",
             {{"owner", TOKEN_PROGRAM},
              {"lamports", 2039280},
              {"data", {{"parsed", {{"info", info}, {"type", "account"}}}, {"program", "spl-token"}}}}}};
}

json rpc_answer(const json& id, const json& accounts) {
    return json{{"jsonrpc", "2.0"}, {"id", id}, {"result", {{"context", {{"slot", 1}}}, {"value", accounts}}}};
}

// A node that answers getTokenAccountsByOwner for each owner with `counts.at(owner)` accounts of
// its own (the same under both token programs, so each account is read twice), passed through
// `change` (by default unchanged). A batch of calls is answered call by call, as by a node.
void serve_token_accounts(testing::LoopbackServer& node, std::map<std::string, int> counts,
                          std::function<void(const std::string& owner, json& accounts)> change = {}) {
    node.answer_by([counts = std::move(counts), change = std::move(change)](const testing::RecordedRequest& request) {
        const auto answer = [&](const json& call) {
            const std::string owner = call["params"][0];
            json accounts = json::array();
            for (int i = 0; i < counts.at(owner); ++i)
                accounts.push_back(token_account(account_address(owner, i), owner));
            if (change)
                change(owner, accounts);
            return rpc_answer(call["id"], accounts);
        };
        const json body = json::parse(request.body);
        json answers = json::array();
        for (const json& call : body.is_array() ? body : json::array({body}))
            answers.push_back(answer(call));
        return testing::ScriptedAnswer::json(200, (body.is_array() ? answers : answers[0]).dump());
    });
}

int count_commit(void* commits) {
    ++*static_cast<int*>(commits);
    return 0;  // let the commit go on
}

// One key in two boxes: each of its wallets lists the key's accounts, so the copy made by a
// recovery or an import is not an empty page beside the first.
TEST_F(AccountStoreTest, EveryWalletOfASharedKeyGetsTheKeysRows) {
    exec("INSERT INTO wallets (id, box_id, public_key, title) VALUES ('wa2', 'box2', ?1, 'A again')", {OWNER_A});
    ASSERT_TRUE(upsert_account_for_owner_pubkey(*m_db, OWNER_A, sample()).ok());
    ASSERT_TRUE(upsert_account_for_owner_pubkey(*m_db, OWNER_A, sample()).ok());
    EXPECT_EQ(count("SELECT COUNT(*) FROM accounts"), 2);
    EXPECT_EQ(listed_addresses(R"({"walletId": "wa"})"), std::vector<std::string>{"AtaAddress1"});
    EXPECT_EQ(listed_addresses(R"({"walletId": "wa2"})"), std::vector<std::string>{"AtaAddress1"});
    EXPECT_EQ(count("SELECT COUNT(*) FROM accounts WHERE wallet_id = 'wb'"), 0);

    // A synchronization of the key writes under both wallets as well.
    testing::LoopbackServer node;
    serve_token_accounts(node, {{OWNER_A, 3}, {OWNER_B, 1}});
    const solana::RpcClient client(session::rpc_client_config(node.origin() + "/devnet"));
    std::ostringstream warnings;
    ASSERT_TRUE(sync_all_accounts(*m_db, client, warnings).ok());
    EXPECT_EQ(warnings.str(), "");
    EXPECT_EQ(listed_addresses(R"({"walletId": "wa2"})"), listed_addresses(R"({"walletId": "wa"})"));
    EXPECT_EQ(count("SELECT COUNT(*) FROM accounts WHERE wallet_id = 'wa2'"), 4);
    EXPECT_EQ(count("SELECT COUNT(*) FROM accounts WHERE wallet_id = 'wb'"), 1);
}

// A wallet's rows are written in transactions of ACCOUNT_ROWS_PER_COMMIT rows, so a wallet with a
// great many accounts never holds the write lock for long. The warning and failure rules stay:
// the first failing row ends the wallet with a warning and keeps the rows before it, and the next
// wallet goes on.
TEST_F(AccountStoreTest, SyncAllAccountsCommitsInChunksOfRows) {
    static_assert(db::ACCOUNT_ROWS_PER_COMMIT == 1000);
    testing::LoopbackServer node;
    serve_token_accounts(node, {{OWNER_A, 1250}, {OWNER_B, 10}});
    const solana::RpcClient client(session::rpc_client_config(node.origin() + "/devnet"));
    int commits = 0;
    sqlite3_commit_hook(m_db->handle(), count_commit, &commits);

    std::ostringstream warnings;
    ASSERT_TRUE(sync_all_accounts(*m_db, client, warnings).ok());
    EXPECT_EQ(warnings.str(), "");
    // Wallet wa: 2,500 upserts (each account under both programs) in three chunks; wb in one.
    EXPECT_EQ(commits, 4);
    EXPECT_EQ(count("SELECT COUNT(*) FROM accounts WHERE wallet_id = 'wa'"), 1250);
    EXPECT_EQ(count("SELECT COUNT(*) FROM accounts WHERE wallet_id = 'wb'"), 10);

    // A row the engine refuses for wallet wa only, in its second chunk: the rows before it stay
    // (1,000 of the first chunk and 200 of the second), wb is written in full.
    exec("DELETE FROM accounts");
    exec("CREATE TEMP TRIGGER refuse_one BEFORE INSERT ON accounts WHEN NEW.wallet_id = 'wa' AND "
         "NEW.ata_address = '" + account_address(OWNER_A, 1200) + "' BEGIN SELECT RAISE(ABORT, 'refused'); END");
    commits = 0;
    ASSERT_TRUE(sync_all_accounts(*m_db, client, warnings).ok());
    sqlite3_commit_hook(m_db->handle(), nullptr, nullptr);
    EXPECT_EQ(warnings.str(), "warning: sync_wallet_accounts_to_db(wallet " + std::string(OWNER_A) +
                                  ") failed: SQLite failure: `refused`\n");
    EXPECT_EQ(commits, 3);
    EXPECT_EQ(count("SELECT COUNT(*) FROM accounts WHERE wallet_id = 'wa'"), 1200);
    EXPECT_EQ(count("SELECT COUNT(*) FROM accounts WHERE wallet_id = 'wb'"), 10);
}

// One account the node should not have sent fails its wallet's reading: a warning line and no
// row of that wallet written or changed; the other wallets go on.
TEST_F(AccountStoreTest, SyncWritesNothingOfAWalletWithAnAccountThatIsNoKeyOrNotItsOwn) {
    testing::LoopbackServer node;
    const solana::RpcClient client(session::rpc_client_config(node.origin() + "/devnet"));
    add_account("kept", "wa", account_address(OWNER_A, 0), SYNC_MINT, 77, 0);
    const std::string long_address(4096, '1');
    struct Case {
        std::string what;
        std::function<void(json&)> change;
        std::string error;
    };
    const Case cases[] = {
        {"a long address", [&](json& account) { account["pubkey"] = long_address; },
         "token account address: invalid pubkey (4096 characters): String is the wrong size"},
        {"a link for a mint",
         [](json& account) { account["account"]["data"]["parsed"]["info"]["mint"] = "javascript:alert(1)"; },
         "token account mint: invalid pubkey `javascript:alert(1)`: Invalid Base58 string"},
        {"an account of the other wallet",
         [](json& account) { account["account"]["data"]["parsed"]["info"]["owner"] = OWNER_B; },
         "token account `" + account_address(OWNER_A, 3) + "`: owner `" + OWNER_B + "` is not the wallet"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        serve_token_accounts(node, {{OWNER_A, 5}, {OWNER_B, 2}}, [&](const std::string& owner, json& accounts) {
            if (owner == OWNER_A)
                c.change(accounts[3]);
        });
        std::ostringstream warnings;
        ASSERT_TRUE(sync_all_accounts(*m_db, client, warnings).ok());
        EXPECT_EQ(warnings.str(), "warning: sync_wallet_accounts_to_db(wallet " + std::string(OWNER_A) +
                                      ") failed: Internal error: " + c.error + "\n");
        EXPECT_EQ(count("SELECT COUNT(*) FROM accounts WHERE wallet_id = 'wa'"), 1);
        EXPECT_EQ(stored("wa", account_address(OWNER_A, 0))->raw_balance, 77);
        EXPECT_EQ(count("SELECT COUNT(*) FROM accounts WHERE wallet_id = 'wb'"), 2);
    }
}

// A node that does not answer: the wallets of the batch that timed out fail with the time-out,
// the wallets after it are not asked (no request is sent for them, neither a batch nor a wallet
// on its own), and every one of them counts as failed.
TEST_F(AccountStoreTest, SyncAllAccountsAsksNothingMoreAfterATimeOut) {
    // With wa and wb, one batch and two wallets more.
    for (size_t i = 0; i < WALLETS_PER_ACCOUNT_BATCH; ++i)
        exec("INSERT INTO wallets (id, box_id, public_key, title) VALUES (?1, 'box1', ?2, ?1)",
             {"w" + std::to_string(i), account_address("w", static_cast<int>(i))});
    testing::LoopbackServer node;
    node.answer_with(testing::ScriptedAnswer::with(testing::ScriptedAnswer::Behaviour::Hold));
    solana::ClientConfig config = session::rpc_client_config(node.origin() + "/devnet");
    config.timeout = std::chrono::milliseconds(300);
    const solana::RpcClient client(config);

    std::ostringstream warnings;
    const SyncSummary summary = sync_all_accounts(*m_db, client, warnings).value();
    EXPECT_EQ(node.requests().size(), 1u);
    EXPECT_EQ(summary.wallets, WALLETS_PER_ACCOUNT_BATCH + 2);
    EXPECT_EQ(summary.failed, WALLETS_PER_ACCOUNT_BATCH + 2);
    const std::string timed_out = "Internal error: get_token_accounts_by_owner: error sending request: ";
    EXPECT_EQ(summary.first_failure.rfind(timed_out, 0), 0u) << summary.first_failure;
    std::istringstream lines(warnings.str());
    size_t line_count = 0;
    for (std::string line; std::getline(lines, line); ++line_count) {
        SCOPED_TRACE(line);
        if (line_count < WALLETS_PER_ACCOUNT_BATCH)
            EXPECT_NE(line.find(") failed: " + timed_out), std::string::npos);
        else
            EXPECT_TRUE(line.ends_with(") failed: Internal error: get_token_accounts_by_owner: " +
                                       std::string(solana::NOT_ASKED_AFTER_TIMEOUT_TEXT)));
    }
    EXPECT_EQ(line_count, WALLETS_PER_ACCOUNT_BATCH + 2);
    EXPECT_EQ(count("SELECT COUNT(*) FROM accounts"), 0);
}

}  // namespace
}  // namespace pelmor::account
