/*
 * Checks the schema that the migrations build by running them on in-memory databases and reading
 * the result back from SQLite's own catalog. Small helpers turn the version, a table's columns and
 * the whole schema into plain values that can be compared directly. The tests bring a database to
 * a chosen state, with a prefix of the migration table or with SQL of their own, then run the
 * migrations and look at version, schema, rows or error text. The expected version is written out
 * as a literal, so adding a migration means updating it here.
 */
#include "schema/migrations.h"

#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace pelmor::schema {
namespace {

using sqlite::Connection;
using sqlite::Row;

// Each call opens a separate database that starts at version 0 and vanishes with its connection,
// so tests and loop passes share no state.
std::unique_ptr<Connection> memory() { return Connection::open_in_memory().value(); }

int64_t user_version(Connection& db) {
    return db.query_one("PRAGMA user_version", {}, [](const Row& row) { return row.int64(0); }).value();
}

// The table name is joined into the SQL because SQLite cannot bind an identifier as a parameter;
// pass only names written in the tests.
int64_t count(Connection& db, const std::string& table) {
    return db.query_one("SELECT COUNT(*) FROM " + table, {}, [](const Row& row) { return row.int64(0); }).value();
}

// Every column of a table as "name TYPE [NOT NULL] [DEFAULT x] [PK n]".
std::vector<std::string> columns(Connection& db, const std::string& table) {
    return db
        .query_all("SELECT name, type, \"notnull\", dflt_value, pk FROM pragma_table_info(?1)", {table},
                   [](const Row& row) -> Result<std::string, DbError> {
                       // TRY leaves the lambda early with the row's error, so the lambda has to
                       // spell out its Result return type.
                       std::string text = TRY(row.text(0)) + " " + TRY(row.text(1));
                       if (TRY(row.int64(2)) != 0)
                           text += " NOT NULL";
                       // A column without a default has NULL here. A default appears as SQL text,
                       // quotes included: key_scheme gives "key_scheme TEXT NOT NULL DEFAULT
                       // 'solana_ed25519'".
                       if (auto value = TRY(row.optional_text(3)))
                           text += " DEFAULT " + *value;
                       // pk is the column's position within the primary key, counted from 1, and 0
                       // outside it. In transactions, tx_id gives "PK 1" and watched_address "PK
                       // 2".
                       if (int64_t pk = TRY(row.int64(4)))
                           text += " PK " + std::to_string(pk);
                       return text;
                   })
        .value();
}

// The whole schema as text: what must not change when nothing is to be done.
std::string schema_text(Connection& db) {
    // Automatic indexes have a NULL sql, and joining NULL with || would turn the whole line into
    // NULL, hence the IFNULL. Sorting by name makes two snapshots comparable.
    auto rows = db.query_all("SELECT type || ' ' || name || ' ' || IFNULL(sql, '') FROM sqlite_master ORDER BY name",
                             {}, [](const Row& row) { return row.text(0); })
                    .value();
    std::string text;
    for (const auto& row : rows)
        text += row + "\n";
    // The version is stored outside sqlite_master, so it is appended; otherwise a changed version
    // alone would go unnoticed.
    return text + "version " + std::to_string(user_version(db));
}

TEST(Migrations, NewFileReachesTheCurrentSchema) {
    auto db = memory();
    ASSERT_TRUE(run_migrations(*db));
    EXPECT_EQ(user_version(*db), 6);
    EXPECT_EQ(current_version(), 6);

    // Column order counts in this comparison. ALTER TABLE appends, so columns from later
    // migrations, such as key_scheme or raw_balance_text, stand at the end of their tables.
    const std::map<std::string, std::vector<std::string>> expected = {
        {"boxes", {"id TEXT PK 1", "title TEXT NOT NULL", "description TEXT"}},
        {"wallet_box_vault", {"id TEXT PK 1", "box_id TEXT NOT NULL", "seed_phrase TEXT NOT NULL"}},
        {"wallets",
         {"id TEXT PK 1", "box_id TEXT NOT NULL", "public_key TEXT NOT NULL", "title TEXT NOT NULL", "description TEXT",
          "key_scheme TEXT NOT NULL DEFAULT 'solana_ed25519'"}},
        {"wallet_vault",
         {"id TEXT PK 1", "wallet_id TEXT NOT NULL", "derivation_path TEXT NOT NULL", "secret_key TEXT NOT NULL"}},
        {"wallet_balances",
         {"id TEXT PK 1", "wallet_id TEXT NOT NULL", "asset TEXT NOT NULL", "raw_balance INTEGER NOT NULL",
          "decimals INTEGER NOT NULL", "updated_at INTEGER DEFAULT strftime('%s','now')", "raw_balance_text TEXT"}},
        {"tokens",
         {"id TEXT PK 1", "mint TEXT NOT NULL", "owner TEXT NOT NULL", "address TEXT NOT NULL",
          "token_symbol TEXT NOT NULL", "decimals INTEGER NOT NULL"}},
        {"transactions",
         {"tx_id TEXT PK 1", "watched_address TEXT PK 2", "mint TEXT", "symbol TEXT", "network TEXT", "direction TEXT",
          "status TEXT", "amount INTEGER", "network_fee INTEGER", "provider_fee INTEGER", "native_fee_symbol TEXT",
          "token_decimals INTEGER", "from_address TEXT", "to_address TEXT", "timestamp INTEGER",
          "created_at INTEGER DEFAULT strftime('%s','now')", "slot INTEGER", "confirmations INTEGER",
          "block_height INTEGER", "internal INTEGER DEFAULT 0", "raw_data TEXT", "note TEXT", "cluster TEXT",
          "amount_text TEXT", "network_fee_text TEXT", "provider_fee_text TEXT"}},
        {"config", {"key TEXT PK 1", "value TEXT NOT NULL"}},
        {"mints", {"id TEXT PK 1", "symbol TEXT NOT NULL", "address TEXT NOT NULL", "decimals INTEGER NOT NULL"}},
        {"accounts",
         {"id TEXT PK 1", "wallet_id TEXT NOT NULL", "ata_address TEXT NOT NULL", "mint_address TEXT NOT NULL",
          "program TEXT NOT NULL", "raw_balance INTEGER NOT NULL", "decimals INTEGER NOT NULL",
          "is_frozen INTEGER NOT NULL DEFAULT 0", "origin TEXT NOT NULL DEFAULT 'external'",
          "created_at INTEGER DEFAULT strftime('%s','now')", "updated_at INTEGER DEFAULT strftime('%s','now')",
          "last_seen_slot INTEGER", "sort_symbol TEXT"}},
        {"pending_transfers",
         {"tx_id TEXT PK 1", "from_address TEXT NOT NULL", "to_address TEXT NOT NULL", "mint TEXT NOT NULL",
          "symbol TEXT NOT NULL", "amount INTEGER NOT NULL", "token_decimals INTEGER NOT NULL",
          "provider_fee INTEGER NOT NULL", "note TEXT", "cluster TEXT NOT NULL", "timestamp INTEGER NOT NULL",
          "last_valid_block_height INTEGER NOT NULL", "created_at INTEGER DEFAULT strftime('%s','now')"}},
        {"pending_sends",
         {"tx_id TEXT PK 1", "kind TEXT NOT NULL", "signer TEXT NOT NULL", "subject TEXT NOT NULL",
          "details TEXT NOT NULL", "cluster TEXT NOT NULL", "timestamp INTEGER NOT NULL",
          "last_valid_block_height INTEGER NOT NULL", "created_at INTEGER DEFAULT strftime('%s','now')"}},
    };
    // Ordering by rowid lists the tables in the order of their creation.
    auto tables = db->query_all("SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY rowid", {},
                                [](const Row& row) { return row.text(0); })
                      .value();
    // Comparing the full list also catches an extra table, which the loop below would miss because
    // it visits only the names in `expected`.
    EXPECT_EQ(tables, (std::vector<std::string>{"boxes", "wallet_box_vault", "wallets", "wallet_vault",
                                                "wallet_balances", "tokens", "transactions", "config", "mints",
                                                "accounts", "pending_transfers", "pending_sends"}));
    for (const auto& [table, expected_columns] : expected) {
        SCOPED_TRACE(table);
        EXPECT_EQ(columns(*db, table), expected_columns);
    }

    // The named indexes, with their columns; the unique constraints add automatic ones besides.
    auto indexes = db->query_all(
                         "SELECT m.name || ' ' || m.tbl_name || '(' || "
                         "(SELECT group_concat(name || CASE WHEN \"desc\" THEN ' DESC' ELSE '' END, ',') "
                         "FROM pragma_index_xinfo(m.name) WHERE key = 1) || ')' || "
                         "CASE WHEN (SELECT \"unique\" FROM pragma_index_list(m.tbl_name) WHERE name = m.name) "
                         "THEN ' UNIQUE' ELSE '' END "
                         "FROM sqlite_master m WHERE m.type = 'index' AND m.sql IS NOT NULL ORDER BY m.rowid",
                         {}, [](const Row& row) { return row.text(0); })
                       .value();
    // An entry reads as name, table, key columns and an optional UNIQUE. The filter on sql drops
    // the automatic indexes, and key = 1 drops the rowid column that SQLite appends to an index.
    // Uniqueness of box and title in wallets is therefore not listed here, while that of box and
    // public key has a named index and is.
    EXPECT_EQ(indexes, (std::vector<std::string>{
                           "ux_wallets_box_public_key wallets(box_id,public_key) UNIQUE",
                           "ix_wallet_balances_wallet_id wallet_balances(wallet_id)",
                           "ix_transactions_watched_timestamp transactions(watched_address,timestamp DESC)",
                           "ix_transactions_watched_status_timestamp transactions(watched_address,status,timestamp DESC)",
                           "ix_mints_symbol mints(symbol)",
                           "ix_accounts_wallet_id accounts(wallet_id)",
                           "ix_accounts_mint_address accounts(mint_address)",
                           "ix_accounts_ata_address accounts(ata_address)",
                           "ix_accounts_wallet_sort_symbol accounts(wallet_id,sort_symbol,ata_address)",
                           "ix_transactions_timestamp transactions(timestamp DESC)",
                           "ix_pending_sends_signer pending_sends(signer,kind,subject)",
                       }));
    // An entry pairs a trigger with the table whose changes fire it; the trigger bodies are not
    // part of the text.
    auto triggers = db->query_all("SELECT name || ' ' || tbl_name FROM sqlite_master WHERE type = 'trigger' ORDER BY rowid",
                                  {}, [](const Row& row) { return row.text(0); })
                        .value();
    EXPECT_EQ(triggers, (std::vector<std::string>{
                            "tr_accounts_sort_symbol_insert accounts",
                            "tr_accounts_sort_symbol_mint accounts",
                            "tr_mints_sort_symbol_insert mints",
                            "tr_mints_sort_symbol_update mints",
                            "tr_mints_sort_symbol_delete mints",
                        }));

    auto foreign_keys =
        db->query_all("SELECT m.name || '.' || f.\"from\" || ' -> ' || f.\"table\" || '.' || f.\"to\" || ' ' || f.on_delete "
                      "FROM sqlite_master m JOIN pragma_foreign_key_list(m.name) f WHERE m.type = 'table' "
                      "ORDER BY m.rowid",
                      {}, [](const Row& row) { return row.text(0); })
            .value();
    // The links form two levels: a box owns its wallets and its vault row, and a wallet owns its
    // vault, balances and accounts. The transactions table is absent because its rows refer to no
    // wallet.
    EXPECT_EQ(foreign_keys, (std::vector<std::string>{
                                "wallet_box_vault.box_id -> boxes.id CASCADE",
                                "wallets.box_id -> boxes.id CASCADE",
                                "wallet_vault.wallet_id -> wallets.id CASCADE",
                                "wallet_balances.wallet_id -> wallets.id CASCADE",
                                "accounts.wallet_id -> wallets.id CASCADE",
                            }));
}

// The first run creates the schema; the two further runs must find nothing to do, so the text
// taken after the first still matches.
TEST(Migrations, CurrentFileIsLeftAsItIs) {
    auto db = memory();
    ASSERT_TRUE(run_migrations(*db));
    std::string before = schema_text(*db);
    ASSERT_TRUE(run_migrations(*db));
    ASSERT_TRUE(run_migrations(*db));
    EXPECT_EQ(schema_text(*db), before);
}

// Files written by earlier releases are upgraded in place and keep their rows.
TEST(Migrations, OlderFilesAreUpgradedInPlace) {
    // These are the versions that still lack at least one migration; 6 would leave nothing to
    // upgrade.
    for (size_t version : {1u, 2u, 3u, 4u, 5u}) {
        SCOPED_TRACE(version);
        auto db = memory();
        // A prefix of the table builds the file as it stood at that version: first(2) runs
        // migrations 1 and 2 and stops at version 2. The prefix must not be longer than the table.
        ASSERT_TRUE(run_migrations(*db, migrations().first(version)));
        ASSERT_EQ(user_version(*db), static_cast<int64_t>(version));
        // The same SQL has to run at all five versions, so wallets and accounts name their
        // columns, as these tables gain columns later. Parents come first because foreign keys are
        // already switched on by the run above.
        ASSERT_TRUE(db->execute_batch("INSERT INTO boxes VALUES ('b', 'Box', '');"
                                      "INSERT INTO wallets (id, box_id, public_key, title, description) "
                                      "VALUES ('w', 'b', 'pk', 'Wallet', '');"
                                      "INSERT INTO mints VALUES ('m', 'BeTa', 'MintListed', 6);"
                                      "INSERT INTO accounts (id, wallet_id, ata_address, mint_address, program, "
                                      "raw_balance, decimals) VALUES ('a1', 'w', 'Ata1', 'MintListed', 'classic', 0, 6),"
                                      " ('a2', 'w', 'Ata2', 'MintUnlisted', 'classic', 0, 6);"));
        // The upgrade must give both accounts a sort key, whichever version wrote them. The mint
        // of a1 is listed as BeTa, which becomes beta; the mint of a2 has no row in mints, so its
        // address in lower case, mintunlisted, takes its place.
        ASSERT_TRUE(run_migrations(*db));
        EXPECT_EQ(user_version(*db), 6);
        // The accounts written before the listing's order was kept get it from the mint list.
        EXPECT_EQ(db->query_one("SELECT group_concat(sort_symbol, ',') FROM (SELECT sort_symbol FROM accounts ORDER BY id)",
                                {}, [](const Row& row) { return row.text(0); })
                      .value(),
                  "beta,mintunlisted");
        // A missing table would make the query itself fail, so a count of 0 shows that the table
        // exists and that the upgrade put nothing in it.
        EXPECT_EQ(count(*db, "pending_transfers"), 0);
        EXPECT_EQ(count(*db, "pending_sends"), 0);
        // The wallet was inserted without a key_scheme. At version 1 the column did not exist yet,
        // so the value comes from the default that the added column gives to existing rows.
        EXPECT_EQ(db->query_one("SELECT key_scheme FROM wallets WHERE id = 'w'", {},
                                [](const Row& row) { return row.text(0); })
                      .value(),
                  "solana_ed25519");
        EXPECT_EQ(columns(*db, "transactions").back(), "provider_fee_text TEXT");
    }
}

TEST(Migrations, NewerFileIsRefusedUnchanged) {
    // 7 is the first version past the supported 6, the edge of the check; 17 is well beyond it.
    for (int64_t version : {7, 17}) {
        SCOPED_TRACE(version);
        auto db = memory();
        // Only the number is set and no table is created, so the snapshot below is just the
        // version line. Creating a table or lowering the version would both show up as a
        // difference.
        ASSERT_TRUE(db->execute_batch("PRAGMA user_version = " + std::to_string(version)));
        std::string before = schema_text(*db);
        auto status = run_migrations(*db);
        ASSERT_FALSE(status.ok());
        EXPECT_EQ(status.error().display(), "SQLite failure: `database schema version " + std::to_string(version) +
                                                " is newer than app supports (6)`");
        EXPECT_EQ(schema_text(*db), before);
    }
}

// A migration that fails takes effect neither in part nor in the version; the ones before it
// stay committed.
TEST(Migrations, FailingMigrationLeavesThePreviousVersion) {
    auto db = memory();
    // Stops at version 2, so the next full run begins with migration 3.
    ASSERT_TRUE(run_migrations(*db, migrations().first(2)));
    // The third statement of migration 3 will find its column already there.
    ASSERT_TRUE(db->execute_batch("ALTER TABLE transactions ADD COLUMN network_fee_text TEXT"));
    // Migration 3 gets through two statements before the third fails, so there is finished work
    // that the rollback has to undo.
    auto status = run_migrations(*db);
    ASSERT_FALSE(status.ok());
    EXPECT_EQ(status.error().display(), "SQLite failure: `duplicate column name: network_fee_text`");
    EXPECT_EQ(user_version(*db), 2);
    // A complete run ends this table with raw_balance_text; updated_at in last place shows that
    // this column is not there.
    EXPECT_EQ(columns(*db, "wallet_balances").back(), "updated_at INTEGER DEFAULT strftime('%s','now')");
    // The column added by hand stays, since it was committed before the run. Anything migration 3
    // had added to this table and kept would stand after it.
    EXPECT_EQ(columns(*db, "transactions").back(), "network_fee_text TEXT");
    // The connection is still usable: nothing of the failed batch is left open.
    EXPECT_TRUE(db->execute("INSERT INTO config VALUES ('k', 'v')").ok());
}

// With -5 read as 0, migration 1 runs again over the existing tables and commits version 1.
// Migration 2 then tries to add key_scheme, which the first full run already added, and is rolled
// back. The file thus ends at 1, neither at -5 nor at 6.
TEST(Migrations, NegativeVersionCountsAsZero) {
    auto db = memory();
    ASSERT_TRUE(run_migrations(*db));
    ASSERT_TRUE(db->execute_batch("PRAGMA user_version = -5"));
    auto status = run_migrations(*db);
    ASSERT_FALSE(status.ok());
    EXPECT_EQ(status.error().display(), "SQLite failure: `duplicate column name: key_scheme`");
    EXPECT_EQ(user_version(*db), 1);  // migration 1 kept the tables and committed
}

TEST(Migrations, DeletingABoxCascadesThroughItsWallets) {
    auto db = memory();
    ASSERT_TRUE(run_migrations(*db));
    // Two parallel families of rows are stored, so that the survivors show the deletion stayed
    // within b1. Both wallets may use 'pk' because a public key is unique only within its box.
    ASSERT_TRUE(db->execute_batch(
        "INSERT INTO boxes VALUES ('b1', 'One', ''), ('b2', 'Two', '');"
        "INSERT INTO wallet_box_vault VALUES ('v1', 'b1', 'phrase'), ('v2', 'b2', 'phrase');"
        "INSERT INTO wallets (id, box_id, public_key, title, description) VALUES ('w1', 'b1', 'pk', 'W', ''),"
        " ('w2', 'b2', 'pk', 'W', '');"
        "INSERT INTO wallet_vault VALUES ('k1', 'w1', 'imported', 's'), ('k2', 'w2', 'imported', 's');"
        "INSERT INTO wallet_balances (id, wallet_id, asset, raw_balance, decimals) VALUES ('w1:SOL', 'w1', 'SOL', 1, 9),"
        " ('w2:SOL', 'w2', 'SOL', 1, 9);"
        "INSERT INTO accounts (id, wallet_id, ata_address, mint_address, program, raw_balance, decimals)"
        " VALUES ('a1', 'w1', 'ata', 'mint', 'classic', 0, 6), ('a2', 'w2', 'ata', 'mint', 'classic', 0, 6);"
        "INSERT INTO transactions (tx_id, watched_address) VALUES ('sig', 'pk');"));
    // SQLite counts only the rows a statement deletes directly, so the answer is 1 although the
    // cascade removes rows from five more tables.
    EXPECT_EQ(db->execute("DELETE FROM boxes WHERE id = ?1", {"b1"}).value(), 1);
    // Each of these tables held two rows, one per box. Balances, accounts and wallet_vault are
    // reached only through the deleted wallet, so they prove the second level of the cascade.
    for (std::string table : {"boxes", "wallet_box_vault", "wallets", "wallet_vault", "wallet_balances", "accounts"}) {
        SCOPED_TRACE(table);
        EXPECT_EQ(count(*db, table), 1);
    }
    // A transaction carries its address as plain text without a foreign key, so history outlives
    // the wallet.
    EXPECT_EQ(count(*db, "transactions"), 1);
}

TEST(Migrations, UniqueConstraintsAnswerTheEngineMessage) {
    auto db = memory();
    ASSERT_TRUE(run_migrations(*db));
    // One row per table gives the cases below something to collide with.
    ASSERT_TRUE(db->execute_batch(
        "INSERT INTO boxes VALUES ('b1', 'One', '');"
        "INSERT INTO wallet_box_vault VALUES ('v1', 'b1', 'phrase');"
        "INSERT INTO wallets (id, box_id, public_key, title, description) VALUES ('w1', 'b1', 'pk', 'W', '');"
        "INSERT INTO wallet_vault VALUES ('k1', 'w1', 'imported', 's');"
        "INSERT INTO wallet_balances (id, wallet_id, asset, raw_balance, decimals) VALUES ('w1:SOL', 'w1', 'SOL', 1, 9);"
        "INSERT INTO accounts (id, wallet_id, ata_address, mint_address, program, raw_balance, decimals)"
        " VALUES ('a1', 'w1', 'ata', 'mint', 'classic', 0, 6);"
        "INSERT INTO mints VALUES ('m1', 'AAA', 'addr', 6);"));
    struct Case {
        std::string sql;
        std::string message;
    };
    // Each statement uses a new id and breaks a single rule, so the message can come from one
    // constraint only. For wallets, 'pk2' with title 'W' hits the title rule, and 'pk' with 'W2'
    // the key rule. The last case repeats both values under 'nobox', where uniqueness per box does
    // not apply, which leaves the foreign key; SQLite names no column for that one.
    const Case cases[] = {
        {"INSERT INTO boxes VALUES ('b2', 'One', '')", "UNIQUE constraint failed: boxes.title"},
        {"INSERT INTO wallet_box_vault VALUES ('v2', 'b1', 'p')", "UNIQUE constraint failed: wallet_box_vault.box_id"},
        {"INSERT INTO wallets (id, box_id, public_key, title, description) VALUES ('w2', 'b1', 'pk2', 'W', '')",
         "UNIQUE constraint failed: wallets.box_id, wallets.title"},
        {"INSERT INTO wallets (id, box_id, public_key, title, description) VALUES ('w2', 'b1', 'pk', 'W2', '')",
         "UNIQUE constraint failed: wallets.box_id, wallets.public_key"},
        {"INSERT INTO wallet_vault VALUES ('k2', 'w1', 'imported', 's')", "UNIQUE constraint failed: wallet_vault.wallet_id"},
        {"INSERT INTO wallet_balances (id, wallet_id, asset, raw_balance, decimals) VALUES ('x', 'w1', 'SOL', 1, 9)",
         "UNIQUE constraint failed: wallet_balances.wallet_id, wallet_balances.asset"},
        {"INSERT INTO accounts (id, wallet_id, ata_address, mint_address, program, raw_balance, decimals)"
         " VALUES ('a2', 'w1', 'ata', 'mint2', 'classic', 0, 6)",
         "UNIQUE constraint failed: accounts.wallet_id, accounts.ata_address"},
        {"INSERT INTO mints VALUES ('m2', 'BBB', 'addr', 6)", "UNIQUE constraint failed: mints.address"},
        {"INSERT INTO wallets (id, box_id, public_key, title, description) VALUES ('w3', 'nobox', 'pk', 'W', '')",
         "FOREIGN KEY constraint failed"},
    };
    // A failing statement undoes its own changes, so the later cases still meet the same seeded
    // rows and their order does not matter.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sql);
        auto result = db->execute(c.sql);
        ASSERT_FALSE(result.ok());
        EXPECT_EQ(result.error().display(), "SQLite failure: `" + c.message + "`");
    }
}

}  // namespace
}  // namespace pelmor::schema
