#include "schema/migrations.h"

#include <algorithm>
#include <array>
#include <string>

namespace pelmor::schema {
namespace {

// Version 0 to 1: every table and index. "IF NOT EXISTS" keeps an object that is already there.
constexpr std::string_view MIGRATION_1 = R"sql(CREATE TABLE IF NOT EXISTS boxes (
    id TEXT PRIMARY KEY,
    title TEXT NOT NULL,
    description TEXT,
    CONSTRAINT uq_boxes_title UNIQUE (title)
);
CREATE TABLE IF NOT EXISTS wallet_box_vault (
    id TEXT PRIMARY KEY,
    box_id TEXT NOT NULL,
    seed_phrase TEXT NOT NULL,
    CONSTRAINT uq_wallet_box_vault_box_id UNIQUE (box_id),
    CONSTRAINT fk_wallet_box_vault_box_id FOREIGN KEY (box_id) REFERENCES boxes(id) ON DELETE CASCADE
);
CREATE TABLE IF NOT EXISTS wallets (
    id TEXT PRIMARY KEY,
    box_id TEXT NOT NULL,
    public_key TEXT NOT NULL,
    title TEXT NOT NULL,
    description TEXT,
    CONSTRAINT uq_wallets_box_title UNIQUE (box_id, title),
    CONSTRAINT fk_wallets_box_id FOREIGN KEY (box_id) REFERENCES boxes(id) ON DELETE CASCADE
);
CREATE UNIQUE INDEX IF NOT EXISTS ux_wallets_box_public_key ON wallets(box_id, public_key);
CREATE TABLE IF NOT EXISTS wallet_vault (
    id TEXT PRIMARY KEY,
    wallet_id TEXT NOT NULL,
    derivation_path TEXT NOT NULL,
    secret_key TEXT NOT NULL,
    CONSTRAINT uq_wallet_vault_wallet_id UNIQUE (wallet_id),
    CONSTRAINT fk_wallet_vault_wallet_id FOREIGN KEY (wallet_id) REFERENCES wallets(id) ON DELETE CASCADE
);
CREATE TABLE IF NOT EXISTS wallet_balances (
    id TEXT PRIMARY KEY,
    wallet_id TEXT NOT NULL,
    asset TEXT NOT NULL,
    raw_balance INTEGER NOT NULL,
    decimals INTEGER NOT NULL,
    updated_at INTEGER DEFAULT (strftime('%s','now')),
    CONSTRAINT fk_wallet_balances_wallet_id FOREIGN KEY (wallet_id) REFERENCES wallets(id) ON DELETE CASCADE,
    CONSTRAINT uq_wallet_balances_wallet_asset UNIQUE (wallet_id, asset)
);
CREATE INDEX IF NOT EXISTS ix_wallet_balances_wallet_id ON wallet_balances(wallet_id);
CREATE TABLE IF NOT EXISTS tokens (
    id TEXT PRIMARY KEY,
    mint TEXT NOT NULL,
    owner TEXT NOT NULL,
    address TEXT NOT NULL,
    token_symbol TEXT NOT NULL,
    decimals INTEGER NOT NULL
);
CREATE TABLE IF NOT EXISTS transactions (
    tx_id TEXT,
    watched_address TEXT,
    mint TEXT,
    symbol TEXT,
    network TEXT,
    direction TEXT,
    status TEXT,
    amount INTEGER,
    network_fee INTEGER,
    provider_fee INTEGER,
    native_fee_symbol TEXT,
    token_decimals INTEGER,
    from_address TEXT,
    to_address TEXT,
    timestamp INTEGER,
    created_at INTEGER DEFAULT (strftime('%s','now')),
    slot INTEGER,
    confirmations INTEGER,
    block_height INTEGER,
    internal INTEGER DEFAULT 0,
    raw_data TEXT,
    note TEXT,
    cluster TEXT,
    PRIMARY KEY (tx_id, watched_address)
);
CREATE INDEX IF NOT EXISTS ix_transactions_watched_timestamp ON transactions(watched_address, timestamp DESC);
CREATE INDEX IF NOT EXISTS ix_transactions_watched_status_timestamp ON transactions(watched_address, status, timestamp DESC);
CREATE TABLE IF NOT EXISTS config (
    key TEXT PRIMARY KEY,
    value TEXT NOT NULL
);
CREATE TABLE IF NOT EXISTS mints (
    id TEXT PRIMARY KEY,
    symbol TEXT NOT NULL,
    address TEXT NOT NULL,
    decimals INTEGER NOT NULL,
    CONSTRAINT uq_mints_address UNIQUE (address)
);
CREATE INDEX IF NOT EXISTS ix_mints_symbol ON mints(symbol);
CREATE TABLE IF NOT EXISTS accounts (
    id TEXT PRIMARY KEY,
    wallet_id TEXT NOT NULL,
    ata_address TEXT NOT NULL,
    mint_address TEXT NOT NULL,
    program TEXT NOT NULL,
    raw_balance INTEGER NOT NULL,
    decimals INTEGER NOT NULL,
    is_frozen INTEGER NOT NULL DEFAULT 0,
    origin TEXT NOT NULL DEFAULT 'external',
    created_at INTEGER DEFAULT (strftime('%s','now')),
    updated_at INTEGER DEFAULT (strftime('%s','now')),
    last_seen_slot INTEGER,
    CONSTRAINT fk_accounts_wallet_id FOREIGN KEY (wallet_id) REFERENCES wallets(id) ON DELETE CASCADE,
    CONSTRAINT uq_accounts_wallet_ata UNIQUE (wallet_id, ata_address)
);
CREATE INDEX IF NOT EXISTS ix_accounts_wallet_id ON accounts(wallet_id);
CREATE INDEX IF NOT EXISTS ix_accounts_mint_address ON accounts(mint_address);
CREATE INDEX IF NOT EXISTS ix_accounts_ata_address ON accounts(ata_address);)sql";

