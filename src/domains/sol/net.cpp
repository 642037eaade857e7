#include "domains/sol/net.h"

#include <chrono>
#include <cmath>
#include <limits>

#include "platform/solana/cluster.h"
#include "platform/solana/pubkey.h"

namespace pelmor::sol {

RpcStatus probe_rpc_status(const solana::RpcClient& client) {
    RpcStatus status;
    status.url = client.url();
    status.cluster = solana::cluster_from_rpc_url(status.url);

    auto started = std::chrono::steady_clock::now();
    auto health = client.get_health();
    auto elapsed = std::chrono::steady_clock::now() - started;

    if (health) {
        status.ok = true;
        status.latency_ms = static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count());
    } else {
        status.last_error = health.error().display();
    }
    return status;
}

Result<double> sol_balance_of(const solana::RpcClient& client, std::string_view pubkey) {
    auto key = solana::Pubkey::parse(pubkey);
    if (!key)
        return fail_text("Invalid public key");
    const uint64_t lamports = TRY(client.get_balance(key.value()));
    return static_cast<double>(lamports) / static_cast<double>(LAMPORTS_PER_SOL);
}

Result<uint64_t> transfer_lamports(double amount_sol) {
    if (!std::isfinite(amount_sol) || !(amount_sol > 0.0))
        return fail_text("amount must be > 0");
    double product = std::round(amount_sol * static_cast<double>(LAMPORTS_PER_SOL));
    // 2^64 is the first double beyond the range: no transaction can carry such an amount, and
    // one saturated to the largest would send what nobody asked for.
    constexpr double BEYOND_U64 = 18446744073709551616.0;
    if (product >= BEYOND_U64)
        return fail_text("amount out of range");
    const auto lamports = static_cast<uint64_t>(product);
    // The fee is compared with the rounded lamports, not the raw product: a product just above
    // the fee rounds down to it and would send the recipient a transfer of 0 lamports.
    if (lamports <= PROVIDER_FEE_LAMPORTS)
        return fail_text("amount too small (<= provider fee)");
    return lamports;
}

}  // namespace pelmor::sol
