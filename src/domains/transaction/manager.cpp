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

}  // namespace pelmor::transaction
