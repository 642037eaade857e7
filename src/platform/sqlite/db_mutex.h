#pragma once
// Holds a connection's own mutex (sqlite3_db_mutex) for one scope. In the serialised mode the
// mutex is recursive, so engine calls made while it is held enter it again without harm. Used
// to read the engine's message and change count together with the call they belong to.
// Internal to src/platform/sqlite.

#include <sqlite3.h>

namespace pelmor::sqlite::detail {

class DbMutexLock {
public:
    explicit DbMutexLock(sqlite3* db) : m_mutex(sqlite3_db_mutex(db)) { sqlite3_mutex_enter(m_mutex); }
    ~DbMutexLock() { sqlite3_mutex_leave(m_mutex); }
    DbMutexLock(const DbMutexLock&) = delete;
    DbMutexLock& operator=(const DbMutexLock&) = delete;

private:
    sqlite3_mutex* m_mutex;
};

}  // namespace pelmor::sqlite::detail
