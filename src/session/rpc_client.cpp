/*
 * Turns an RPC URL into a client with finalized commitment and the default time-out; both client
 * makers go through rpc_client_config, so their clients differ in the URL alone.
 */
#include "session/rpc_client.h"

#include "session/global_session.h"

namespace pelmor::session {

solana::ClientConfig rpc_client_config(std::string url) {
    solana::ClientConfig config;
    config.url = std::move(url);
    config.commitment = solana::Commitment::Finalized;
    config.timeout = solana::DEFAULT_RPC_TIMEOUT;
    return config;
}

solana::RpcClient session_rpc_client() { return rpc_client(session_rpc_endpoint()); }

solana::RpcClient rpc_client(std::string url) { return solana::RpcClient(rpc_client_config(std::move(url))); }

}  // namespace pelmor::session
