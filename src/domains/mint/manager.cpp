/*
 * Keeps the mint list in the database and moves it to and from its file form. Export and import
 * both read the database's cluster setting first, which ties a file to one network. Import then
 * sorts the payload row by row into inserted and skipped, using two sets to find repeats inside
 * the payload and look-ups to find entries already listed. The supply reading at the end touches
 * no database and only turns a node's answer into the command's answer.
 */
#include "domains/mint/manager.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <span>
#include <unordered_set>

#include "core/text.h"
#include "domains/config/db.h"
#include "domains/token/db.h"
#include "domains/token/mint_supply.h"
#include "domains/wallet/errors.h"
#include "platform/crypto/uuid.h"
#include "platform/sqlite/exclusive_transaction.h"

namespace pelmor::mint {
namespace {

// Applied to imported rows; creating and updating a single entry here pass the decimals on
// unchecked.
constexpr uint8_t MAX_IMPORT_DECIMALS = 18;

WalletError mint_not_found() { return WalletError::wallet_not_found("mint not found"); }

}  // namespace

Result<std::string, WalletError> create_mint_entry(sqlite::Connection& connection, std::string_view symbol,
                                                   std::string_view address, uint8_t decimals) {
    // Made before the insert, so the id can be answered without reading the row back.
    std::string id = crypto::uuid_v4_text();
    TRY(token::db::insert_mint(connection, id, symbol, address, decimals));
    return id;
}

Status<WalletError> update_mint_entry(sqlite::Connection& connection, std::string_view id, std::string_view symbol,
                                      std::string_view address, uint8_t decimals) {
    // A count of zero changed rows is how an unknown id shows itself; the statement itself does
    // not fail.
    if (TRY(token::db::update_mint(connection, id, symbol, address, decimals)) == 0)
        return fail(mint_not_found());
    return {};
}

Status<WalletError> delete_mint_entry(sqlite::Connection& connection, std::string_view id) {
    if (TRY(token::db::delete_mint(connection, id)) == 0)
        return fail(mint_not_found());
    return {};
}

Result<std::string, WalletError> load_db_cluster(sqlite::Connection& connection) {
    auto value = TRY(config::db::read_value(connection, "cluster"));
    if (!value)
        return fail(WalletError::internal("config.cluster missing"));
    // A setting of " devnet\n" is read as "devnet". The view points into the local value, hence
    // the copy on return.
    const std::string_view cluster = trim_unicode(*value);
    if (cluster.empty())
        return fail(WalletError::internal("config.cluster is empty"));
    return std::string(cluster);
}

Result<std::string, WalletError> export_mints_json(sqlite::Connection& connection, int64_t exported_at) {
    MintsExportJson file;
    // Read first, so a database without a network setting exports nothing.
    file.cluster = TRY(load_db_cluster(connection));
    file.mints = TRY(token::db::list_export_rows(connection));
    file.exported_at = exported_at;
    return export_text(file);
}

// Symbol comes first, so the later messages can name the row by it. The row is only checked, not
// trimmed: outer white space around a valid value stays.
Status<WalletError> validate_mint_row(const MintExportRow& row) {
    if (is_blank(row.symbol))
        return fail(WalletError::internal("mint.symbol must not be empty"));
    if (is_blank(row.address))
        return fail(WalletError::internal("mint.address must not be empty (symbol=" + shown_value(row.symbol) + ")"));
    // 18 passes and 19 is refused.
    if (row.decimals > MAX_IMPORT_DECIMALS)
        return fail(WalletError::internal("mint.decimals out of range (0..18) for symbol=" + shown_value(row.symbol) +
                                          " (got=" + std::to_string(row.decimals) + ")"));
    return {};
}

Result<MintsImportResult, WalletError> import_mints(sqlite::Connection& connection, const MintsImportJson& payload) {
    const std::string cluster = TRY(load_db_cluster(connection));
    if (payload.version != MINTS_FILE_VERSION)
        return fail(WalletError::internal("unsupported mints import version: " + std::to_string(payload.version)));
    // Compared exactly, with the database's side already trimmed.
    if (payload.cluster != cluster)
        return fail(WalletError::internal("cluster mismatch: import=" + shown_value(payload.cluster) + " db=" + shown_value(cluster)));
    if (payload.mints.empty())
        return fail(WalletError::internal("mints list is empty"));

    // The counts and both sets outlive the transactions, so a symbol in row 1 is still recognised
    // when it returns in row 1500.
    MintsImportResult result;
    std::unordered_set<std::string> seen_symbols;
    std::unordered_set<std::string> seen_addresses;
    // The one place that counts a skip, which keeps the number of reasons equal to the skipped
    // count.
    const auto skip = [&result](std::string reason) {
        result.errors.push_back(std::move(reason));
        ++result.skipped;
    };
    // The rows go in transactions of IMPORT_ROWS_PER_COMMIT rows instead of a commit each (a commit
    // costs far more than a row), with a pause between them for writers that wait.
    std::optional<DbError> stopped;
    const std::span<const MintExportRow> rows(payload.mints);
    // 2500 rows start at 0, 1000 and 2000, and the last chunk holds 500. A failed look-up ends
    // this loop through `stopped`.
    for (size_t start = 0; start < rows.size() && !stopped; start += IMPORT_ROWS_PER_COMMIT) {
        if (start > 0)
            sqlite::let_waiting_writers_in();
        const auto chunk = rows.subspan(start, std::min(IMPORT_ROWS_PER_COMMIT, rows.size() - start));
        // An error out of the transaction leaves the import at once, and the counts gathered so
        // far are not answered.
        TRY(sqlite::run_exclusive_transaction(connection, [&]() -> Status<DbError> {
            for (const MintExportRow& row : chunk) {
                // Checked before the sets are touched, so an invalid row does not make a later
                // valid one with the same symbol a duplicate.
                if (auto valid = validate_mint_row(row); !valid) {
                    skip(valid.error().display());
                    continue;
                }
                // The symbol counts as seen from here on, even if this row is skipped further down
                // for its address.
                if (!seen_symbols.insert(row.symbol).second) {
                    skip("duplicate symbol inside import payload: " + shown_value(row.symbol));
                    continue;
                }
                if (!seen_addresses.insert(row.address).second) {
                    skip("duplicate address inside import payload: " + shown_value(row.address));
                    continue;
                }
                // A failed look-up stops the import; the rows added before it are committed.
                auto symbol_taken = token::db::symbol_exists(connection, row.symbol);
                if (!symbol_taken) {
                    // The error is carried out in `stopped` and the loop is left with break, so
                    // the lambda still returns success and the transaction commits. Returning the
                    // error here would lose this chunk's earlier rows.
                    stopped = std::move(symbol_taken).error();
                    break;
                }
                if (*symbol_taken) {
                    skip(std::string(LISTED_SYMBOL_PREFIX) + shown_value(row.symbol));
                    continue;
                }
                auto address_taken = token::db::address_exists(connection, row.address);
                if (!address_taken) {
                    stopped = std::move(address_taken).error();
                    break;
                }
                if (*address_taken) {
                    skip(std::string(LISTED_ADDRESS_PREFIX) + shown_value(row.address));
                    continue;
                }
                auto inserted =
                    token::db::insert_mint(connection, crypto::uuid_v4_text(), row.symbol, row.address, row.decimals);
                if (!inserted) {
                    // After a failure such as a full disk the engine has rolled the transaction
                    // back: going on would write the next rows one commit each, outside it.
                    if (!connection.in_transaction())
                        return fail(std::move(inserted).error());
                    // The transaction is still open, so only this row is lost and the chunk goes
                    // on.
                    skip("failed to insert mint " + shown_value(row.symbol) + " (" + shown_value(row.address) +
                         "): " + inserted.error().display());
                    continue;
                }
                ++result.inserted;
            }
            return {};
        }));
    }
    if (stopped)
        return fail(WalletError(std::move(*stopped)));
    // Reached only when no look-up failed, so inserted plus skipped equals the number of payload
    // rows.
    return result;
}

Result<MintOnchainInfo> onchain_info_from_supply(const solana::Pubkey& mint, const solana::TokenAmount& supply) {
    // Text that is no number is an error, while a number such as "-5" passes here and is answered
    // without a ui_amount.
    if (!token::parse_decimal_number(supply.amount)) {
        const char* reason = supply.amount.empty() ? "cannot parse float from empty string" : "invalid float literal";
        return fail_text("parse " + shown_value(supply.amount, Quote::Backtick) + ": " + reason);
    }
    MintOnchainInfo info;
    info.mint = mint.to_base58();
    // The node's text is kept as it came, so no digit is lost to the floating-point value below.
    info.supply_raw = supply.amount;
    info.decimals = supply.decimals;
    // A number that no raw amount can be (negative, beyond 64 bits) has no amount to show.
    if (const std::optional<double> raw = token::parse_supply_amount(supply.amount)) {
        // A raw "1500000" with 6 decimals gives 1.5; with 0 decimals the divisor is 1 and the
        // amount is unchanged.
        const double ui_amount = *raw / std::pow(10.0, static_cast<double>(supply.decimals));
        // JSON has no form for infinity or NaN, so such a result leaves ui_amount unset.
        if (std::isfinite(ui_amount))
            info.ui_amount = ui_amount;
    }
    return info;
}

}  // namespace pelmor::mint
