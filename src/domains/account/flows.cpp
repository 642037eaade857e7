#include "domains/account/flows.h"

#include <cmath>
#include <cstdint>
#include <iostream>

#include "core/clock.h"
#include "core/raw_amount.h"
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

// The log's amount: the raw amount sent, saturated to int64_t. An amount that converts to no raw
// amount is refused by the transfer before anything is sent, so it is never logged.
int64_t log_amount(double amount_ui, uint8_t decimals) {
    auto raw = exact_raw_amount(amount_ui, decimals);
    if (!raw)
        return 0;
    return raw.value() > static_cast<uint64_t>(INT64_MAX) ? INT64_MAX : static_cast<int64_t>(raw.value());
}

}  // namespace

Result<CreateAtaResult> create_account_for_wallet(const command::AppHandle& app, const solana::RpcClient& client,
                                                  const sqlite::ConnectionSource& connections,
                                                  const CreateAtaFrontendInput& input) {
    app.emit(CREATE_EVENT, "starting");
    wallet::WalletVault vault = TRY(wallet::load_signing_vault(input.wallet_id));
    return session::run_chain_step(app, {CREATE_EVENT},
                                   [client, connections, secret = std::move(vault.secret_key),
                                    owner = vault.public_key, mint = input.mint, program = input.program]() {
                                       return create_ata_for_owner(
                                           client, connections, CreateAtaRequest{secret.view(), owner, mint, program});
                                   });
}

Result<std::string> set_account_frozen_for_wallet(const command::AppHandle& app, const solana::RpcClient& client,
                                                  const sqlite::ConnectionSource& connections,
                                                  const FreezeTarget& target, FreezeAction action) {
    app.emit(FREEZE_EVENT, "starting");
    wallet::WalletVault vault = TRY(wallet::load_signing_vault(target.wallet_id));
    return session::run_chain_step(
        app, {FREEZE_EVENT},
        [client, connections, secret = std::move(vault.secret_key), target, action]() {
            return set_token_account_frozen(client, connections,
                                            FreezeRequest{secret.view(), target.token_account, target.mint, action});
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
    transaction::OutgoingTransfer logged;
    logged.from = sender;
    logged.to = input.recipient_pubkey;
    logged.mint = input.mint;
    logged.symbol = input.symbol;
    logged.amount = log_amount(input.amount_ui, input.decimals);
    logged.token_decimals = input.decimals;
    logged.cluster = solana::cluster_from_rpc_url(client.url());
    logged.timestamp = timestamp;

    // Kept as pending while the transaction is awaited, so that one whose outcome is unknown
    // reaches the log once the chain finalizes it.
    solana::SendHooks hooks;
    hooks.sending = [logged](const solana::Sending& sending) {
        transaction::OutgoingTransfer pending = logged;
        pending.signature = sending.signature.to_base58();
        transaction::keep_pending_transfer(TRANSFER_COMMAND, pending, sending.last_valid_block_height);
    };
    hooks.failed = [](const solana::Signature& signature) {
        transaction::forget_pending_transfer(TRANSFER_COMMAND, signature.to_base58());
    };
    const TokenTransferReceipt receipt =
        TRY(session::run_chain_step(app, {TRANSFER_EVENT, session::DoneStage::LeftToCaller},
                                    [client, connections, input, hooks] {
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
