#pragma once
// A write transaction on a connection that other threads share (the session's connection), and
// work that other threads' statements must not come between.
//
// The engine's transaction belongs to the connection, not to a thread, so a plain BEGIN on a
// shared connection would take in whatever other threads run meanwhile. This holds the
// connection's own mutex from BEGIN IMMEDIATE to COMMIT or ROLLBACK: in the serialised mode every
// engine call of another thread enters that mutex first, so those calls wait until the
// transaction has ended and never land inside it. Keep the work short (a few statements, no
// network, no waiting on other threads): everyone else on the connection waits for it.

#include <functional>

#include "core/errors.h"
#include "core/result.h"
#include "platform/sqlite/connection.h"

namespace pelmor::sqlite {

// Runs `work` inside one transaction: commits when it succeeds, rolls back when it or the commit
// fails, and answers the first failure.
[[nodiscard]] Status<DbError> run_exclusive_transaction(Connection& connection,
                                                        const std::function<Status<DbError>()>& work);

// Runs `work` while no statement of another thread runs on the connection, so that the
// statements of `work` meet the rows this process left between them (another process could still
// write in between: there is no transaction). The same rules as above: keep it short.
[[nodiscard]] Status<DbError> run_uninterrupted(Connection& connection, const std::function<Status<DbError>()>& work);

// Lets a connection of another process that waits for the write lock take it: a pause somewhat
// longer than the busy handler's longest sleep between its tries. A long write splits its work
// into short transactions and calls this between them, outside any transaction; without the
// pause the next BEGIN would nearly always come first and the waiting writer would still time out.
void let_waiting_writers_in();

}  // namespace pelmor::sqlite
