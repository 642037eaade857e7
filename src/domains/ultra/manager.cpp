#include "domains/ultra/manager.h"

#include <algorithm>
#include <iterator>

#include "core/settings.h"
#include "core/text.h"
#include "domains/ultra/errors.h"
#include "domains/ultra/fetched_orders.h"
#include "domains/wallet/signing.h"
#include "platform/crypto/base64.h"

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

// What the check keeps of an account as the node shows it. An account without lamports does not
// exist: the runtime removes it when the transaction ends, though a simulation may show it.
std::optional<AccountState> state_of(const std::optional<AccountInfo>& account, std::span<const Pubkey> controlled) {
    if (!account || account->lamports == 0)
        return std::nullopt;
    return account_state(*account, controlled);
}

// Reads `addresses` in requests of at most MAX_MULTIPLE_ACCOUNTS, with the data bound of a
// transaction's accounts; answers what the check keeps of each, looking in their data for the
// `controlled` keys. A request that fails is asked again one account at a time, so that the
// failure names the account it belongs to.
Result<std::vector<std::optional<AccountState>>> read_states(const solana::RpcClient& client,
                                                             std::span<const Pubkey> addresses,
                                                             std::span<const Pubkey> controlled) {
    std::vector<std::optional<AccountState>> states;
    states.reserve(addresses.size());
    uint64_t data = 0;
    const auto keep = [&](std::vector<std::optional<AccountInfo>> accounts) -> Status<Error> {
        for (auto& account : accounts) {
            if (account)
                data += account->data.size();
            states.push_back(state_of(account, controlled));
            account.reset();
        }
        if (data > ACCOUNTS_BEFORE.total)
            return fail_text("the accounts it names hold more than " + http::size_text(ACCOUNTS_BEFORE.total) +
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
                return fail_text(fill_in(UNREADABLE_ACCOUNT_PREFIX, {address.to_base58()}) + single.error().message);
            TRY(keep(std::move(single).value()));
        }
    }
    return states;
}

// The addresses that the message loads from its address lookup tables.
Result<LoadedAddresses> loaded_from_tables(const solana::RpcClient& client, const solana::VersionedMessage& message) {
    std::vector<Pubkey> tables;
    for (const auto& lookup : message.address_table_lookups)
        tables.push_back(lookup.account_key);
    LoadedAddresses all;
    for (size_t at = 0; at < tables.size(); at += solana::MAX_MULTIPLE_ACCOUNTS) {
        const auto chunk = std::span(tables).subspan(at, std::min(solana::MAX_MULTIPLE_ACCOUNTS, tables.size() - at));
        // A table holds at most 256 addresses.
        auto accounts = client.get_multiple_accounts(chunk);
        if (!accounts)
            return fail_text(std::string(UNREADABLE_LOOKUP_TABLES_PREFIX) + accounts.error().message);
        for (size_t i = 0; i < chunk.size(); ++i) {
            LoadedAddresses loaded =
                TRY(loaded_addresses(message.address_table_lookups[at + i], accounts.value()[i]));
            std::ranges::move(loaded.writable, std::back_inserter(all.writable));
            std::ranges::move(loaded.readonly, std::back_inserter(all.readonly));
        }
    }
    return all;
}

// A standard account of each of `mints`, with its rent-exempt minimum.
Result<StandardAccounts> read_standard_accounts(const solana::RpcClient& client, const std::set<Pubkey>& mints) {
    const std::vector<Pubkey> addresses(mints.begin(), mints.end());
    StandardAccounts standard;
    std::map<uint64_t, uint64_t> rent_by_size;
    for (size_t at = 0; at < addresses.size(); at += solana::MAX_MULTIPLE_ACCOUNTS) {
        const auto chunk =
            std::span(addresses).subspan(at, std::min(solana::MAX_MULTIPLE_ACCOUNTS, addresses.size() - at));
        auto accounts = client.get_multiple_accounts(chunk);
        if (!accounts)
            return fail_text("the mints of its token accounts could not be read: " + accounts.error().message);
        for (size_t i = 0; i < chunk.size(); ++i) {
            const auto& mint = accounts.value()[i];
            if (!mint)
                return fail_text("the mint " + chunk[i].to_base58() + " does not exist");
            auto account = standard_account(*mint);
            if (!account)
                return fail_text("the mint " + chunk[i].to_base58() + " " + account.error().message);
            if (!rent_by_size.contains(account->size)) {
                auto minimum = client.get_minimum_balance_for_rent_exemption(account->size);
                if (!minimum)
                    return fail_text(std::string(UNREADABLE_ACCOUNT_RENT_PREFIX) + minimum.error().message);
                rent_by_size[account->size] = minimum.value();
            }
            account->rent = rent_by_size[account->size];
            standard[chunk[i]] = std::move(account).value();
        }
    }
    return standard;
}

