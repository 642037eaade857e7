#include "platform/sqlite/exclusive_transaction.h"

#include "platform/sqlite/db_mutex.h"

namespace pelmor::sqlite {

Status<DbError> run_exclusive_transaction(Connection& connection, const std::function<Status<DbError>()>& work) {
    // The lock outlives the transaction guard: a rollback also runs under it.
    detail::DbMutexLock lock(connection.handle());
    auto transaction = TRY(Transaction::begin_immediate(connection));
    TRY(work());
    TRY(transaction.commit());
    return {};
}

}  // namespace pelmor::sqlite
