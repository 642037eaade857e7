#include "domains/sol/transfer.h"

#include <algorithm>
#include <array>

#include "core/clock.h"
#include "core/settings.h"
#include "core/text.h"
#include "domains/sol/net.h"
#include "domains/transaction/transfer_log.h"
#include "platform/solana/cluster.h"
#include "domains/wallet/signing.h"
#include "platform/solana/keypair.h"
#include "platform/solana/transaction.h"

namespace pelmor::sol {
namespace {

// The fee is below the rent-exempt minimum of an empty account, so a fee receiver that does not
// exist on the cluster fails every transfer in preflight. The node names the account by its index
// in the message, in the chain's own wording, which transaction_error_text writes too.
bool leaves_fee_receiver_below_rent(const std::string& error_text, const solana::Transaction& transaction,
                                    const solana::Pubkey& fee_receiver) {
    const auto& keys = transaction.message.account_keys;
    const auto found = std::ranges::find(keys, fee_receiver);
    if (found == keys.end())
        return false;
    const nlohmann::json shortfall = {{"InsufficientFundsForRent", {{"account_index", found - keys.begin()}}}};
    return error_text.find(solana::transaction_error_text(shortfall)) != std::string::npos;
}

}  // namespace

void emit_sol_transfer_progress(const command::AppHandle& app, std::string_view stage) {
    app.emit(SOL_TRANSFER_EVENT, command::OrderedJson(std::string(stage)));
}

Result<SolTransferReceipt> transfer_sol_onchain(const command::AppHandle& app, const solana::AsyncRpcClient& client,
                                                const std::string& sender_wallet_id,
                                                const std::string& recipient, double amount_sol,
                                                const SolSendHooks& hooks) {
    emit_sol_transfer_progress(app, "loading_vault");
    auto keypair = wallet::load_signing_keypair(sender_wallet_id);
    if (!keypair && keypair.error().vault)
        return fail_text(keypair.error().vault->display());
    if (!keypair)
        return fail_text("invalid sender secret key: " + keypair.error().key_reason);
    const solana::Keypair& sender = keypair.value();

    // The recipient is taken exactly as typed: surrounding blanks are a parse error, not trimmed.
    auto to = solana::Pubkey::parse(recipient);
    if (!to)
        return fail_text("invalid recipient pubkey: " + to.error().display());
    const uint64_t lamports = TRY(transfer_lamports(amount_sol));

    emit_sol_transfer_progress(app, "fetching_blockhash");
    auto blockhash = client.get_latest_blockhash_with_context();
    if (!blockhash)
        return fail_text("blockhash: " + blockhash.error().display());
    auto fee_receiver = solana::Pubkey::parse(settings::fee_receiver());
    if (!fee_receiver)
        return fail_text("fee receiver pubkey invalid: " + fee_receiver.error().display());

    emit_sol_transfer_progress(app, "building_transaction");
    const std::array instructions = {
        solana::system::transfer(sender.pubkey(), to.value(), lamports - PROVIDER_FEE_LAMPORTS),
        solana::system::transfer(sender.pubkey(), fee_receiver.value(), PROVIDER_FEE_LAMPORTS),
    };
    const std::array<const solana::Keypair*, 1> signers = {&sender};
    auto transaction = solana::Transaction::build_and_sign(instructions, signers, blockhash.value().blockhash);
    if (!transaction)
        return fail_text("sign tx: " + transaction.error().display());

    SolTransferReceipt receipt;
    receipt.signature = transaction.value().signature().to_base58();
    receipt.from = sender.pubkey().to_base58();
    receipt.to = to.value().to_base58();
    // The log names the cluster the transaction actually went to, the devnet setting included.
    receipt.cluster = solana::cluster_from_rpc_url(client.url());
    receipt.lamports = lamports;
    receipt.provider_fee = PROVIDER_FEE_LAMPORTS;

    emit_sol_transfer_progress(app, "sending_transaction");
    const uint64_t last_valid = blockhash.value().last_valid_block_height;
    if (hooks.sending)
        hooks.sending(receipt, last_valid);
    auto signature = client.send_and_confirm_transaction(transaction.value(), last_valid);
    if (!signature) {
        if (!signature.error().unknown() && hooks.failed)
            hooks.failed(receipt.signature);
        if (leaves_fee_receiver_below_rent(signature.error().display(), transaction.value(), fee_receiver.value()))
            return fail_text("send_and_confirm_transaction: the provider fee receiver " +
                             fee_receiver.value().to_base58() +
                             " would be left below the rent-exempt minimum: PELMOR_FEE_RECEIVER must name an "
                             "existing account on this cluster");
        return fail_text("send_and_confirm_transaction: " + signature.error().display());
    }
    return receipt;
}

Result<std::string> transfer_sol(const command::AppHandle& app, const solana::AsyncRpcClient& client,
                                 const std::string& sender_wallet_id,
                                 const std::string& recipient, double amount_sol, std::optional<std::string> note) {
    constexpr std::string_view COMMAND = "transfer_sol_to_sol";
    // The log row of the receipt, stamped with the time it is written.
    const auto logged = [&note](const SolTransferReceipt& receipt) {
        transaction::OutgoingTransfer row;
        row.signature = receipt.signature;
        row.from = receipt.from;
        row.to = receipt.to;
        row.mint = "SOL";
        row.symbol = "SOL";
        // Unsigned lamports are stored in a signed column; a saturated amount never confirms, so
        // a logged one always fits.
        row.amount = static_cast<int64_t>(receipt.lamports);
        row.token_decimals = 9;
        row.provider_fee = static_cast<int64_t>(receipt.provider_fee);
        row.note = note;
        row.cluster = receipt.cluster;
        row.timestamp = unix_seconds_now();
        return row;
    };
    SolSendHooks hooks;
    hooks.sending = [&](const SolTransferReceipt& receipt, uint64_t last_valid_block_height) {
        transaction::keep_pending_transfer(COMMAND, logged(receipt), last_valid_block_height);
    };
    hooks.failed = [COMMAND](const std::string& signature) { transaction::forget_pending_transfer(COMMAND, signature); };

    emit_sol_transfer_progress(app, "starting");
    const SolTransferReceipt receipt =
        TRY(transfer_sol_onchain(app, client, sender_wallet_id, recipient, amount_sol, hooks));

    emit_sol_transfer_progress(app, "logging");
    transaction::log_outgoing_transfer(COMMAND, logged(receipt));

    emit_sol_transfer_progress(app, "done");
    return receipt.signature;
}

}  // namespace pelmor::sol
