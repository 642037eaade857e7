#include "domains/sol/api.h"

#include <iostream>

#include "core/settings.h"
#include "domains/sol/net.h"
#include "domains/sol/transfer.h"
#include "domains/transaction/manager.h"
#include "session/global_session.h"
#include "core/clock.h"
#include "core/warning.h"

namespace pelmor::sol {
namespace {

// Logging follows the transfer's main effect, so it never fails the command.
void log_transfer(const SolTransferReceipt& receipt, const std::optional<std::string>& note, int64_t timestamp) {
    auto manager = transaction::TransactionManager::create();
    if (!manager) {
        warn("transfer_sol_to_sol DB log skipped: TransactionManager::new() failed");
        return;
    }
    transaction::TransactionLogEntry entry;
    entry.tx_id = receipt.signature;
    entry.watched_address = receipt.from;
    entry.mint = "SOL";
    entry.symbol = "SOL";
    entry.network = "solana";
    entry.direction = "out";
    entry.status = "success";
    // Unsigned lamports are stored in a signed column; a saturated amount never confirms, so
    // a logged one always fits.
    entry.amount = static_cast<int64_t>(receipt.lamports);
    entry.network_fee = 0;
    entry.provider_fee = static_cast<int64_t>(receipt.provider_fee);
    entry.native_fee_symbol = "SOL";
    entry.token_decimals = 9;
    entry.from_address = receipt.from;
    entry.to_address = receipt.to;
    entry.timestamp = timestamp;
    entry.internal = false;
    entry.note = note;
    entry.cluster = receipt.cluster;
    auto status = manager.value().upsert(entry);
    if (!status)
        warn("transfer_sol_to_sol DB log failed: " + status.error().display());
}

}  // namespace

command::CommandResult transfer_sol_to_sol_cmd(const command::CommandCall& call) {
    // Only a check that a database is unsealed; held until the command ends.
    auto connection = session::session_connection();
    if (!connection)
        return command::command_error(SolError(connection.error()));

    emit_sol_transfer_progress(call.app, "starting");
    SolTransferReceipt receipt = TRY(transfer_sol_onchain(call.app, call.args.text("senderWalletId"),
                                                          call.args.text("recipientPubkey"), call.args.f64("amountSol")));

    emit_sol_transfer_progress(call.app, "logging");
    log_transfer(receipt, call.args.optional_text("note"), unix_seconds_now());

    emit_sol_transfer_progress(call.app, "done");
    command::OrderedJson answer = command::OrderedJson::object();
    answer["signature"] = receipt.signature;
    return answer;
}

command::CommandResult get_sol_balance_cmd(const command::CommandCall& call) {
    return command::OrderedJson(TRY(sol_balance_of(call.args.text("pubkey"))));
}

command::CommandResult rpc_status_cmd(const command::CommandCall&) {
    // Without a session URL the status names and probes mainnet-beta, unlike the clients of the
    // session, which fall back to devnet.
    std::string url = session::session_rpc_url().value_or(settings::rpc_mainnet());
    return to_json(probe_rpc_status(std::move(url)));
}

}  // namespace pelmor::sol
