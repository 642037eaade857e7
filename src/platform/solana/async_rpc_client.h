#pragma once
// The "asynchronous" RPC client of the SOL transfer and the RPC status.
//
// Our runtime has no coroutines, so this is deliberately small: the blocking client's API, each
// call wrapped in a runtime::BlockingScope so that a command task waiting on the network (or on
// the 500 ms confirmation sleeps) gives its worker slot to other tasks for the duration. Call it
// from a runtime task or from the pool for blocking work; from any other thread the scope is a
// no-op and it behaves exactly like RpcClient.

#include "platform/solana/rpc_client.h"

namespace pelmor::solana {

class AsyncRpcClient {
public:
    explicit AsyncRpcClient(ClientConfig config) : m_client(std::move(config)) {}
    AsyncRpcClient(ClientConfig config, std::shared_ptr<const http::Transport> transport)
        : m_client(std::move(config), std::move(transport)) {}

    [[nodiscard]] const std::string& url() const { return m_client.url(); }
    [[nodiscard]] const RpcClient& blocking() const { return m_client; }

    // The raw request: method and parameters in, the `result` member out.
    [[nodiscard]] Result<nlohmann::json> send(const std::string& method, nlohmann::json params) const;
    [[nodiscard]] Result<uint64_t> get_balance(const Pubkey& account) const;
    [[nodiscard]] Result<Hash> get_latest_blockhash() const;
    [[nodiscard]] Result<LatestBlockhash> get_latest_blockhash_with_context() const;
    [[nodiscard]] Result<Signature, SendError> send_and_confirm_transaction(const Transaction& transaction,
                                                                           uint64_t last_valid_block_height) const;

private:
    RpcClient m_client;
};

}  // namespace pelmor::solana
