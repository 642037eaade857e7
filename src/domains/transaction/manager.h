#pragma once
// TransactionManager: the handle through which the transaction log is written and read.
//
// A manager holds its own shared reference to the session's connection, taken when it is made.
// Build one per operation (one listing, one log write) and drop it at the end, so that `logout`
// closes the file once the operations in flight are done; a manager made before `logout`
// finishes on the connection it holds. It has no lock of its own: any thread may use its own
// manager. Failures are the display texts of the errors.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"
#include "domains/transaction/records.h"
#include "platform/sqlite/connection.h"

namespace pelmor::transaction {

inline constexpr uint32_t DEFAULT_LIST_LIMIT = 200;
inline constexpr uint32_t DEFAULT_LIST_OFFSET = 0;

class TransactionManager {
public:
    // Fails with the session error's text as a plain text when no database is unsealed.
    [[nodiscard]] static Result<TransactionManager> create();

    // Writes one log row (see db::upsert_transaction); fails with the database library's text.
    [[nodiscard]] Status<Error> upsert(const TransactionLogEntry& entry) const;

    // One page of the log, newest first; a row that does not read fails the whole page.
    [[nodiscard]] Result<std::vector<TransactionRecord>> list(uint32_t limit, uint32_t offset) const;

    // The pending transfers (see transfer_log.h): kept unless another of the payer to the same
    // cluster is pending (its signature is answered then, and nothing is kept), forgotten (nothing
    // to forget is no failure), and all of them, oldest first.
    [[nodiscard]] Result<std::optional<std::string>> keep_pending_unless_held(const PendingTransfer& pending) const;
    [[nodiscard]] Status<Error> forget_pending(std::string_view signature) const;
    [[nodiscard]] Result<std::vector<PendingTransfer>> pending() const;

    // The pending sends other than transfers (held_sends.h), as the pending transfers.
    [[nodiscard]] Result<std::optional<std::string>> keep_pending_send_unless_held(const PendingSend& pending) const;
    [[nodiscard]] Status<Error> forget_pending_send(std::string_view signature) const;
    [[nodiscard]] Result<std::vector<PendingSend>> pending_sends() const;

    // Whether the log holds a row of `signature`.
    [[nodiscard]] Result<bool> logged(std::string_view signature) const;

private:
    explicit TransactionManager(sqlite::SharedConnection connection) : m_connection(std::move(connection)) {}
    sqlite::SharedConnection m_connection;
};

}  // namespace pelmor::transaction
