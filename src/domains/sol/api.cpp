#include "domains/sol/api.h"

#include "core/clock.h"
#include "core/settings.h"
#include "domains/sol/net.h"
#include "domains/sol/transfer.h"
#include "domains/transaction/transfer_log.h"
#include "session/global_session.h"

namespace pelmor::sol {

command::CommandResult transfer_sol_to_sol_command(const command::CommandCall& call) {
    // Only a check that a database is unsealed; held until the command ends.
    auto connection = session::session_connection();
    if (!connection)
        return command::command_error(SolError(connection.error()));

    emit_sol_transfer_progress(call.app, "starting");
    SolTransferReceipt receipt = TRY(transfer_sol_onchain(call.app, call.args.text("senderWalletId"),
                                                          call.args.text("recipientPubkey"), call.args.f64("amountSol")));

    emit_sol_transfer_progress(call.app, "logging");
    transaction::OutgoingTransfer logged;
    logged.signature = receipt.signature;
    logged.from = receipt.from;
    logged.to = receipt.to;
    logged.mint = "SOL";
    logged.symbol = "SOL";
    // Unsigned lamports are stored in a signed column; a saturated amount never confirms, so a
    // logged one always fits.
    logged.amount = static_cast<int64_t>(receipt.lamports);
    logged.token_decimals = 9;
    logged.provider_fee = static_cast<int64_t>(receipt.provider_fee);
    logged.note = call.args.optional_text("note");
    logged.cluster = receipt.cluster;
    logged.timestamp = unix_seconds_now();
    transaction::log_outgoing_transfer("transfer_sol_to_sol", logged);

    emit_sol_transfer_progress(call.app, "done");
    command::OrderedJson answer = command::OrderedJson::object();
    answer["signature"] = receipt.signature;
    return answer;
}

command::CommandResult get_sol_balance_command(const command::CommandCall& call) {
    return command::OrderedJson(TRY(sol_balance_of(call.args.text("pubkey"))));
}

command::CommandResult rpc_status_command(const command::CommandCall&) {
    // Without a session URL the status names and probes mainnet-beta, unlike the clients of the
    // session, which fall back to devnet.
    std::string url = session::session_rpc_url().value_or(settings::rpc_mainnet());
    return to_json(probe_rpc_status(std::move(url)));
}

}  // namespace pelmor::sol
