#pragma once
// Runs a command's database work on the session's connection. No connection (nothing unsealed)
// and a failure of the work both become the command's failure, shown as the domain error's text.
// Any thread may call it; the reference to the connection lives as long as the work runs.

#include <utility>

#include "command/command.h"
#include "session/global_session.h"

namespace pelmor::session {

// `DomainError` wraps a SessionError; `work(sqlite::Connection&)` answers a Result whose value
// converts to the answer's JSON.
template <typename DomainError, typename Work>
[[nodiscard]] command::CommandResult with_connection(Work&& work) {
    auto connection = session_connection();
    if (!connection)
        return command::command_error(DomainError(connection.error()));
    auto answer = std::forward<Work>(work)(**connection);
    if (!answer)
        return command::command_error(answer.error());
    return command::OrderedJson(std::move(answer).value());
}

}  // namespace pelmor::session
