#include "domains/ultra/manager.h"

#include <algorithm>
#include <iterator>

#include "core/text.h"
#include "domains/ultra/fetched_orders.h"
#include "domains/wallet/signing.h"
#include "platform/crypto/base64.h"
#include "platform/runtime/runtime.h"

namespace pelmor::ultra {
namespace {

using solana::AccountInfo;
using solana::Pubkey;

// The wallet's key pair from its stored secret key; the public key stored beside it is not used.
Result<solana::Keypair, UltraError> load_signing_keypair(std::string_view wallet_id) {
    auto keypair = wallet::load_signing_keypair(wallet_id);
    if (!keypair && keypair.error().vault)
        return fail(UltraError(*std::move(keypair).error().vault));
    if (!keypair)
        return fail(UltraError::sign("wallet key is not a base58 Solana keypair: " + keypair.error().key_reason));
    return std::move(keypair).value();
}

// getMultipleAccounts in requests of at most MAX_MULTIPLE_ACCOUNTS addresses.
Result<std::vector<std::optional<AccountInfo>>> read_accounts(const solana::RpcClient& client,
                                                              std::span<const Pubkey> addresses) {
    std::vector<std::optional<AccountInfo>> accounts;
    accounts.reserve(addresses.size());
    for (size_t at = 0; at < addresses.size(); at += solana::MAX_MULTIPLE_ACCOUNTS) {
        const auto chunk = addresses.subspan(at, std::min(solana::MAX_MULTIPLE_ACCOUNTS, addresses.size() - at));
        auto found = TRY(client.get_multiple_accounts(chunk));
        std::ranges::move(found, std::back_inserter(accounts));
    }
    return accounts;
}

// The writable addresses that the message loads from its address lookup tables.
Result<std::vector<Pubkey>> loaded_writable_addresses(const solana::RpcClient& client,
                                                      const solana::VersionedMessage& message) {
    std::vector<Pubkey> tables;
    for (const auto& lookup : message.address_table_lookups)
        tables.push_back(lookup.account_key);
    if (tables.empty())
        return std::vector<Pubkey>();
    auto accounts = read_accounts(client, tables);
    if (!accounts)
        return fail_text("its address lookup tables could not be read: " + accounts.error().message);
    std::vector<Pubkey> writable;
    for (size_t i = 0; i < tables.size(); ++i) {
        LoadedAddresses loaded = TRY(loaded_addresses(message.address_table_lookups[i], accounts.value()[i]));
        std::ranges::move(loaded.writable, std::back_inserter(writable));
    }
    return writable;
}

Status<Error> check_on_node(const solana::RpcClient& client, const solana::VersionedTransaction& transaction,
                            const Pubkey& wallet, const OrderInput& input) {
    const solana::VersionedMessage& message = transaction.message();
    const std::vector<Pubkey> loaded = TRY(loaded_writable_addresses(client, message));
    const std::vector<Pubkey> addresses = accounts_to_compare(message, loaded, wallet);

    auto before = read_accounts(client, addresses);
    if (!before)
        return fail_text("the wallet's accounts could not be read: " + before.error().message);
    auto simulation = client.simulate_transaction(transaction.serialize(), addresses);
    if (!simulation)
        return fail_text("the simulation failed: " + simulation.error().message);
    if (!simulation->err.is_null())
        return fail_text("the simulation failed: " + solana::transaction_error_text(simulation->err));

    std::vector<AccountChange> changes;
    changes.reserve(addresses.size());
    for (size_t i = 0; i < addresses.size(); ++i)
        changes.push_back({addresses[i], std::move(before.value()[i]), std::move(simulation->accounts[i])});
    // Only the fee payer pays the network.
    const bool pays_fee = !message.static_account_keys.empty() && message.static_account_keys.front() == wallet;
    return judge_changes(wallet, input, pays_fee ? network_fee_bound(message) : 0, changes);
}

}  // namespace

Result<UltraOrderFull, UltraError> get_order(const http::Transport& aggregator, OrderRequest request) {
    request.wallet_pubkey = std::string(trim_unicode(request.wallet_pubkey));
    request.input_mint = std::string(trim_unicode(request.input_mint));
    request.output_mint = std::string(trim_unicode(request.output_mint));
    auto order = request_order(aggregator, request);
    if (order)
        remember_fetched_order(order.value());
    return order;
}

Result<solana::VersionedTransaction, UltraError> read_order_transaction(std::string_view transaction_base64,
                                                                        const Pubkey& signer) {
    auto wire = crypto::base64_decode(trim_unicode(transaction_base64));
    if (!wire)
        return fail(UltraError::sign("the order's transaction is not base64"));
    auto transaction = solana::VersionedTransaction::deserialize(wire.value());
    if (!transaction)
        return fail(UltraError::sign(transaction.error().message));
    if (!transaction->message().signer_index(signer))
        return fail(UltraError::sign("wallet " + signer.to_base58() +
                                     " is not a required signer of the order's transaction"));
    return std::move(transaction).value();
}

Status<UltraError> check_order_transaction(const solana::RpcClient& client,
                                           const solana::VersionedTransaction& transaction, const Pubkey& wallet,
                                           const OrderInput& input) {
    runtime::BlockingScope waiting;
    auto checked = check_on_node(client, transaction, wallet, input);
    if (!checked)
        return fail(UltraError::mismatch(checked.error().message));
    return {};
}

Result<UltraExecuteResponse, UltraError> execute_order(const http::Transport& aggregator, const solana::RpcClient& client,
                                                       std::string_view wallet_id,
                                                       std::string_view transaction_base64, std::string_view request_id) {
    const std::string signed_transaction = TRY(([&]() -> Result<std::string, UltraError> {
        const solana::Keypair signer = TRY(load_signing_keypair(wallet_id));
        solana::VersionedTransaction transaction = TRY(read_order_transaction(transaction_base64, signer.pubkey()));
        auto input = fetched_order_input(request_id, transaction.serialize());
        if (!input)
            return fail(UltraError::mismatch("no order fetched with this request id holds this transaction"));
        if (!*input)
            return fail(UltraError::mismatch(input->error().message));
        TRY(check_order_transaction(client, transaction, signer.pubkey(), input->value()));
        if (!transaction.sign(signer))
            return fail(UltraError::sign("wallet " + signer.pubkey().to_base58() +
                                         " is not a required signer of the order's transaction"));
        return crypto::base64_encode(transaction.serialize());
    })());
    return request_execute(aggregator, signed_transaction, request_id);
}

}  // namespace pelmor::ultra
