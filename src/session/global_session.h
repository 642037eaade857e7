#pragma once
// The process-wide session: the RPC URL of the running session and the one open database
// connection, each in its own slot behind its own lock.
//
// Any thread may call these functions. A lock is held only for one copy, one replacement or one
// clearing, never across a wait, and never together with the other lock. A caller of
// `session_connection` keeps its reference for as long as it works; the connection closes when
// the last holder lets go, even after `logout`.

#include <optional>
#include <string>

#include "core/errors.h"
#include "core/result.h"
#include "platform/sqlite/connection.h"

namespace pelmor::session {

// A new shared reference to the session's connection, or NotUnsealed when none is installed.
[[nodiscard]] Result<sqlite::SharedConnection, SessionError> session_connection();

// A copy of the session's RPC URL, or none when unset.
[[nodiscard]] std::optional<std::string> session_rpc_url();

// The URL that RPC clients of the session talk to: the session's URL, else the devnet setting.
[[nodiscard]] std::string session_rpc_endpoint();

// Installs a just-opened connection; the previous one closes when its last holder lets go.
void set_session_connection(std::unique_ptr<sqlite::Connection> connection);

// Replaces the session's RPC URL.
void set_session_rpc_url(std::string url);

// Empties both slots.
void clear_session();

// The command `set_rpc_url_cmd`: refuses a blank URL ("RPC URL must not be empty"), otherwise
// stores the text exactly as given.
[[nodiscard]] Status<Error> set_rpc_url_cmd(std::string url);

// The command `logout`.
void logout();

}  // namespace pelmor::session
