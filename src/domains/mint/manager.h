#pragma once
// The rules of the mint list over a database connection: entries created, changed and removed
// as received, the network the database belongs to, and the mint list file written and taken.
// Also the reading of a mint's on-chain supply into the answer of `mint_get_onchain_info`.
//
// Functions take the connection they work on and keep nothing; any thread may call them.
// Failures are WalletError: Db with the engine's text, WalletNotFound, Internal.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/errors.h"
#include "core/result.h"
#include "domains/mint/records.h"
#include "domains/wallet/errors.h"
#include "platform/solana/pubkey.h"
#include "platform/solana/rpc_client.h"
#include "platform/sqlite/connection.h"

namespace pelmor::mint {

// The beginnings of the reasons an import gives for a row whose symbol or address the list
// holds already; the page reads them to tell a list imported again (app/error_prefixes.h).
inline constexpr std::string_view LISTED_SYMBOL_PREFIX = "mint symbol already exists: ";
inline constexpr std::string_view LISTED_ADDRESS_PREFIX = "mint address already exists: ";

// Inserts an entry under a new random UUID and answers the id. An address already listed fails
// on the table's unique constraint (Db).
[[nodiscard]] Result<std::string, WalletError> create_mint_entry(sqlite::Connection& connection,
                                                                 std::string_view symbol, std::string_view address,
                                                                 uint8_t decimals);
// Replaces the entry's three values together; an unknown id is WalletNotFound "mint not found".
[[nodiscard]] Status<WalletError> update_mint_entry(sqlite::Connection& connection, std::string_view id,
                                                    std::string_view symbol, std::string_view address,
                                                    uint8_t decimals);
[[nodiscard]] Status<WalletError> delete_mint_entry(sqlite::Connection& connection, std::string_view id);

// The `cluster` setting trimmed of white space: Internal "config.cluster missing" without a
// row, "config.cluster is empty" for a blank one.
[[nodiscard]] Result<std::string, WalletError> load_db_cluster(sqlite::Connection& connection);

// The text of the mint list file, stamped with the database's network and `exported_at`.
[[nodiscard]] Result<std::string, WalletError> export_mints_json(sqlite::Connection& connection, int64_t exported_at);

// The checks of one imported row: a blank symbol, a blank address, more than 18 decimals.
[[nodiscard]] Status<WalletError> validate_mint_row(const MintExportRow& row);

// How many payload rows one transaction of an import takes: well under a second of writing, so
// that other commands and another process's writes (which wait up to their busy time-out) get in
// between the transactions of a large import.
inline constexpr size_t IMPORT_ROWS_PER_COMMIT = 1000;

// Adds the payload's rows that are new, after refusing a payload of another version or network,
// or without rows, in transactions of IMPORT_ROWS_PER_COMMIT payload rows. Each row is added or
// skipped with its reason; a failed look-up of an existing symbol or address stops the import
// (Db) and keeps the rows added before it; a failure that ends a transaction (a full disk) keeps
// the rows of the transactions before it. A crash leaves the rows of the committed transactions,
// each whole; importing the same file again skips them as existing and adds the rest.
[[nodiscard]] Result<MintsImportResult, WalletError> import_mints(sqlite::Connection& connection,
                                                                  const MintsImportJson& payload);

// The answer of `mint_get_onchain_info` from the node's supply: fails with "parse `AMOUNT`: ..."
// when the amount text is no number.
[[nodiscard]] Result<MintOnchainInfo> onchain_info_from_supply(const solana::Pubkey& mint,
                                                               const solana::TokenAmount& supply);

}  // namespace pelmor::mint
