#pragma once
// The aggregator's records as the swap commands pass them on: the order (`UltraOrderFull`, with
// its nested `UltraRoutePlan`, `UltraSwapInfo` and `UltraPlatformFee`) and the verdict of an
// execution (`UltraExecuteResponse`). Member names are the aggregator's own.
//
// Bodies are read strictly: one JSON value and only white space around it, no name twice in an
// object, fewer than 128 levels of nesting, exactly the declared JSON type for every member, null
// as absent, unknown names skipped; a record may also come as an array of its values in declared
// order (an order's records may stop early; the verdict must hold all three). No member of the
// order is interpreted; writing gives every member in declared order, absent ones as null.
// Records are plain values; the functions are pure and safe from any thread.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "command/invoke.h"
#include "core/result.h"

namespace pelmor::ultra {

struct UltraSwapInfo {
    std::optional<std::string> ammKey;
    std::optional<std::string> label;
    std::optional<std::string> inputMint;
    std::optional<std::string> outputMint;
    std::optional<std::string> inAmount;
    std::optional<std::string> outAmount;
    std::optional<std::string> feeAmount;
    std::optional<std::string> feeMint;
};

struct UltraRoutePlan {
    std::optional<UltraSwapInfo> swapInfo;
    std::optional<uint64_t> percent;
    std::optional<uint64_t> bps;
};

struct UltraPlatformFee {
    std::optional<std::string> amount;
    std::optional<uint64_t> feeBps;
};

struct UltraOrderFull {
    std::optional<std::string> mode;
    std::optional<std::string> inputMint;
    std::optional<std::string> outputMint;
    std::optional<std::string> inAmount;
    std::optional<std::string> outAmount;
    std::optional<double> inUsdValue;
    std::optional<double> outUsdValue;
    std::optional<double> priceImpact;
    std::optional<double> swapUsdValue;
    std::optional<std::string> otherAmountThreshold;
    std::optional<std::string> swapMode;
    std::optional<uint16_t> slippageBps;
    std::optional<std::string> priceImpactPct;
    std::optional<std::vector<UltraRoutePlan>> routePlan;
    std::optional<std::string> feeMint;
    std::optional<uint64_t> feeBps;
    std::optional<UltraPlatformFee> platformFee;
    std::optional<uint64_t> signatureFeeLamports;
    std::optional<std::string> signatureFeePayer;
    std::optional<uint64_t> prioritizationFeeLamports;
    std::optional<std::string> prioritizationFeePayer;
    std::optional<uint64_t> rentFeeLamports;
    std::optional<std::string> rentFeePayer;
    std::optional<std::string> swapType;
    std::optional<std::string> router;
    std::optional<std::string> transaction;
    std::optional<bool> gasless;
    std::optional<std::string> requestId;
    std::optional<uint64_t> totalTime;
    std::optional<std::string> taker;
    std::optional<std::string> quoteId;
    std::optional<std::string> maker;
    std::optional<std::string> expireAt;
    std::optional<int64_t> errorCode;
    std::optional<std::string> errorMessage;
};

struct UltraExecuteResponse {
    std::string status;
    std::optional<std::string> signature;
    std::optional<std::string> error;
};

// The reason is for tests only: callers answer "error decoding response body".
[[nodiscard]] Result<UltraOrderFull> read_ultra_order_full(std::string_view body);
[[nodiscard]] Result<UltraExecuteResponse> read_ultra_execute_response(std::string_view body);

[[nodiscard]] command::OrderedJson to_json(const UltraOrderFull& order);
[[nodiscard]] command::OrderedJson to_json(const UltraRoutePlan& step);
[[nodiscard]] command::OrderedJson to_json(const UltraSwapInfo& info);
[[nodiscard]] command::OrderedJson to_json(const UltraPlatformFee& fee);
[[nodiscard]] command::OrderedJson to_json(const UltraExecuteResponse& response);

}  // namespace pelmor::ultra
