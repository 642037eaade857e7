#include "domains/sol/transfer.h"

#include <algorithm>
#include <array>
#include <vector>

#include "core/clock.h"
#include "core/settings.h"
#include "domains/sol/net.h"
#include "domains/sol/records.h"
#include "domains/transaction/pending.h"
#include "domains/transaction/transfer_log.h"
#include "domains/wallet/signing.h"
#include "platform/solana/cluster.h"
#include "platform/solana/instruction.h"
#include "platform/solana/keypair.h"
#include "platform/solana/send.h"
#include "platform/solana/transaction.h"

namespace pelmor::sol {
namespace {

constexpr std::string_view COMMAND = "transfer_sol_to_sol";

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

void emit_progress(const command::AppHandle& app, std::string_view stage) {
    app.emit(SOL_TRANSFER_EVENT, command::OrderedJson(std::string(stage)));
}

// The log row of the receipt, stamped with the time it is written.
transaction::OutgoingTransfer log_row(const SolTransferReceipt& receipt, const std::optional<std::string>& note) {
    transaction::OutgoingTransfer row;
    row.signature = receipt.signature;
    row.from = receipt.from;
    row.to = receipt.to;
    row.mint = "SOL";
    row.symbol = "SOL";
    // Unsigned lamports are stored in a signed column; a saturated amount never confirms, so a
    // logged one always fits.
    row.amount = static_cast<int64_t>(receipt.lamports);
    row.token_decimals = 9;
    row.provider_fee = static_cast<int64_t>(receipt.provider_fee);
    // Signed by the sender alone, without a priority fee.
    row.network_fee = transaction::TRANSFER_NETWORK_FEE;
    row.note = note;
    row.cluster = receipt.cluster;
    row.timestamp = unix_seconds_now();
    return row;
}

// The on-chain work after "starting": the sender's keys, the recipient and the amount are checked
// in this order before the network is touched; the fee receiver is read once the blockhash is
// known. The hooks of the one send path emit the later stages and keep the transfer pending.
Result<SolTransferReceipt> transfer_onchain(const command::AppHandle& app, const solana::RpcClient& client,
                                            const std::string& sender_wallet_id, const std::string& recipient,
                                            double amount_sol, const std::optional<std::string>& note) {
    emit_progress(app, "loading_vault");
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

    SolTransferReceipt receipt;
    receipt.from = sender.pubkey().to_base58();
    receipt.to = to.value().to_base58();
    // The log names the cluster the transaction actually went to, the devnet setting included.
    receipt.cluster = solana::cluster_from_rpc_url(client.url());
    if (auto refusal = transaction::unsettled_transfer_refusal(receipt.from, receipt.cluster))
        return fail_text(std::move(*refusal));
    receipt.lamports = lamports;
    receipt.provider_fee = PROVIDER_FEE_LAMPORTS;

    emit_progress(app, "fetching_blockhash");
    std::optional<solana::Pubkey> fee_receiver;
    const solana::InstructionSource instructions = [&]() -> Result<std::vector<solana::Instruction>> {
        auto parsed = solana::Pubkey::parse(settings::fee_receiver());
        if (!parsed)
            return fail_text("fee receiver pubkey invalid: " + parsed.error().display());
        fee_receiver = parsed.value();
        emit_progress(app, "building_transaction");
        return std::vector{
            solana::system::transfer(sender.pubkey(), to.value(), lamports - PROVIDER_FEE_LAMPORTS),
            solana::system::transfer(sender.pubkey(), *fee_receiver, PROVIDER_FEE_LAMPORTS),
        };
    };
    solana::SendHooks hooks;
    hooks.keep = [&](const solana::Sending& sending, const solana::Transaction&) {
        receipt.signature = sending.signature.to_base58();
        return transaction::keep_pending_transfer(log_row(receipt, note), sending.last_valid_block_height);
    };
    hooks.sending = [&](const solana::Sending&) { emit_progress(app, "sending_transaction"); };
    hooks.failed = [](const solana::Signature& signature) {
        transaction::forget_pending_transfer(COMMAND, signature.to_base58());
    };
    hooks.reason = [&](const std::string& reason,
                       const solana::Transaction& transaction) -> std::optional<std::string> {
        if (!leaves_fee_receiver_below_rent(reason, transaction, *fee_receiver))
            return std::nullopt;
        return "the provider fee receiver " + fee_receiver->to_base58() +
               " would be left below the rent-exempt minimum: PELMOR_FEE_RECEIVER must name an existing account on "
               "this cluster";
    };
    const std::array<const solana::Keypair*, 1> signers = {&sender};
    constexpr solana::SendTexts TEXTS{.blockhash = solana::BLOCKHASH_PREFIX, .sign = "sign tx: ",
                                      .send = SEND_AND_CONFIRM_PREFIX};
    auto signature = solana::sign_and_send(client, instructions, signers, TEXTS, hooks);
    if (!signature)
        return fail(Error(std::move(signature).error()));
    return receipt;
}

}  // namespace

Result<std::string> transfer_sol(const command::AppHandle& app, const solana::RpcClient& client,
                                 const std::string& sender_wallet_id, const std::string& recipient, double amount_sol,
                                 std::optional<std::string> note) {
    emit_progress(app, "starting");
    const SolTransferReceipt receipt =
        TRY(transfer_onchain(app, client, sender_wallet_id, recipient, amount_sol, note));

    emit_progress(app, "logging");
    transaction::log_outgoing_transfer(COMMAND, log_row(receipt, note));

    emit_progress(app, "done");
    return receipt.signature;
}

}  // namespace pelmor::sol
