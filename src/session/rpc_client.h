#pragma once
// The RPC clients of the session: built anew for every operation from the session's RPC URL, or
// the devnet setting when the session has none; 30 s per request, commitment "finalized".
// Building does no network work and cannot fail. Any thread may call these.

#include <string>

#include "platform/solana/async_rpc_client.h"
#include "platform/solana/rpc_client.h"

namespace pelmor::session {

// The client settings every session client uses, for `url`.
[[nodiscard]] solana::ClientConfig rpc_client_config(std::string url);

// The blocking client of the session.
[[nodiscard]] solana::RpcClient session_rpc_client();

// An asynchronous client for `url` with the session's settings (the SOL transfer and the RPC
// status choose their URL themselves).
[[nodiscard]] solana::AsyncRpcClient async_rpc_client(std::string url);

}  // namespace pelmor::session
