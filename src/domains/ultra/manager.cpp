#include "domains/ultra/manager.h"

#include <algorithm>
#include <iterator>

#include "core/settings.h"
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

// What an order's accounts may hold: an order book reaches several MiB, and no transaction loads
// more than the runtime allows. The simulated state may be larger by what the transaction makes
// or grows (the runtime's bound on new data in one transaction is twice the largest account).
constexpr solana::AccountDataBound ACCOUNTS_BEFORE{solana::MAX_ACCOUNT_SIZE, solana::MAX_TRANSACTION_ACCOUNT_DATA};
constexpr solana::AccountDataBound ACCOUNTS_AFTER{solana::MAX_ACCOUNT_SIZE,
                                                  solana::MAX_TRANSACTION_ACCOUNT_DATA + 2 * solana::MAX_ACCOUNT_SIZE};

// Reads `addresses` in requests of at most MAX_MULTIPLE_ACCOUNTS, with the data bound of a
// transaction's accounts; answers what the check keeps of each. A request that fails is asked
// again one account at a time, so that the failure names the account it belongs to.
Result<std::vector<std::optional<AccountState>>> read_states(const solana::RpcClient& client,
                                                             std::span<const Pubkey> addresses, const Pubkey& wallet) {
    std::vector<std::optional<AccountState>> states;
    states.reserve(addresses.size());
    uint64_t data = 0;
    const auto keep = [&](std::vector<std::optional<AccountInfo>> accounts) -> Status<Error> {
        for (auto& account : accounts) {
            if (account)
                data += account->data.size();
            states.emplace_back(account ? std::optional(account_state(*account, wallet)) : std::nullopt);
            account.reset();
        }
        if (data > ACCOUNTS_BEFORE.total)
            return fail_text("the accounts it writes hold more than " + http::size_text(ACCOUNTS_BEFORE.total) +
                             " of data, more than a transaction may load");
        return {};
    };
    for (size_t at = 0; at < addresses.size(); at += solana::MAX_MULTIPLE_ACCOUNTS) {
        const auto chunk = addresses.subspan(at, std::min(solana::MAX_MULTIPLE_ACCOUNTS, addresses.size() - at));
        auto found = client.get_multiple_accounts(chunk, solana::AccountEncoding::Base64, ACCOUNTS_BEFORE);
        if (found) {
            TRY(keep(std::move(found).value()));
            continue;
        }
        for (const auto& address : chunk) {
            const Pubkey one[] = {address};
            auto single = client.get_multiple_accounts(one, solana::AccountEncoding::Base64, ACCOUNTS_BEFORE);
            if (!single)
                return fail_text("the account " + address.to_base58() + " could not be read: " + single.error().message);
            TRY(keep(std::move(single).value()));
        }
    }
    return states;
}

// The addresses of the writable accounts that the message loads from its address lookup tables.
Result<std::vector<Pubkey>> loaded_writable_addresses(const solana::RpcClient& client,
                                                      const solana::VersionedMessage& message) {
    std::vector<Pubkey> tables;
    for (const auto& lookup : message.address_table_lookups)
        tables.push_back(lookup.account_key);
    std::vector<Pubkey> writable;
    for (size_t at = 0; at < tables.size(); at += solana::MAX_MULTIPLE_ACCOUNTS) {
        const auto chunk = std::span(tables).subspan(at, std::min(solana::MAX_MULTIPLE_ACCOUNTS, tables.size() - at));
        // A table holds at most 256 addresses.
        auto accounts = client.get_multiple_accounts(chunk);
        if (!accounts)
            return fail_text("its address lookup tables could not be read: " + accounts.error().message);
        for (size_t i = 0; i < chunk.size(); ++i) {
            LoadedAddresses loaded =
                TRY(loaded_addresses(message.address_table_lookups[at + i], accounts.value()[i]));
            std::ranges::move(loaded.writable, std::back_inserter(writable));
        }
    }
    return writable;
}

// The rent-exempt minimum of each size that the judgement needs.
Result<RentBySize> read_rents(const solana::RpcClient& client, const std::set<uint64_t>& sizes) {
    RentBySize rent;
    for (const uint64_t size : sizes) {
        auto minimum = client.get_minimum_balance_for_rent_exemption(size);
        if (!minimum)
            return fail_text("the rent of a token account could not be read: " + minimum.error().message);
        rent[size] = minimum.value();
    }
    return rent;
}

Status<Error> check_on_node(const solana::RpcClient& client, const solana::VersionedTransaction& transaction,
                            const Pubkey& wallet, const OrderInput& input) {
    const solana::VersionedMessage& message = transaction.message();
    TRY(check_expires_with_blockhash(message));
    // Only the fee payer pays the network.
    const bool pays_fee = !message.static_account_keys.empty() && message.static_account_keys.front() == wallet;
    const NetworkFee fee = network_fee(message);
    if (pays_fee)
        TRY(check_priority_fee(fee, settings::max_priority_fee_lamports()));

    const std::vector<Pubkey> loaded = TRY(loaded_writable_addresses(client, message));
    const std::vector<Pubkey> addresses = accounts_to_compare(message, loaded, wallet);
    std::vector<std::optional<AccountState>> before = TRY(read_states(client, addresses, wallet));

    std::vector<AccountChange> changes;
    changes.reserve(addresses.size());
    {
        auto simulation = client.simulate_transaction(transaction.serialize(), addresses, ACCOUNTS_AFTER);
        if (!simulation)
            return fail_text("the simulation failed: " + simulation.error().message);
        if (!simulation->err.is_null())
            return fail_text("the simulation failed: " + solana::transaction_error_text(simulation->err));
        for (size_t i = 0; i < addresses.size(); ++i) {
            auto& after = simulation->accounts[i];
            changes.push_back({addresses[i], std::move(before[i]),
                               after ? std::optional(account_state(*after, wallet)) : std::nullopt});
            after.reset();
        }
    }
    const RentBySize rent = TRY(read_rents(client, rent_sizes_needed(wallet, changes)));
    return judge_changes(wallet, input, pays_fee ? fee.total() : 0, changes, rent);
}

}  // namespace

Result<UltraOrderFull, UltraError> get_order(const http::Transport& aggregator, OrderRequest request) {
    request.wallet_pubkey = std::string(trim_unicode(request.wallet_pubkey));
    request.input_mint = std::string(trim_unicode(request.input_mint));
    request.output_mint = std::string(trim_unicode(request.output_mint));
    auto order = request_order(aggregator, request);
    if (order)
        remember_fetched_order(order.value(), AskedOrder{request.wallet_pubkey, request.input_mint, request.amount});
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
        const auto fetched = find_fetched_order(request_id, transaction.serialize());
        if (!fetched)
            return fail(UltraError::mismatch("no order fetched with this request id holds this transaction"));
        if (!fetched->input)
            return fail(UltraError::mismatch(fetched->input.error().message));
        auto input = asked_input(fetched->input.value(), fetched->asked, signer.pubkey());
        if (!input)
            return fail(UltraError::mismatch(input.error().message));
        TRY(check_order_transaction(client, transaction, signer.pubkey(), input.value()));
        if (!transaction.sign(signer))
            return fail(UltraError::sign("wallet " + signer.pubkey().to_base58() +
                                         " is not a required signer of the order's transaction"));
        return crypto::base64_encode(transaction.serialize());
    })());
    return request_execute(aggregator, signed_transaction, request_id);
}

}  // namespace pelmor::ultra