Status<Error> check_on_node(const solana::RpcClient& client, const solana::VersionedTransaction& transaction,
                            const Pubkey& wallet, const Trade& trade) {
    const solana::VersionedMessage& message = transaction.message();
    TRY(check_expires_with_blockhash(message));
    // Only the fee payer pays the network.
    const bool pays_fee = !message.static_account_keys.empty() && message.static_account_keys.front() == wallet;
    const NetworkFee fee = network_fee(message);
    if (pays_fee)
        TRY(check_priority_fee(fee, settings::max_priority_fee_lamports()));

    const LoadedAddresses loaded = TRY(loaded_from_tables(client, message));
    // Programs first: nothing of a transaction that calls a program no order may call is read or
    // simulated.
    const std::vector<OrderInstruction> instructions =
        TRY(resolve_instructions(message, loaded.writable, loaded.readonly));
    TRY(check_programs(instructions, TRY(swap_programs_of_settings())));
    const std::vector<Pubkey> compared = accounts_to_compare(message, loaded.writable, wallet);
    const std::vector<Pubkey> named = accounts_named(message, compared, loaded.readonly);

    // The multisigs the wallet signs in are found among every account the transaction names; the
    // accounts are read again when there are any, to find the accounts whose data names them.
    std::vector<Pubkey> controlled{wallet};
    std::vector<std::optional<AccountState>> before = TRY(read_states(client, named, controlled));
    const ControlledMultisigs multisigs = controlled_multisigs(wallet, named, before);
    if (!multisigs.listing.empty()) {
        controlled.insert(controlled.end(), multisigs.listing.begin(), multisigs.listing.end());
        before = TRY(read_states(client, named, controlled));
    }
    before.resize(compared.size());

    std::vector<AccountChange> changes;
    changes.reserve(compared.size());
    {
        auto simulation = client.simulate_transaction(transaction.serialize(), compared, ACCOUNTS_AFTER);
        if (!simulation)
            return fail_text("the simulation failed: " + simulation.error().message);
        if (!simulation->err.is_null())
            return fail_text("the simulation failed: " + solana::transaction_error_text(simulation->err));
        for (size_t i = 0; i < compared.size(); ++i) {
            auto& after = simulation->accounts[i];
            changes.push_back({compared[i], std::move(before[i]), state_of(after, controlled)});
            after.reset();
        }
    }
    const StandardAccounts standard = TRY(read_standard_accounts(client, standard_mints_needed(wallet, changes)));
    return judge_changes(wallet, multisigs, trade, pays_fee ? fee.total() : 0, changes, instructions, standard);
}

}  // namespace

Result<UltraOrderFull, UltraError> get_order(const http::Transport& aggregator, OrderRequest request) {
    request.wallet_pubkey = std::string(trim_unicode(request.wallet_pubkey));
    request.input_mint = std::string(trim_unicode(request.input_mint));
    request.output_mint = std::string(trim_unicode(request.output_mint));
    auto order = request_order(aggregator, request);
    if (order)
        remember_fetched_order(order.value(), request);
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
                                           const Trade& trade) {
    auto checked = check_on_node(client, transaction, wallet, trade);
    if (!checked)
        return fail(UltraError::mismatch(checked.error().message));
    return {};
}

