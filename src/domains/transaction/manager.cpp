#include "domains/transaction/manager.h"

#include "domains/transaction/db.h"
#include "session/global_session.h"

namespace pelmor::transaction {

Result<TransactionManager> TransactionManager::create() {
    auto connection = session::session_connection();
    if (!connection)
        return fail_text(std::string(connection.error().display()));
    return TransactionManager(std::move(connection).value());
}

Status<Error> TransactionManager::upsert(const TransactionLogEntry& entry) const {
    auto status = db::upsert_transaction(*m_connection, entry);
    if (!status)
        return fail_text(status.error().display());
    return {};
}

Result<std::vector<TransactionRecord>> TransactionManager::list(uint32_t limit, uint32_t offset) const {
    auto records = db::list_transactions(*m_connection, limit, offset);
    if (!records)
        return fail_text(records.error().display());
    return std::move(records).value();
}

Status<Error> TransactionManager::keep_pending(const PendingTransfer& pending) const {
    auto status = db::insert_pending_transfer(*m_connection, pending);
    if (!status)
        return fail_text(status.error().display());
    return {};
}

Status<Error> TransactionManager::forget_pending(std::string_view signature) const {
    auto status = db::delete_pending_transfer(*m_connection, signature);
    if (!status)
        return fail_text(status.error().display());
    return {};
}

Result<std::vector<PendingTransfer>> TransactionManager::pending() const {
    auto pending = db::list_pending_transfers(*m_connection);
    if (!pending)
        return fail_text(pending.error().display());
    return std::move(pending).value();
}

}  // namespace pelmor::transaction