// Version 1 to 2: the key scheme of a wallet; wallets of older files read as Solana wallets.
constexpr std::string_view MIGRATION_2 =
    R"sql(ALTER TABLE wallets ADD COLUMN key_scheme TEXT NOT NULL DEFAULT 'solana_ed25519';)sql";

// Version 2 to 3: text forms of amounts, kept for the file format.
constexpr std::string_view MIGRATION_3 = R"sql(ALTER TABLE wallet_balances ADD COLUMN raw_balance_text TEXT;
ALTER TABLE transactions ADD COLUMN amount_text TEXT;
ALTER TABLE transactions ADD COLUMN network_fee_text TEXT;
ALTER TABLE transactions ADD COLUMN provider_fee_text TEXT;)sql";

// Version 3 to 4: transfers sent whose outcome is not known yet, each with its log row to be and
// the last block height at which it can land, until the chain says it was finalized or expired.
constexpr std::string_view MIGRATION_4 = R"sql(CREATE TABLE IF NOT EXISTS pending_transfers (
    tx_id TEXT PRIMARY KEY,
    from_address TEXT NOT NULL,
    to_address TEXT NOT NULL,
    mint TEXT NOT NULL,
    symbol TEXT NOT NULL,
    amount INTEGER NOT NULL,
    token_decimals INTEGER NOT NULL,
    provider_fee INTEGER NOT NULL,
    note TEXT,
    cluster TEXT NOT NULL,
    timestamp INTEGER NOT NULL,
    last_valid_block_height INTEGER NOT NULL,
    created_at INTEGER DEFAULT (strftime('%s','now'))
);)sql";

// Version 4 to 5: indexes for the pages' reads of the long lists, so that a window of them costs
// the same at any length of the list. A wallet's token accounts are listed by the lower-cased
// symbol of their mint in the mint list (the mint address when it is not listed), then by
// address: an index cannot reach into the mint list, so each row keeps that lower-cased text in
// `sort_symbol`, written by the triggers on every change of the row's mint or of the mint list,
// with the engine's own LOWER that the listing's order was defined with. The log's newest rows
// come first, rows of one time in the table's order: an index on the time, newest first (its
// rows of one time are in rowid order).
constexpr std::string_view MIGRATION_5 = R"sql(ALTER TABLE accounts ADD COLUMN sort_symbol TEXT;
UPDATE accounts SET sort_symbol = LOWER(COALESCE(
    (SELECT m.symbol FROM mints m WHERE m.address = accounts.mint_address), accounts.mint_address));
CREATE INDEX IF NOT EXISTS ix_accounts_wallet_sort_symbol ON accounts(wallet_id, sort_symbol, ata_address);
CREATE TRIGGER IF NOT EXISTS tr_accounts_sort_symbol_insert AFTER INSERT ON accounts BEGIN
    UPDATE accounts SET sort_symbol = LOWER(COALESCE(
        (SELECT m.symbol FROM mints m WHERE m.address = NEW.mint_address), NEW.mint_address))
    WHERE rowid = NEW.rowid;
