#pragma once
// The statements of the transaction log over the `transactions` table, and the row reader that
// turns one listing row into a TransactionRecord.
//
// Values are always bound by position; nothing of an entry ever becomes part of the SQL.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/errors.h"
#include "core/result.h"
#include "domains/transaction/records.h"
#include "platform/sqlite/connection.h"

namespace pelmor::transaction::db {

// Inserts the entry's row, or, when (tx_id, watched_address) already has one, replaces only its
// status, timestamp, cluster, raw_data and note.
[[nodiscard]] Status<DbError> upsert_transaction(sqlite::Connection& connection, const TransactionLogEntry& entry);

// One page of the log, newest timestamp first (rows without a timestamp last).
[[nodiscard]] Result<std::vector<TransactionRecord>, DbError> list_transactions(sqlite::Connection& connection,
                                                                                 uint32_t limit, uint32_t offset);

// The `pending_transfers` table: one row per signature; a row of the same signature is replaced.
// The last valid block height is stored as a signed integer (heights stay far below 2^63).
[[nodiscard]] Status<DbError> insert_pending_transfer(sqlite::Connection& connection, const PendingTransfer& pending);
[[nodiscard]] Status<DbError> delete_pending_transfer(sqlite::Connection& connection, std::string_view tx_id);
// Keeps the transfer unless another of the same payer to the same cluster is pending: the check and
// the write are one transaction that no other thread's statement comes between, so of two sends
// from one payer only one is kept. Answers the signature of the one pending (nothing is written
// then), or none once the transfer is kept.
[[nodiscard]] Result<std::optional<std::string>, DbError> keep_pending_transfer_unless_held(
    sqlite::Connection& connection, const PendingTransfer& pending);
// Whether the log holds a row of the transaction `tx_id` (for any watched address).
[[nodiscard]] Result<bool, DbError> has_transaction(sqlite::Connection& connection, std::string_view tx_id);
// Every pending transfer, in the order they were kept.
[[nodiscard]] Result<std::vector<PendingTransfer>, DbError> list_pending_transfers(sqlite::Connection& connection);

// The `pending_sends` table: one row per signature. Kept as the transfers are, unless another send
// of the same hold (signer, kind, subject) to the same cluster is pending; answers that one's
// signature, or none once kept.
[[nodiscard]] Result<std::optional<std::string>, DbError> keep_pending_send_unless_held(sqlite::Connection& connection,
                                                                                     const PendingSend& pending);
[[nodiscard]] Status<DbError> delete_pending_send(sqlite::Connection& connection, std::string_view tx_id);
// Every pending send, in the order they were kept. A row whose kind or details do not read fails
// the whole list.
[[nodiscard]] Result<std::vector<PendingSend>, DbError> list_pending_sends(sqlite::Connection& connection);

// Reads a row of the 23 columns in record order. `internal` (column 19) is read first, then the
// others in ascending order; the first failing read is the result, later columns are not read.
[[nodiscard]] Result<TransactionRecord, DbError> read_transaction_record(const sqlite::Row& row);

}  // namespace pelmor::transaction::db
