#include "domains/ultra/api.h"

#include "domains/ultra/manager.h"
#include "session/rpc_client.h"

namespace pelmor::ultra {

command::CommandResult ultra_get_order_command(const command::CommandCall& call) {
    OrderRequest request;
    request.wallet_pubkey = call.args.text("walletPubkey");
    request.input_mint = call.args.text("inputMint");
    request.output_mint = call.args.text("outputMint");
    request.amount = call.args.u64("amount");
    request.slippage_bps = call.args.optional_u16("slippageBps");
    return to_json(TRY(get_order(http::HttpClient(), std::move(request))));
}

command::CommandResult ultra_execute_order_command(const command::CommandCall& call) {
    return to_json(TRY(execute_order(http::HttpClient(), session::session_rpc_client(), call.args.text("walletId"),
                                     call.args.text("txBase64"), call.args.text("requestId"))));
}

}  // namespace pelmor::ultra
