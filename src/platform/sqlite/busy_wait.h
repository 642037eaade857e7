#pragma once
// Waiting for another connection's lock on the same file (another process, or a second
// connection of this one: a password check, a second unseal). Internal to src/platform/sqlite.
//
// The engine waits through its busy handler only while the connection holds no read lock. A
// connection that other threads share often does (another thread's statement is still running),
// and then a write meets a writer of another connection with SQLITE_BUSY at once: waiting there
// could deadlock, because the other writer may be waiting for our read lock to go. So we wait
// ourselves, outside the connection's mutex, so that our running statements can finish and
// let their read lock go, and try again until BUSY_TIMEOUT has passed since the first try.

#include <sqlite3.h>

#include <chrono>

namespace pelmor::sqlite::detail {

// How long a statement waits for a lock held by another connection before it fails with
// "database is locked".
inline constexpr std::chrono::milliseconds BUSY_TIMEOUT{5000};

// Longer than the longest of the busy handler's sleeps (short_sleep), so that a waiter tries again
// within it.
inline constexpr std::chrono::microseconds WRITER_HANDOVER{3000};

// The connection's busy handler: short sleeps until BUSY_TIMEOUT. The engine's own handler sleeps
// up to 100 ms between tries, so next to a busy writer it rarely catches the lock free.
void install_busy_handler(sqlite3* db);

// One operation's retries after SQLITE_BUSY.
class BusyRetry {
public:
    BusyRetry() : m_deadline(std::chrono::steady_clock::now() + BUSY_TIMEOUT) {}

    // Whether the last failure on `db` was a busy lock and there is time left to try again. Call
    // it under the connection's mutex, right after the failure.
    [[nodiscard]] bool worth_another_try(sqlite3* db) const;
    // A short sleep; call it without holding the connection's mutex.
    void pause() const;

private:
    std::chrono::steady_clock::time_point m_deadline;
};

}  // namespace pelmor::sqlite::detail
