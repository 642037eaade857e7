#include "domains/account/db.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <utility>

#include "platform/sqlite/exclusive_transaction.h"

namespace pelmor::account::db {
namespace {

constexpr std::string_view LIST_ACCOUNTS_COLUMNS =
    "SELECT a.ata_address, w.public_key AS owner, a.mint_address, "
    "COALESCE(m.symbol, a.mint_address) AS token_symbol, a.raw_balance, a.decimals, a.is_frozen, a.program ";

// The listing's order: the lower-cased symbol (the mint address for an unlisted mint), which each
// row keeps in `sort_symbol` (see the schema's migration 5), so that the index of a wallet's rows
// in this order serves it. Rows of one symbol follow their address (unique within a wallet), so
// the order is total and a window read by offset never meets a row twice or misses one.
constexpr std::string_view LIST_ACCOUNTS_ORDER = " ORDER BY a.sort_symbol, a.ata_address";

// The rows of a window are picked in the index alone (their mints looked up only where a filter
// asks) and only then read whole, so that the rows before the window cost an index step each.
constexpr std::string_view LIST_ACCOUNTS_WINDOW_BEGIN =
    "FROM accounts a "
    "JOIN wallets w ON a.wallet_id = w.id "
    "LEFT JOIN mints m ON a.mint_address = m.address "
    "WHERE a.rowid IN (SELECT a.rowid FROM accounts a ";

// The same rows for every wallet at once, grouped by wallet, each group in the listing's order.
// A window of them is read in two steps: the key of its first row is found in the index alone
// (an index step per row before it), then the rows from that key on are read in the index's
// order. Picking the window's rows by their place in a subquery made every row of every window
// cost an index step per row before it and a sort of the window; this reads each window at about
// the cost of its own rows.
constexpr std::string_view ALL_ACCOUNTS_ORDER = " ORDER BY a.wallet_id, a.sort_symbol, a.ata_address";

constexpr std::string_view ALL_ACCOUNTS_WINDOW_START =
    "SELECT a.wallet_id, a.sort_symbol, a.ata_address FROM accounts a JOIN wallets w ON a.wallet_id = w.id";

constexpr std::string_view ALL_ACCOUNTS_COLUMNS =
    "SELECT a.ata_address, w.public_key AS owner, a.mint_address, "
    "COALESCE(m.symbol, a.mint_address) AS token_symbol, a.raw_balance, a.decimals, a.is_frozen, a.program, "
    "a.wallet_id "
    "FROM accounts a "
    "JOIN wallets w ON a.wallet_id = w.id "
    "LEFT JOIN mints m ON a.mint_address = m.address ";

// A window's rows from its first row's key on; a key compared as a row follows the index's order.
constexpr std::string_view ALL_ACCOUNTS_FROM_KEY = "WHERE (a.wallet_id, a.sort_symbol, a.ata_address) >= (?2, ?3, ?4)";

// A window picked by its place among all the rows: for a first row without a symbol to sort by,
// which no key comparison passes (the symbol is written for every row; this keeps such a row listed).
constexpr std::string_view ALL_ACCOUNTS_FROM_PLACE =
    "WHERE a.rowid IN (SELECT a.rowid FROM accounts a JOIN wallets w ON a.wallet_id = w.id "
    "ORDER BY a.wallet_id, a.sort_symbol, a.ata_address LIMIT ?1 OFFSET ?2)";

struct WindowStart {
    std::string wallet_id;
    std::optional<std::string> sort_symbol;
    std::string ata_address;
};

// The listing's rows counted: all, and those whose mint is listed.
constexpr std::string_view COUNT_ACCOUNTS =
    "SELECT COUNT(*), COUNT(m.id) "
    "FROM accounts a "
    "JOIN wallets w ON a.wallet_id = w.id "
    "LEFT JOIN mints m ON a.mint_address = m.address "
    "WHERE a.wallet_id = ?1;";

// The upsert of one row: inserted, or on its pair's conflict updated in every column a writer
// gives, keeping id, created_at and last_seen_slot.
constexpr std::string_view UPSERT_ACCOUNT =
    "INSERT INTO accounts (id, wallet_id, ata_address, mint_address, program, raw_balance, decimals, "
    "is_frozen, origin, created_at, updated_at, last_seen_slot) "
    "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, strftime('%s','now'), strftime('%s','now'), NULL) "
    "ON CONFLICT(wallet_id, ata_address) DO UPDATE SET "
    "mint_address = excluded.mint_address, program = excluded.program, raw_balance = excluded.raw_balance, "
    "decimals = excluded.decimals, is_frozen = excluded.is_frozen, origin = excluded.origin, "
    "updated_at = strftime('%s','now')";

// What UPSERT_ACCOUNT adds to leave a row holding the given values as it is: no write, no trigger.
constexpr std::string_view ONLY_WHEN_CHANGED =
    " WHERE mint_address IS NOT excluded.mint_address OR program IS NOT excluded.program "
    "OR raw_balance IS NOT excluded.raw_balance OR decimals IS NOT excluded.decimals "
    "OR is_frozen IS NOT excluded.is_frozen OR origin IS NOT excluded.origin";

// One run of a compiled upsert, leaving it ready for the next.
Status<DbError> run_upsert(sqlite::Statement& statement, std::string_view row_id, std::string_view wallet_id,
                           const AccountUpsert& account) {
    statement.reset();
    TRY(statement.bind_all({row_id, wallet_id, account.ata_address, account.mint_address, account.program,
                            static_cast<int64_t>(account.raw_balance), static_cast<int64_t>(account.decimals),
                            static_cast<int64_t>(account.is_frozen ? 1 : 0), account.origin}));
    while (TRY(statement.step())) {
    }
    return {};
}

Result<TokenAccountRow, DbError> read_account_row(const sqlite::Row& row) {
    TokenAccountRow account;
    account.address = TRY(row.text(0));
    account.owner = TRY(row.text(1));
    account.mint = TRY(row.text(2));
    account.token_symbol = TRY(row.text(3));
    const int64_t raw = TRY(row.int64(4));
    account.raw_balance = static_cast<uint64_t>(raw);
    account.decimals = static_cast<uint8_t>(TRY(row.int64(5)) & 0xFF);
    account.is_frozen = TRY(row.int64(6)) != 0;
    account.program = TRY(row.text(7));
    // Raw balances above the signed range are stored with the same 64 bits; the balance is taken
    // from the unsigned value, so such an account does not show a negative balance.
    const double amount = static_cast<double>(account.raw_balance);
    account.balance = account.decimals == 0 ? amount : amount / std::pow(10.0, account.decimals);
    return account;
}

}  // namespace

Result<std::vector<std::string>, DbError> find_wallet_ids(sqlite::Connection& connection, std::string_view public_key) {
    return connection.query_all("SELECT id FROM wallets WHERE public_key = ?1;", {public_key},
                                [](const sqlite::Row& row) { return row.text(0); });
}

Status<DbError> upsert_account(sqlite::Connection& connection, std::string_view row_id, std::string_view wallet_id,
                               const AccountUpsert& account) {
    sqlite::Statement statement = TRY(connection.prepare(std::string(UPSERT_ACCOUNT) + ";"));
    TRY(run_upsert(statement, row_id, wallet_id, account));
    return {};
}

Result<size_t, DbError> upsert_changed_accounts(sqlite::Connection& connection, std::string_view wallet_id,
                                                std::span<const AccountUpsert> accounts,
                                                const std::function<std::string()>& new_row_id) {
    std::optional<DbError> first_failure;
    size_t written = 0;
    for (size_t start = 0; start < accounts.size() && !first_failure; start += ACCOUNT_ROWS_PER_COMMIT) {
        if (start > 0)
            sqlite::let_waiting_writers_in();
        const auto chunk = accounts.subspan(start, std::min(ACCOUNT_ROWS_PER_COMMIT, accounts.size() - start));
        TRY(sqlite::run_exclusive_transaction(connection, [&]() -> Status<DbError> {
            sqlite::Statement statement =
                TRY(connection.prepare(std::string(UPSERT_ACCOUNT) + std::string(ONLY_WHEN_CHANGED) + ";"));
            for (const AccountUpsert& account : chunk) {
                if (auto status = run_upsert(statement, new_row_id(), wallet_id, account); !status) {
                    // The rows before it stay, as they did when each row committed on its own.
                    first_failure = std::move(status).error();
                    break;
                }
                written += static_cast<size_t>(statement.changes());
            }
            return {};
        }));
    }
    if (first_failure)
        return fail(std::move(*first_failure));
    return written;
}

AccountFilter account_filter_from_text(const std::optional<std::string>& filter) {
    if (filter == "mint")
        return AccountFilter::ListedMints;
    if (filter == "ata")
        return AccountFilter::UnlistedMints;
    return AccountFilter::All;
}

Result<std::vector<TokenAccountRow>, DbError> list_accounts(sqlite::Connection& connection, std::string_view wallet_id,
                                                            AccountFilter filter, const RowWindow& window,
                                                            const std::optional<std::string>& search) {
    std::string sql(LIST_ACCOUNTS_COLUMNS);
    sql += LIST_ACCOUNTS_WINDOW_BEGIN;
    switch (filter) {
    case AccountFilter::ListedMints:
        sql += "LEFT JOIN mints m ON a.mint_address = m.address WHERE a.wallet_id = ?1 AND m.id IS NOT NULL";
        break;
    case AccountFilter::UnlistedMints:
        sql += "LEFT JOIN mints m ON a.mint_address = m.address WHERE a.wallet_id = ?1 AND m.id IS NULL";
        break;
    case AccountFilter::All:
        sql += "WHERE a.wallet_id = ?1";
        break;
    }
    // instr, not LIKE: the text is matched as it is, with no character of its own meaning, and the
    // addresses (base58, where case tells keys apart) by their exact beginning.
    if (search)
        sql += " AND (instr(a.sort_symbol, LOWER(?4)) > 0 OR instr(a.ata_address, ?4) = 1 OR instr(a.mint_address, ?4) = 1)";
    sql += LIST_ACCOUNTS_ORDER;
    // A negative limit is the engine's "no limit".
    sql += " LIMIT ?2 OFFSET ?3)";
    sql += LIST_ACCOUNTS_ORDER;
    sql += ";";
    const int64_t limit = window.limit ? static_cast<int64_t>(*window.limit) : -1;
    if (search)
        return connection.query_all(sql, {wallet_id, limit, static_cast<int64_t>(window.offset), *search},
                                    read_account_row);
    return connection.query_all(sql, {wallet_id, limit, static_cast<int64_t>(window.offset)}, read_account_row);
}

Result<std::vector<WalletAccounts>, DbError> list_accounts_of_every_wallet(sqlite::Connection& connection,
                                                                          const RowWindow& window) {
    // A negative limit is the engine's "no limit".
    const int64_t limit = window.limit ? static_cast<int64_t>(*window.limit) : -1;
    const int64_t offset = static_cast<int64_t>(window.offset);
    auto read_row = [](const sqlite::Row& row) -> Result<std::pair<std::string, TokenAccountRow>, DbError> {
        return std::pair{TRY(row.text(8)), TRY(read_account_row(row))};
    };
    std::vector<std::pair<std::string, TokenAccountRow>> rows;
    // The two steps see the same rows: no statement of another thread runs between them.
    TRY(sqlite::run_uninterrupted(connection, [&]() -> Status<DbError> {
        const std::string start_sql = std::string(ALL_ACCOUNTS_WINDOW_START) + std::string(ALL_ACCOUNTS_ORDER) + " LIMIT 1 OFFSET ?1;";
        const auto start = TRY(connection.query_optional(start_sql, {offset}, [](const sqlite::Row& row) -> Result<WindowStart, DbError> {
            return WindowStart{TRY(row.text(0)), TRY(row.optional_text(1)), TRY(row.text(2))};
        }));
        if (!start || limit == 0)
            return {};
        std::string sql(ALL_ACCOUNTS_COLUMNS);
        if (start->sort_symbol) {
            sql += ALL_ACCOUNTS_FROM_KEY;
            sql += ALL_ACCOUNTS_ORDER;
            sql += " LIMIT ?1;";
            rows = TRY(connection.query_all(sql, {limit, start->wallet_id, *start->sort_symbol, start->ata_address}, read_row));
        } else {
            sql += ALL_ACCOUNTS_FROM_PLACE;
            sql += ALL_ACCOUNTS_ORDER;
            sql += ";";
            rows = TRY(connection.query_all(sql, {limit, offset}, read_row));
        }
        return {};
    }));
    std::vector<WalletAccounts> wallets;
    for (auto& [wallet_id, account] : rows) {
        if (wallets.empty() || wallets.back().wallet_id != wallet_id)
            wallets.push_back(WalletAccounts{std::move(wallet_id), {}});
        wallets.back().accounts.push_back(std::move(account));
    }
    return wallets;
}

Result<std::vector<WalletAccountCount>, DbError> count_accounts_of_every_wallet(sqlite::Connection& connection) {
    // Counted in the index of the accounts' wallets alone (no row is read), and only then joined
    // to the wallets: a lookup a wallet, not one an account.
    return connection.query_all(
        "SELECT c.wallet_id, c.n FROM (SELECT wallet_id, COUNT(*) AS n FROM accounts GROUP BY wallet_id) c "
        "JOIN wallets w ON c.wallet_id = w.id ORDER BY c.wallet_id;",
        {},
        [](const sqlite::Row& row) -> Result<WalletAccountCount, DbError> {
            return WalletAccountCount{TRY(row.text(0)), static_cast<uint64_t>(TRY(row.int64(1)))};
        });
}

Result<AccountCounts, DbError> count_accounts(sqlite::Connection& connection, std::string_view wallet_id) {
    return connection.query_one(COUNT_ACCOUNTS, {wallet_id}, [](const sqlite::Row& row) -> Result<AccountCounts, DbError> {
        const int64_t all = TRY(row.int64(0));
        const int64_t listed = TRY(row.int64(1));
        return AccountCounts{static_cast<uint64_t>(all), static_cast<uint64_t>(listed), static_cast<uint64_t>(all - listed)};
    });
}

Status<DbError> set_frozen_flag(sqlite::Connection& connection, std::string_view ata_address, bool is_frozen) {
    TRY(connection.execute(
        "UPDATE accounts SET is_frozen = ?1, updated_at = strftime('%s','now') WHERE ata_address = ?2;",
        {static_cast<int64_t>(is_frozen ? 1 : 0), ata_address}));
    return {};
}

Result<std::vector<std::string>, DbError> list_wallet_public_keys(sqlite::Connection& connection) {
    return connection.query_all("SELECT id, public_key FROM wallets;", {},
                                [](const sqlite::Row& row) { return row.text(1); });
}

}  // namespace pelmor::account::db
