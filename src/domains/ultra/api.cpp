#include "domains/ultra/api.h"

#include "domains/ultra/manager.h"

namespace pelmor::ultra {

command::CommandResult ultra_get_order_command(const command::CommandCall& call) {
    OrderRequest request;
    request.wallet_pubkey = call.args.text("walletPubkey");
    request.input_mint = call.args.text("inputMint");
    request.output_mint = call.args.text("outputMint");
    request.amount = call.args.u64("amount");
    request.slippage_bps = call.args.optional_u16("slippageBps");
    auto order = get_order(http::HttpClient(), std::move(request));
    if (!order)
        return command::command_error(order.error());
    return to_json(order.value());
}

command::CommandResult ultra_execute_order_command(const command::CommandCall& call) {
    auto response =
        execute_order(http::HttpClient(), call.args.text("walletId"), call.args.text("txBase64"),
                      call.args.text("requestId"));
    if (!response)
        return command::command_error(response.error());
    return to_json(response.value());
}

}  // namespace pelmor::ultra
