#include "domains/account/flows.h"

#include <cmath>
#include <cstdint>
#include <iostream>

#include "core/clock.h"
#include "core/raw_amount.h"
#include "core/text.h"
#include "domains/transaction/held_sends.h"
#include "domains/transaction/pending.h"
#include "domains/transaction/transfer_log.h"
#include "domains/wallet/signing.h"
#include "platform/solana/cluster.h"
#include "session/command_steps.h"

namespace pelmor::account {
namespace {

constexpr std::string_view CREATE_EVENT = "account-create-progress";
constexpr std::string_view FREEZE_EVENT = "account-freeze-progress";
constexpr std::string_view TRANSFER_EVENT = "account-transfer-progress";
constexpr std::string_view TRANSFER_COMMAND = "account_transfer_tokens";
constexpr std::string_view CREATE_COMMAND = "create_account";
constexpr std::string_view FREEZE_COMMAND = "freeze_account";
constexpr std::string_view THAW_COMMAND = "thaw_account";

// The log's amount: the raw amount sent, saturated to int64_t. An amount that converts to no raw
// amount is refused by the transfer before anything is sent, so it is never logged.
int64_t log_amount(double amount_ui, uint8_t decimals) {
    auto raw = exact_raw_amount(amount_ui, decimals);
    if (!raw)
        return 0;
    return raw.value() > static_cast<uint64_t>(INT64_MAX) ? INT64_MAX : static_cast<int64_t>(raw.value());
}

// How the chain's refusal of a frozen account reads (solana::known_failure_reason).
constexpr std::string_view FROZEN_WORDS = "the token account is frozen";
// A token account's state byte: 2 is frozen.
constexpr size_t TOKEN_ACCOUNT_STATE_AT = 108;
constexpr uint8_t TOKEN_ACCOUNT_FROZEN = 2;

// The chain says only that "the token account" is frozen, not which of the two; the accounts
// themselves tell. The refusal is said again naming the sender's or the recipient's account (or
// both) and why nothing moves; the rest of the chain's text (its code, its program logs) stays,
// for the error log. None when the refusal is another one or the accounts cannot be read.
std::optional<std::string> frozen_party_reason(const solana::RpcClient& client, const TokenTransferInput& input,
                                               const std::string& reason) {
    const size_t at = reason.find(FROZEN_WORDS);
    if (at == std::string::npos)
        return std::nullopt;
    auto source = solana::Pubkey::parse(trim_unicode(input.from_token_account));
    auto mint = solana::Pubkey::parse(trim_unicode(input.mint));
    auto recipient = solana::Pubkey::parse(trim_unicode(input.recipient_pubkey));
    if (!source || !mint || !recipient)
        return std::nullopt;
    const solana::Pubkey destination =
        solana::associated_token::address(recipient.value(), mint.value(), solana::token_program_id(input.program));
    const solana::Pubkey parties[] = {source.value(), destination};
    auto accounts = client.get_multiple_accounts(parties);
    if (!accounts)
        return std::nullopt;
    const auto frozen = [&](size_t i) {
        const auto& account = accounts.value()[i];
        return account && account->data.size() > TOKEN_ACCOUNT_STATE_AT &&
               account->data[TOKEN_ACCOUNT_STATE_AT] == TOKEN_ACCOUNT_FROZEN;
    };
    std::string which;
    if (frozen(0))
        which = "the sender's token account " + source.value().to_base58();
    if (frozen(1))
        which += (which.empty() ? "" : " and ") + std::string("the recipient's token account ") + destination.to_base58();
    if (which.empty())
        return std::nullopt;
    const std::string words = which + (frozen(0) && frozen(1) ? " are" : " is") +
                              " frozen: the mint's freeze authority froze it, and no tokens move in or out until "
                              "that authority thaws it";
    return reason.substr(0, at) + words + reason.substr(at + FROZEN_WORDS.size());
}

}  // namespace

Result<CreateAtaResult> create_account_for_wallet(const command::AppHandle& app, const solana::RpcClient& client,
                                                  const sqlite::ConnectionSource& connections,
                                                  const CreateAtaFrontendInput& input) {
    app.emit(CREATE_EVENT, "starting");
    wallet::WalletVault vault = TRY(wallet::load_signing_vault(input.wallet_id));
    // Held per owner and mint: the wallet pays for its own account.
    const std::string mint(trim_unicode(input.mint));
    const solana::SendHooks hooks = transaction::keeping_send(
        CREATE_COMMAND, solana::cluster_from_rpc_url(client.url()),
        transaction::SendDescription{transaction::SendKind::AccountCreate, mint,
                                     {{"mint", mint}, {"owner", vault.public_key}}});
    return session::with_stages(app, {CREATE_EVENT}, [&] {
        return create_ata_for_owner(client, connections,
                                    CreateAtaRequest{vault.secret_key.view(), vault.public_key, input.mint, input.program},
                                    hooks);
    });
}

Result<std::string> set_account_frozen_for_wallet(const command::AppHandle& app, const solana::RpcClient& client,
                                                  const sqlite::ConnectionSource& connections,
                                                  const FreezeTarget& target, FreezeAction action) {
    app.emit(FREEZE_EVENT, "starting");
    wallet::WalletVault vault = TRY(wallet::load_signing_vault(target.wallet_id));
    // Freezing and thawing one account are one kind: either may follow the other unsettled.
    const std::string account(trim_unicode(target.token_account));
    const solana::SendHooks hooks = transaction::keeping_send(
        action == FreezeAction::Freeze ? FREEZE_COMMAND : THAW_COMMAND, solana::cluster_from_rpc_url(client.url()),
        transaction::SendDescription{
            transaction::SendKind::AccountFreeze, account,
            {{"token_account", account},
             {"mint", std::string(trim_unicode(target.mint))},
             {"action", action == FreezeAction::Freeze ? "freeze" : "thaw"}}});
    return session::with_stages(app, {FREEZE_EVENT}, [&] {
        return set_token_account_frozen(
            client, connections, FreezeRequest{vault.secret_key.view(), target.token_account, target.mint, action},
            hooks);
    });
}

Result<std::string> transfer_tokens(const command::AppHandle& app, const solana::RpcClient& client,
                                    const sqlite::ConnectionSource& connections, const TokenTransferInput& input) {
    app.emit(TRANSFER_EVENT, "starting");
    const std::string sender = TRY(wallet::load_signing_vault(input.sender_wallet_id)).public_key;
    const int64_t timestamp = unix_seconds_now();

    if (!std::isfinite(input.amount_ui) || !(input.amount_ui > 0)) {
        app.emit(TRANSFER_EVENT, "error");
        return fail_text("amount_ui must be > 0");
    }
    const double scaled = input.amount_ui * std::pow(10.0, static_cast<double>(input.decimals));
    if (!std::isfinite(scaled) || !(scaled > 0)) {
        app.emit(TRANSFER_EVENT, "error");
        return fail_text("amount_ui invalid for decimals");
    }
    const std::string cluster = solana::cluster_from_rpc_url(client.url());
    if (auto refusal = transaction::unsettled_transfer_refusal(sender, cluster)) {
        app.emit(TRANSFER_EVENT, "error");
        return fail_text(std::move(*refusal));
    }
    transaction::OutgoingTransfer logged;
    logged.from = sender;
    logged.to = input.recipient_pubkey;
    logged.mint = input.mint;
    logged.symbol = input.symbol;
    logged.amount = log_amount(input.amount_ui, input.decimals);
    logged.token_decimals = input.decimals;
    logged.cluster = cluster;
    logged.timestamp = timestamp;
    // Signed by the sender alone, without a priority fee.
    logged.network_fee = transaction::TRANSFER_NETWORK_FEE;

    // Kept as pending while the transaction is awaited, so that one whose outcome is unknown
    // reaches the log once the chain finalizes it.
    solana::SendHooks hooks;
    hooks.keep = [logged](const solana::Sending& sending, const solana::Transaction&) {
        transaction::OutgoingTransfer pending = logged;
        pending.signature = sending.signature.to_base58();
        return transaction::keep_pending_transfer(pending, sending.last_valid_block_height);
    };
    hooks.failed = [](const solana::Signature& signature) {
        transaction::forget_pending_transfer(TRANSFER_COMMAND, signature.to_base58());
    };
    hooks.reason = [&client, &input](const std::string& reason, const solana::Transaction&) {
        return frozen_party_reason(client, input, reason);
    };
    const TokenTransferReceipt receipt =
        TRY(session::with_stages(app, {TRANSFER_EVENT, session::DoneStage::LeftToCaller}, [&] {
            return execute_token_transfer(client, connections, input, std::cerr, hooks);
        }));

    app.emit(TRANSFER_EVENT, "logging");
    logged.signature = receipt.signature;
    logged.cluster = receipt.cluster;
    transaction::log_outgoing_transfer(TRANSFER_COMMAND, logged);
    app.emit(TRANSFER_EVENT, "done");
    return receipt.signature;
}

}  // namespace pelmor::account
