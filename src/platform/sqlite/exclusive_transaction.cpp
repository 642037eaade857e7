#include "platform/sqlite/exclusive_transaction.h"

#include <thread>

#include "platform/sqlite/busy_wait.h"
#include "platform/sqlite/db_mutex.h"

namespace pelmor::sqlite {

Status<DbError> run_exclusive_transaction(Connection& connection, const std::function<Status<DbError>()>& work) {
    detail::BusyRetry retry;
    for (;;) {
        {
            // The lock outlives the transaction guard: a rollback also runs under it.
            detail::DbMutexLock lock(connection.handle());
            auto transaction = Transaction::begin_immediate(connection);
            if (transaction) {
                TRY(work());
                TRY(transaction->commit());
                return {};
            }
            // BEGIN IMMEDIATE meets another connection's write lock at once, without the busy
            // handler, while another thread's statement keeps a read lock on this connection.
            if (!retry.worth_another_try(connection.handle()))
                return fail(std::move(transaction).error());
        }
        // Outside the mutex, so that those statements can end and let their read lock go.
        retry.pause();
    }
}

Status<DbError> run_uninterrupted(Connection& connection, const std::function<Status<DbError>()>& work) {
    detail::DbMutexLock lock(connection.handle());
    return work();
}

void let_waiting_writers_in() { std::this_thread::sleep_for(detail::WRITER_HANDOVER); }

}  // namespace pelmor::sqlite
