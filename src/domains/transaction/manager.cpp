#include "domains/transaction/manager.h"

#include "domains/transaction/db.h"
#include "session/global_session.h"

namespace pelmor::transaction {

Result<TransactionManager> TransactionManager::create() {
    return TransactionManager(TRY(session::session_connection()));
}

Status<Error> TransactionManager::upsert(const TransactionLogEntry& entry) const {
    TRY(db::upsert_transaction(*m_connection, entry));
    return {};
}

Result<std::vector<TransactionRecord>> TransactionManager::list(uint32_t limit, uint32_t offset) const {
    return TRY(db::list_transactions(*m_connection, limit, offset));
}

Status<Error> TransactionManager::keep_pending(const PendingTransfer& pending) const {
    TRY(db::insert_pending_transfer(*m_connection, pending));
    return {};
}

Status<Error> TransactionManager::forget_pending(std::string_view signature) const {
    TRY(db::delete_pending_transfer(*m_connection, signature));
    return {};
}

Result<std::vector<PendingTransfer>> TransactionManager::pending() const {
    return TRY(db::list_pending_transfers(*m_connection));
}

Result<bool> TransactionManager::logged(std::string_view signature) const {
    return TRY(db::has_transaction(*m_connection, signature));
}

}  // namespace pelmor::transaction
