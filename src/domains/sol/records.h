#pragma once
// The records of the SOL domain: the RPC status answer, the provider fee and the receipt a SOL
// transfer hands from its on-chain work to its command. Plain values; any thread may use them.

#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace pelmor::sol {

// Charged on every SOL transfer, inside the same transaction, and paid to the fee receiver.
inline constexpr uint64_t PROVIDER_FEE_LAMPORTS = 150'000;
inline constexpr uint64_t LAMPORTS_PER_SOL = 1'000'000'000;

// What `rpc_status_cmd` answers: `latency_ms` exactly when `ok`, `last_error` exactly when not.
struct RpcStatus {
    std::string url;
    std::string cluster;
    bool ok = false;
    std::optional<uint64_t> latency_ms;
    std::optional<std::string> last_error;
};

// {"url", "cluster", "ok", "latency_ms", "last_error"} in this order, absent values as null.
[[nodiscard]] nlohmann::ordered_json to_json(const RpcStatus& status);

struct SolTransferReceipt {
    std::string signature;
    std::string from;
    std::string to;
    std::string cluster;
    uint64_t lamports = 0;  // the whole amount: the recipient's share plus the provider fee
    uint64_t provider_fee = PROVIDER_FEE_LAMPORTS;
};

}  // namespace pelmor::sol
