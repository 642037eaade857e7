// One answer body of the RPC node, given to every method of the client, and the token accounts
// of an owner read from it as the synchronization does.

#include <cstddef>
#include <cstdint>
#include <string>

#include "domains/account/sync.h"
#include "fixed_answer.h"
#include "platform/solana/rpc_client.h"

namespace {

using pelmor::fuzz::FixedAnswer;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace pelmor::solana;
    ClientConfig config;
    config.url = "http://127.0.0.1:1/devnet";
    const RpcClient client(config, std::make_shared<FixedAnswer>(std::string(reinterpret_cast<const char*>(data), size)));
    const Pubkey key{};
    (void)client.get_account_info(key, AccountEncoding::Base64);
    (void)client.get_account_info(key, AccountEncoding::Base64Zstd);
    (void)client.get_balance(key);
    (void)client.get_latest_blockhash();
    (void)client.get_minimum_balance_for_rent_exemption(165);
    (void)client.get_token_supply(key);
    (void)client.get_health();
    (void)client.get_signature_statuses({Signature{}});
    if (auto raw = client.request("getTransaction", nullptr); raw && raw->is_object() && raw->contains("err"))
        (void)transaction_error_text((*raw)["err"]);
    if (auto accounts = client.get_token_accounts_by_owner(key, key))
        (void)pelmor::account::read_token_account_rows(key, *accounts, {});
    return 0;
}
