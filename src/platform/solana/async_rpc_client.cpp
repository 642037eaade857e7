/*
 * Forwards each call to the blocking RPC client while a runtime::BlockingScope lives on the stack.
 * The result is built before the scope is destroyed, so the scope covers the entire wait, and it
 * ends on an exception as well as on a return.
 */
#include "platform/solana/async_rpc_client.h"

#include "platform/runtime/runtime.h"

namespace pelmor::solana {

Result<nlohmann::json> AsyncRpcClient::send(const std::string& method, nlohmann::json params) const {
    // The scope needs a name: an unnamed temporary would end at the semicolon, before the request
    // starts.
    runtime::BlockingScope waiting;
    return m_client.request(method, std::move(params));
}

Result<uint64_t> AsyncRpcClient::get_balance(const Pubkey& account) const {
    runtime::BlockingScope waiting;
    return m_client.get_balance(account);
}

Result<Hash> AsyncRpcClient::get_latest_blockhash() const {
    runtime::BlockingScope waiting;
    return m_client.get_latest_blockhash();
}

Result<LatestBlockhash> AsyncRpcClient::get_latest_blockhash_with_context() const {
    runtime::BlockingScope waiting;
    return m_client.get_latest_blockhash_with_context();
}

Result<Signature, SendError> AsyncRpcClient::send_and_confirm_transaction(const Transaction& transaction,
                                                                          uint64_t last_valid_block_height) const {
    runtime::BlockingScope waiting;
    return m_client.send_and_confirm_transaction(transaction, last_valid_block_height);
}

}  // namespace pelmor::solana
