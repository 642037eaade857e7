#include "domains/ultra/api.h"

#include "core/settings.h"
#include "domains/ultra/manager.h"
#include "platform/solana/cluster.h"
#include "session/global_session.h"
#include "session/rpc_client.h"

namespace pelmor::ultra {
namespace {

// The aggregator trades on mainnet-beta, so an order's transaction is previewed on a node of that
// cluster: the session's when its database is on mainnet, else the mainnet endpoint of the
// settings. A preview on another cluster would find none of the order's accounts.
solana::RpcClient order_check_client() {
    std::string url = session::session_rpc_endpoint();
    if (solana::cluster_from_rpc_url(url) != "mainnet-beta")
        url = settings::rpc_mainnet();
    return session::rpc_client(std::move(url));
}

}  // namespace

command::CommandResult ultra_get_order_command(const command::Call<ORDER_ARGS>& call) {
    OrderRequest request;
    request.wallet_pubkey = call.args.text("walletPubkey");
    request.input_mint = call.args.text("inputMint");
    request.output_mint = call.args.text("outputMint");
    request.amount = call.args.u64("amount");
    request.slippage_bps = call.args.optional_u16("slippageBps");
    return to_json(TRY(get_order(http::HttpClient(), std::move(request))));
}

command::CommandResult ultra_execute_order_command(const command::Call<EXECUTE_ORDER_ARGS>& call) {
    return to_json(TRY(execute_order(http::HttpClient(), order_check_client(), call.args.text("walletId"),
                                     call.args.text("txBase64"), call.args.text("requestId"))));
}

}  // namespace pelmor::ultra
