/*
 * Runs the SQL for the transaction log and for the two tables of sends whose outcome is still
 * open. A pending transfer or send is kept only if the lookup for a rival finds none, with lookup
 * and write inside one exclusive transaction; it is later listed, checked against the log and
 * deleted by signature. Reads and writes match columns by position, so a column list, its bound
 * values and its row reader have to change together. The functions hold no state beyond the
 * connection passed in, and errors travel up through TRY as DbError.
 */
#include "domains/transaction/db.h"

#include <algorithm>
#include <cstdint>
#include <functional>

#include "platform/sqlite/exclusive_transaction.h"

namespace pelmor::transaction::db {
namespace {

// Caps the height while it is still unsigned. Cast directly, 2^64-1 would be stored as -1 and the
// list functions would read it back as 0; with the cap it is stored and read back as 2^63-1.
int64_t stored_height(uint64_t height) {
    return static_cast<int64_t>(std::min<uint64_t>(height, static_cast<uint64_t>(INT64_MAX)));
}

}  // namespace

// On a conflict the mint, amount, fees and addresses of the first write stay. If a row with amount
// 500 and one status is written again with amount 700 and another status, it takes the new status
// but still says 500. SQLite accepts this ON CONFLICT target only if a unique index or primary key
// covers (tx_id, watched_address).
Status<DbError> upsert_transaction(sqlite::Connection& connection, const TransactionLogEntry& entry) {
    // The 19 values stand in the order of the column list, with internal stored as 1 or 0.
    TRY(connection.execute(
        "INSERT INTO transactions (\n"
        "    tx_id, watched_address, mint, symbol, network, direction, status,\n"
        "    amount, network_fee, provider_fee, native_fee_symbol, token_decimals,\n"
        "    from_address, to_address, timestamp, internal, raw_data, note, cluster\n"
        ") VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16, ?17, ?18, ?19)\n"
        "ON CONFLICT(tx_id, watched_address) DO UPDATE SET\n"
        "    status = excluded.status,\n"
        "    timestamp = excluded.timestamp,\n"
        "    cluster = excluded.cluster,\n"
        "    raw_data = excluded.raw_data,\n"
        "    note = excluded.note",
        {entry.tx_id, entry.watched_address, entry.mint, entry.symbol, entry.network, entry.direction, entry.status,
         entry.amount, entry.network_fee, entry.provider_fee, entry.native_fee_symbol, entry.token_decimals,
         entry.from_address, entry.to_address, entry.timestamp, entry.internal ? 1 : 0, entry.raw_data, entry.note,
         entry.cluster}));
    return {};
}

// The order is stated twice because IN only tests membership and does not pass on the order of the
// inner query. With timestamps 50, 40, 40, 30, limit 2 and offset 2 give the second 40 and then
// 30. The selected columns are in the order that read_transaction_record expects. Both numbers are
// widened from 32 bits, so they cannot turn negative, which SQLite would take as no limit.
Result<std::vector<TransactionRecord>, DbError> list_transactions(sqlite::Connection& connection, uint32_t limit,
                                                                  uint32_t offset) {
    // The page's rows are picked by their time alone and only then read whole: ordering the whole
    // rows would copy every row of the log (its raw data too) through the sort to keep a page of
    // them. Rows of the same time come in the order of the table's rows, on every page alike.
    return connection.query_all(
        "SELECT tx_id, watched_address, mint, symbol, network, direction, status,\n"
        "       amount, network_fee, provider_fee, native_fee_symbol, token_decimals,\n"
        "       from_address, to_address, timestamp, created_at, slot, confirmations,\n"
        "       block_height, internal, raw_data, note, cluster\n"
        "FROM transactions\n"
        "WHERE rowid IN (SELECT rowid FROM transactions ORDER BY timestamp DESC, rowid LIMIT ?1 OFFSET ?2)\n"
        "ORDER BY timestamp DESC, rowid",
        {static_cast<int64_t>(limit), static_cast<int64_t>(offset)}, read_transaction_record);
}

// OR REPLACE deletes the old row and inserts a new one, so a transfer written again gets a new
// rowid and moves behind the others in list_pending_transfers.
Status<DbError> insert_pending_transfer(sqlite::Connection& connection, const PendingTransfer& pending) {
    const OutgoingTransfer& transfer = pending.transfer;
    const int64_t last_valid = stored_height(pending.last_valid_block_height);
    TRY(connection.execute(
        "INSERT OR REPLACE INTO pending_transfers (\n"
        "    tx_id, from_address, to_address, mint, symbol, amount, token_decimals, provider_fee,\n"
        "    note, cluster, timestamp, last_valid_block_height\n"
        ") VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12)",
        {transfer.signature, transfer.from, transfer.to, transfer.mint, transfer.symbol, transfer.amount,
         transfer.token_decimals, transfer.provider_fee, transfer.note, transfer.cluster, transfer.timestamp,
         last_valid}));
    return {};
}

namespace {

// The signature of a row that `sql` (parameters `params`) finds, or none.
Result<std::optional<std::string>, DbError> signature_found(sqlite::Connection& connection, std::string_view sql,
                                                            sqlite::Params params) {
    // The query has to select the signature as its first column. No row gives an empty optional,
    // which is a normal result and not an error.
    return connection.query_optional(sql, params, [](const sqlite::Row& row) { return row.text(0); });
}

// Runs `held` (the one pending that holds the new one), then, when there is none, `keep`, in one
// transaction that no other thread's statement comes between.
Result<std::optional<std::string>, DbError> keep_unless_held(
    sqlite::Connection& connection, const std::function<Result<std::optional<std::string>, DbError>()>& held,
    const std::function<Status<DbError>()>& keep) {
    // Lives outside the lambda because the transaction reports only a Status; the signature found
    // has to leave by this variable.
    std::optional<std::string> holding;
    TRY(sqlite::run_exclusive_transaction(connection, [&]() -> Status<DbError> {
        // The lookup and the write must stay in the same transaction. Apart, two threads could
        // both find no rival and both write.
        holding = TRY(held());
        // A rival ends the transaction successfully with nothing written, so the caller learns of
        // it from the returned signature and not from an error.
        if (!holding)
            TRY(keep());
        return {};
    }));
    return holding;
}

}  // namespace

Result<std::optional<std::string>, DbError> keep_pending_transfer_unless_held(sqlite::Connection& connection,
                                                                             const PendingTransfer& pending) {
    const OutgoingTransfer& transfer = pending.transfer;
    return keep_unless_held(
        connection,
        [&] {
            // Leaving out the transfer's own signature lets the same transfer be kept twice: with
            // A pending, keeping A again finds no rival and replaces the row, while B from the
            // same payer to the same cluster is answered with A. If several rows match, the one
            // with the lowest rowid is named.
            return signature_found(connection,
                                   "SELECT tx_id FROM pending_transfers WHERE from_address = ?1 AND cluster = ?2 AND "
                                   "tx_id <> ?3 ORDER BY rowid LIMIT 1",
                                   {transfer.from, transfer.cluster, transfer.signature});
        },
        [&] { return insert_pending_transfer(connection, pending); });
}

Status<DbError> delete_pending_transfer(sqlite::Connection& connection, std::string_view tx_id) {
    // A signature without a row deletes nothing and is still a success, so deleting twice does no
    // harm.
    TRY(connection.execute("DELETE FROM pending_transfers WHERE tx_id = ?1", {tx_id}));
    return {};
}

Result<bool, DbError> has_transaction(sqlite::Connection& connection, std::string_view tx_id) {
    // One transaction can have several rows, one for each watched address, so the search stops at
    // the first. The selected 1 carries no meaning; only the presence of a row counts.
    const auto found = TRY(connection.query_optional("SELECT 1 FROM transactions WHERE tx_id = ?1 LIMIT 1", {tx_id},
                                                     [](const sqlite::Row& row) { return row.int64(0); }));
    return found.has_value();
}

Result<std::vector<PendingTransfer>, DbError> list_pending_transfers(sqlite::Connection& connection) {
    return connection.query_all(
        "SELECT tx_id, from_address, to_address, mint, symbol, amount, token_decimals, provider_fee,\n"
        "       note, cluster, timestamp, last_valid_block_height\n"
        "FROM pending_transfers ORDER BY rowid",
        {}, [](const sqlite::Row& row) -> Result<PendingTransfer, DbError> {
            PendingTransfer pending;
            // A reference into pending, so the reads below fill the result in place.
            OutgoingTransfer& transfer = pending.transfer;
            transfer.signature = TRY(row.text(0));
            transfer.from = TRY(row.text(1));
            transfer.to = TRY(row.text(2));
            transfer.mint = TRY(row.text(3));
            transfer.symbol = TRY(row.text(4));
            transfer.amount = TRY(row.int64(5));
            transfer.token_decimals = TRY(row.int64(6));
            transfer.provider_fee = TRY(row.int64(7));
            // The note is the one column here read as optional.
            transfer.note = TRY(row.optional_text(8));
            transfer.cluster = TRY(row.text(9));
            transfer.timestamp = TRY(row.int64(10));
            // A negative number is read as 0. Cast directly, -1 would become 2^64-1, a height that
            // no chain gets to.
            pending.last_valid_block_height = static_cast<uint64_t>(std::max<int64_t>(TRY(row.int64(11)), 0));
            return pending;
        });
}

Result<std::optional<std::string>, DbError> keep_pending_send_unless_held(sqlite::Connection& connection,
                                                                         const PendingSend& pending) {
    const SendHold& hold = pending.hold;
    // The lookup and the insert bind this same text, and list_pending_sends turns it back into a
    // kind.
    const std::string kind(send_kind_text(hold.kind));
    return keep_unless_held(
        connection,
        [&] {
            // Signer, kind, subject and cluster must all be equal for a rival. Two sends of one
            // signer that differ only in subject can therefore be pending together.
            return signature_found(connection,
                                   "SELECT tx_id FROM pending_sends WHERE signer = ?1 AND kind = ?2 AND subject = ?3 AND "
                                   "cluster = ?4 AND tx_id <> ?5 ORDER BY rowid LIMIT 1",
                                   {hold.signer, kind, hold.subject, pending.cluster, pending.signature});
        },
        [&]() -> Status<DbError> {
            // The details are stored as compact JSON text. The replace handler puts a replacement
            // character where a string is not valid UTF-8; the default handler would throw in the
            // middle of the transaction.
            TRY(connection.execute(
                "INSERT OR REPLACE INTO pending_sends (\n"
                "    tx_id, kind, signer, subject, details, cluster, timestamp, last_valid_block_height\n"
                ") VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)",
                {pending.signature, kind, hold.signer, hold.subject,
                 pending.details.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace), pending.cluster,
                 pending.timestamp, stored_height(pending.last_valid_block_height)}));
            return {};
        });
}

