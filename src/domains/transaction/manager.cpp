/*
 * Passes each operation on the transaction log and the pending records to the db functions, on the
 * session connection the manager took in create. Errors travel back unchanged through TRY, and no
 * state is kept here besides that connection.
 */
#include "domains/transaction/manager.h"

#include "domains/transaction/db.h"
#include "session/global_session.h"

namespace pelmor::transaction {

Result<TransactionManager> TransactionManager::create() {
    // Without a session connection TRY returns the error here, so the constructor runs only once a
    // connection was obtained.
    return TransactionManager(TRY(session::session_connection()));
}

Status<Error> TransactionManager::upsert(const TransactionLogEntry& entry) const {
    TRY(db::upsert_transaction(*m_connection, entry));
    return {};
}

Result<std::vector<TransactionRecord>> TransactionManager::list(uint32_t limit, uint32_t offset) const {
    return TRY(db::list_transactions(*m_connection, limit, offset));
}

// Success has two meanings: an empty optional says the record was kept, a signature says another
// transfer holds and this one was not. Callers must look inside the optional.
Result<std::optional<std::string>> TransactionManager::keep_pending_unless_held(const PendingTransfer& pending) const {
    return TRY(db::keep_pending_transfer_unless_held(*m_connection, pending));
}

Status<Error> TransactionManager::forget_pending(std::string_view signature) const {
    TRY(db::delete_pending_transfer(*m_connection, signature));
    return {};
}

Result<std::vector<PendingTransfer>> TransactionManager::pending() const {
    return TRY(db::list_pending_transfers(*m_connection));
}

// Answers like keep_pending_unless_held, with the hold taken from `pending.hold` and its cluster.
Result<std::optional<std::string>> TransactionManager::keep_pending_send_unless_held(const PendingSend& pending) const {
    return TRY(db::keep_pending_send_unless_held(*m_connection, pending));
}

Status<Error> TransactionManager::forget_pending_send(std::string_view signature) const {
    TRY(db::delete_pending_send(*m_connection, signature));
    return {};
}

Result<std::vector<PendingSend>> TransactionManager::pending_sends() const {
    return TRY(db::list_pending_sends(*m_connection));
}

Result<bool> TransactionManager::logged(std::string_view signature) const {
    return TRY(db::has_transaction(*m_connection, signature));
}

}  // namespace pelmor::transaction