END;
CREATE TRIGGER IF NOT EXISTS tr_accounts_sort_symbol_mint AFTER UPDATE OF mint_address ON accounts
WHEN NEW.mint_address IS NOT OLD.mint_address BEGIN
    UPDATE accounts SET sort_symbol = LOWER(COALESCE(
        (SELECT m.symbol FROM mints m WHERE m.address = NEW.mint_address), NEW.mint_address))
    WHERE rowid = NEW.rowid;
END;
CREATE TRIGGER IF NOT EXISTS tr_mints_sort_symbol_insert AFTER INSERT ON mints BEGIN
    UPDATE accounts SET sort_symbol = LOWER(NEW.symbol) WHERE mint_address = NEW.address;
END;
CREATE TRIGGER IF NOT EXISTS tr_mints_sort_symbol_update AFTER UPDATE OF symbol, address ON mints BEGIN
    UPDATE accounts SET sort_symbol = LOWER(mint_address) WHERE mint_address = OLD.address;
    UPDATE accounts SET sort_symbol = LOWER(NEW.symbol) WHERE mint_address = NEW.address;
END;
CREATE TRIGGER IF NOT EXISTS tr_mints_sort_symbol_delete AFTER DELETE ON mints BEGIN
    UPDATE accounts SET sort_symbol = LOWER(mint_address) WHERE mint_address = OLD.address;
END;
CREATE INDEX IF NOT EXISTS ix_transactions_timestamp ON transactions(timestamp DESC);)sql";

// Version 5 to 6: the other sends whose outcome is not known yet (a mint, an account's creation, a
// freeze or thaw, an authority's change, a pool's execution), kept like the transfers until the
// chain says they were finalized or expired. A send of one kind by one signer for one subject (its
// mint or token account; empty where every send of the kind is one) holds the next such send while
// it may still land; `details` is a JSON object of what it does, for the page.
constexpr std::string_view MIGRATION_6 = R"sql(CREATE TABLE IF NOT EXISTS pending_sends (
    tx_id TEXT PRIMARY KEY,
    kind TEXT NOT NULL,
    signer TEXT NOT NULL,
    subject TEXT NOT NULL,
    details TEXT NOT NULL,
    cluster TEXT NOT NULL,
    timestamp INTEGER NOT NULL,
    last_valid_block_height INTEGER NOT NULL,
    created_at INTEGER DEFAULT (strftime('%s','now'))
);
CREATE INDEX IF NOT EXISTS ix_pending_sends_signer ON pending_sends(signer, kind, subject);)sql";

constexpr std::array<std::string_view, 6> MIGRATIONS = {MIGRATION_1, MIGRATION_2, MIGRATION_3,
                                                        MIGRATION_4, MIGRATION_5, MIGRATION_6};

Result<int64_t, DbError> read_user_version(sqlite::Connection& connection) {
    auto version = TRY(connection.query_optional("PRAGMA user_version", {},
                                                 [](const sqlite::Row& row) { return row.int64(0); }));
    return version.value_or(0);
}

}  // namespace

std::span<const std::string_view> migrations() { return MIGRATIONS; }

int64_t current_version() { return static_cast<int64_t>(MIGRATIONS.size()); }

Status<DbError> run_migrations(sqlite::Connection& connection) { return run_migrations(connection, MIGRATIONS); }

Status<DbError> run_migrations(sqlite::Connection& connection, std::span<const std::string_view> migrations) {
    // Outside any transaction: the pragma is a no-op inside one.
    TRY(connection.execute_batch("PRAGMA foreign_keys = ON"));
    const int64_t known = static_cast<int64_t>(migrations.size());
    const int64_t current = std::max<int64_t>(TRY(read_user_version(connection)), 0);
    if (current > known)
        return fail(DbError::sqlite("database schema version " + std::to_string(current) +
                                    " is newer than app supports (" + std::to_string(known) + ")"));
    for (int64_t index = current; index < known; ++index) {
        // The version bump commits with the migration's statements or not at all.
        auto transaction = TRY(sqlite::Transaction::begin_immediate(connection));
        std::string batch(migrations[static_cast<size_t>(index)]);
        batch += "\nPRAGMA user_version = " + std::to_string(index + 1) + ";";
        TRY(connection.execute_batch(batch));
        TRY(transaction.commit());
    }
    return {};
}

}  // namespace pelmor::schema