namespace {

// The signature the swap goes by: the transaction's first, once its signer gave it. The wallet's
// own when it pays the fee; the aggregator's when it signed before the wallet, or when it names
// it in its answer. A signature counts only when it verifies as the fee payer's over the message:
// the aggregator's word alone is not believed.
std::optional<solana::Signature> first_signature(const solana::VersionedTransaction& transaction,
                                                 const std::optional<std::string>& named = std::nullopt) {
    const auto& keys = transaction.message().static_account_keys;
    const auto verifies = [&](const solana::Signature& signature) {
        return !keys.empty() && solana::verify_signature(keys.front(), transaction.message_bytes(), signature);
    };
    if (!transaction.signatures().empty() && verifies(transaction.signatures().front()))
        return transaction.signatures().front();
    if (!named)
        return std::nullopt;
    auto signature = solana::Signature::parse(*named);
    if (!signature || !verifies(signature.value()))
        return std::nullopt;
    return signature.value();
}

// The swap's outcome is unknown: it may land, so the user is told to look it up, never that it
// failed.
Failure<UltraError> outcome_unknown(const solana::VersionedTransaction& transaction,
                                    const std::optional<solana::Signature>& swap, const Pubkey& wallet,
                                    const std::string& reason) {
    if (swap)
        return fail(UltraError(HttpError{solana::unknown_outcome(*swap, reason).message}));
    // The aggregator's signature, which names the transaction, is not known: the wallet's own
    // finds it where a node looks up any signature of a transaction.
    const auto slot = transaction.message().signer_index(wallet);
    const std::string own = slot ? transaction.signatures()[*slot].to_base58() : std::string("?");
    return fail(UltraError(HttpError{"outcome unknown for the transaction the wallet signed as " + own +
                                     " (the aggregator did not give its own signature, which comes first): " + reason +
                                     "; look it up before sending again"}));
}

}  // namespace

Result<UltraExecuteResponse, UltraError> execute_order(const http::Transport& aggregator, const solana::RpcClient& client,
                                                       std::string_view wallet_id,
                                                       std::string_view transaction_base64, std::string_view request_id) {
    Pubkey wallet;
    const solana::VersionedTransaction transaction = TRY(([&]() -> Result<solana::VersionedTransaction, UltraError> {
        const solana::Keypair signer = TRY(load_signing_keypair(wallet_id));
        wallet = signer.pubkey();
        solana::VersionedTransaction transaction = TRY(read_order_transaction(transaction_base64, signer.pubkey()));
        const auto fetched = find_fetched_order(request_id, transaction.serialize());
        if (!fetched)
            return fail(UltraError::mismatch("no order fetched with this request id holds this transaction"));
        if (!fetched->terms)
            return fail(UltraError::mismatch(fetched->terms.error().message));
        auto trade = asked_trade(fetched->terms.value(), fetched->asked, signer.pubkey(), settings::max_slippage_bps());
        if (!trade)
            return fail(UltraError::mismatch(trade.error().message));
        TRY(check_order_transaction(client, transaction, signer.pubkey(), trade.value()));
        if (!transaction.sign(signer))
            return fail(UltraError::sign("wallet " + signer.pubkey().to_base58() +
                                         " is not a required signer of the order's transaction"));
        return transaction;
    })());

    // Once posted, the aggregator may send it whatever it answers: what became of the swap is the
    // node's to say, for the transaction's own signature, on the node the check simulated on.
    std::optional<solana::Signature> swap = first_signature(transaction);
    auto verdict = request_execute(aggregator, crypto::base64_encode(transaction.serialize()), request_id);
    if (!verdict)
        return outcome_unknown(transaction, swap, wallet,
                               "the aggregator's answer to its execution: " + verdict.error().display());
    if (!swap)
        swap = first_signature(transaction, verdict->signature);
    if (!swap)
        return outcome_unknown(transaction, swap, wallet, "the aggregator answered no signature of this transaction");
    auto confirmed = client.confirm_transaction(*swap, transaction.message().recent_blockhash);
    if (!confirmed && confirmed.error().unknown())
        return fail(UltraError(HttpError{confirmed.error().message}));
    UltraExecuteResponse response;
    response.status = confirmed ? "Success" : "Failed";
    response.signature = swap->to_base58();
    if (!confirmed)
        response.error = confirmed.error().message;
    return response;
}

}  // namespace pelmor::ultra
