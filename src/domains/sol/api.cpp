#include "domains/sol/api.h"

#include "core/settings.h"
#include "domains/sol/net.h"
#include "session/global_session.h"

namespace pelmor::sol {

app::CommandResult get_sol_balance_cmd(const app::CommandCall& call) {
    return app::OrderedJson(TRY(sol_balance_of(call.args.text("pubkey"))));
}

app::CommandResult rpc_status_cmd(const app::CommandCall&) {
    // Without a session URL the status names and probes mainnet-beta, unlike the clients of the
    // session, which fall back to devnet.
    std::string url = session::session_rpc_url().value_or(settings::rpc_mainnet());
    return to_json(probe_rpc_status(std::move(url)));
}

}  // namespace pelmor::sol
