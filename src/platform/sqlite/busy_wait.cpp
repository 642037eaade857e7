#include "platform/sqlite/busy_wait.h"

#include <random>
#include <thread>

namespace pelmor::sqlite::detail {
namespace {

// Between a quarter and one and a quarter milliseconds, so that waiters do not move in step.
void short_sleep() {
    thread_local std::minstd_rand s_random{std::random_device{}()};
    std::this_thread::sleep_for(std::chrono::microseconds(250 + s_random() % 1000));
}

int wait_for_lock(void*, int tries) {
    // The engine calls the handler on the thread that waits, counting from 0 for each lock.
    thread_local std::chrono::steady_clock::time_point s_first_try;
    const auto now = std::chrono::steady_clock::now();
    if (tries == 0)
        s_first_try = now;
    if (now - s_first_try >= BUSY_TIMEOUT)
        return 0;  // give up: the statement fails with SQLITE_BUSY
    short_sleep();
    return 1;
}

}  // namespace

void install_busy_handler(sqlite3* db) { sqlite3_busy_handler(db, wait_for_lock, nullptr); }

bool BusyRetry::worth_another_try(sqlite3* db) const {
    return (sqlite3_extended_errcode(db) & 0xFF) == SQLITE_BUSY && std::chrono::steady_clock::now() < m_deadline;
}

void BusyRetry::pause() const { short_sleep(); }

}  // namespace pelmor::sqlite::detail
