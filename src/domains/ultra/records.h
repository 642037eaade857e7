#pragma once
// The aggregator's records as the swap commands pass them on: the order (`UltraOrderFull`, with
// its nested `UltraRoutePlan`, `UltraSwapInfo` and `UltraPlatformFee`) and the verdict of an
// execution (`UltraExecuteResponse`).
//
// Bodies are read strictly: one JSON value and only white space around it, no name twice in an
// object, exactly the declared JSON type for every member, null as absent, fewer than 128 levels
// of nesting; a record may also come as an array of its values in declared order. The order is
// passed through without interpreting a member, so it is kept as its members in declared order;
// writing it gives every member (absent ones as null). Pure functions; safe from any thread.

#include <optional>
#include <string>
#include <string_view>

#include "command/invoke.h"
#include "core/result.h"

namespace pelmor::ultra {

// All 35 members of the aggregator's order, in declared order, absent ones null.
struct UltraOrderFull {
    command::OrderedJson members;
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
[[nodiscard]] command::OrderedJson to_json(const UltraExecuteResponse& response);

}  // namespace pelmor::ultra