Status<DbError> delete_pending_send(sqlite::Connection& connection, std::string_view tx_id) {
    TRY(connection.execute("DELETE FROM pending_sends WHERE tx_id = ?1", {tx_id}));
    return {};
}

Result<std::vector<PendingSend>, DbError> list_pending_sends(sqlite::Connection& connection) {
    return connection.query_all(
        "SELECT tx_id, kind, signer, subject, details, cluster, timestamp, last_valid_block_height\n"
        "FROM pending_sends ORDER BY rowid",
        {}, [](const sqlite::Row& row) -> Result<PendingSend, DbError> {
            PendingSend pending;
            // Read first so that the error messages below can name the row.
            pending.signature = TRY(row.text(0));
            const std::string kind = TRY(row.text(1));
            const std::optional<SendKind> known = send_kind_from_text(kind);
            // An unknown kind cannot be put into a SendKind, so the read fails here and takes the
            // whole list with it.
            if (!known)
                return fail(DbError::other("pending send " + pending.signature + " of unknown kind " + kind));
            pending.hold.kind = *known;
            pending.hold.signer = TRY(row.text(2));
            pending.hold.subject = TRY(row.text(3));
            pending.details = nlohmann::ordered_json::parse(TRY(row.text(4)), nullptr, /*allow_exceptions=*/false);
            // With exceptions off, text that does not parse gives a discarded value, which is not
            // an object. This one test therefore catches broken JSON as well as valid JSON of
            // another shape, such as [1] or null.
            if (!pending.details.is_object())
                return fail(DbError::other("pending send " + pending.signature + " has unreadable details"));
            pending.cluster = TRY(row.text(5));
            pending.timestamp = TRY(row.int64(6));
            // Negative heights become 0, as in list_pending_transfers.
            pending.last_valid_block_height = static_cast<uint64_t>(std::max<int64_t>(TRY(row.int64(7)), 0));
            return pending;
        });
}

