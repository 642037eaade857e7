#include "domains/sol/api.h"

#include "core/settings.h"
#include "domains/sol/net.h"
#include "domains/sol/transfer.h"
#include "session/global_session.h"
#include "session/rpc_client.h"

namespace pelmor::sol {

command::CommandResult transfer_sol_to_sol_command(const command::Call<TRANSFER_SOL_ARGS>& call) {
    // Only a check that a database is unsealed; held until the command ends.
    const sqlite::SharedConnection connection = TRY(session::session_connection());

    const std::string signature =
        TRY(transfer_sol(call.app, session::session_rpc_client(), call.args.text("senderWalletId"),
                         call.args.text("recipientPubkey"), call.args.f64("amountSol"), call.args.optional_text("note")));
    command::OrderedJson answer = command::OrderedJson::object();
    answer["signature"] = signature;
    return answer;
}

command::CommandResult get_sol_balance_command(const command::Call<SOL_BALANCE_ARGS>& call) {
    return command::OrderedJson(TRY(sol_balance_of(session::session_rpc_client(), call.args.text("pubkey"))));
}

command::CommandResult rpc_status_command(const command::Call<command::NO_ARGS>&) {
    // Without a session URL the status names and probes mainnet-beta, unlike the clients of the
    // session, which fall back to devnet.
    std::string url = session::session_rpc_url().value_or(settings::rpc_mainnet());
    return to_json(probe_rpc_status(session::rpc_client(std::move(url))));
}

}  // namespace pelmor::sol
