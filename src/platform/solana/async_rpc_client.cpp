#include "platform/solana/async_rpc_client.h"

#include "platform/runtime/runtime.h"

namespace pelmor::solana {

Result<nlohmann::json> AsyncRpcClient::send(const std::string& method, nlohmann::json params) const {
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

Result<Signature> AsyncRpcClient::send_and_confirm_transaction(const Transaction& transaction) const {
    runtime::BlockingScope waiting;
    return m_client.send_and_confirm_transaction(transaction);
}

}  // namespace pelmor::solana
