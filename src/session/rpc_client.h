#pragma once
// The RPC clients of the session: built anew for every operation from the session's RPC URL, or
// the devnet setting when the session has none; 30 s per request, commitment "finalized".
// Building does no network work and cannot fail. Any thread may call these.

#include <string>

#include "platform/solana/rpc_client.h"

namespace pelmor::session {

// The client settings every session client uses, for `url`.
[[nodiscard]] solana::ClientConfig rpc_client_config(std::string url);

// The client of the session's endpoint (session_rpc_endpoint).
[[nodiscard]] solana::RpcClient session_rpc_client();

// A client for `url` with the session's settings (the RPC status and the swap order's check
// choose their URL themselves).
[[nodiscard]] solana::RpcClient rpc_client(std::string url);

}  // namespace pelmor::session
