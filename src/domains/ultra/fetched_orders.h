#pragma once
// The orders this process fetched from the aggregator, so that an execution signs only the
// transaction of an order that the program asked for, and checks it against what was asked.
//
// Each entry keeps digests of the order's request id and of its transaction's bytes, the request
// that the order answered and the terms the order promises; the most recent MAX_FETCHED_ORDERS are kept (an
// order lives for a minute or two at the aggregator). Safe from any thread.

#include <optional>
#include <span>
#include <string_view>

#include "core/result.h"
#include "domains/ultra/order_terms.h"
#include "domains/ultra/records.h"

namespace pelmor::ultra {

inline constexpr size_t MAX_FETCHED_ORDERS = 64;

// Keeps an order that carries a transaction (base64, white space around it ignored) and a
// request id, with the request `asked` that it answered; any other is not executable and is not
// kept.
void remember_fetched_order(const UltraOrderFull& order, const AskedOrder& asked);

// An order as it was fetched: what was asked, and the terms the order promises (the reason they
// cannot be taken when the order names none that can).
struct FetchedOrder {
    AskedOrder asked;
    Result<OrderTerms> terms;
};

// The order fetched with `request_id` whose transaction has exactly the bytes `wire`; none when
// no such order was fetched.
[[nodiscard]] std::optional<FetchedOrder> find_fetched_order(std::string_view request_id,
                                                             std::span<const uint8_t> wire);

}  // namespace pelmor::ultra