Result<TransactionRecord, DbError> read_transaction_record(const sqlite::Row& row) {
    TransactionRecord record;
    // Any number other than 0 counts as true.
    record.internal = TRY(row.int64(19)) != 0;
    // The two columns that identify a row are read as plain text; the columns after them go
    // through the optional readers, so a row without a slot or note can still be listed.
    record.tx_id = TRY(row.text(0));
    record.watched_address = TRY(row.text(1));
    record.mint = TRY(row.optional_text(2));
    record.symbol = TRY(row.optional_text(3));
    record.network = TRY(row.optional_text(4));
    record.direction = TRY(row.optional_text(5));
    record.status = TRY(row.optional_text(6));
    record.amount = TRY(row.optional_int64(7));
    record.network_fee = TRY(row.optional_int64(8));
    record.provider_fee = TRY(row.optional_int64(9));
    record.native_fee_symbol = TRY(row.optional_text(10));
    record.token_decimals = TRY(row.optional_int64(11));
    record.from_address = TRY(row.optional_text(12));
    record.to_address = TRY(row.optional_text(13));
    record.timestamp = TRY(row.optional_int64(14));
    record.created_at = TRY(row.optional_int64(15));
    record.slot = TRY(row.optional_int64(16));
    record.confirmations = TRY(row.optional_int64(17));
    record.block_height = TRY(row.optional_int64(18));
    // The positions go from 18 to 20 because column 19 was read at the top.
    record.raw_data = TRY(row.optional_text(20));
    record.note = TRY(row.optional_text(21));
    record.cluster = TRY(row.optional_text(22));
    return record;
}

}  // namespace pelmor::transaction::db
