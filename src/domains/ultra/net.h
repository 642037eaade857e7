#pragma once
// The aggregator's order API over HTTP: the order request (GET "/ultra/v1/order") and the execute
// request (POST "/ultra/v1/execute"), each one exchange through the caller's transport at the
// aggregator's origin (settings::aggregator_origin). A task may call them: the wait on the network
// gives the worker slot to other tasks.
//
// Failures are UltraError: Http with "error sending request for url (URL)" when no response came,
// Api with the body text for a status outside 200-299, Http with "error decoding response body"
// for a success whose body is not the record.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/errors.h"
#include "core/result.h"
#include "domains/ultra/errors.h"
#include "domains/ultra/records.h"
#include "platform/http/http_client.h"

namespace pelmor::ultra {

inline constexpr std::string_view ULTRA_BASE_PATH = "/ultra/v1";
// Neither request may hang a command for ever on an aggregator that does not answer.
inline constexpr std::chrono::milliseconds ULTRA_TIMEOUT{30'000};

struct OrderRequest {
    std::string wallet_pubkey;
    std::string input_mint;
    std::string output_mint;
    uint64_t amount = 0;
    std::optional<uint16_t> slippage_bps;
};

// origin + "/ultra/v1/order?wallet=…&inputMint=…&outputMint=…&amount=…[&slippageBps=…]", each
// pair form-encoded; the texts are sent as given.
[[nodiscard]] std::string order_url(std::string_view origin, const OrderRequest& request);

[[nodiscard]] Result<UltraOrderFull, UltraError> request_order(const http::Transport& transport,
                                                               const OrderRequest& request,
                                                               std::chrono::milliseconds timeout = ULTRA_TIMEOUT);

// Posts {"signedTransaction", "requestId"} as JSON.
[[nodiscard]] Result<UltraExecuteResponse, UltraError> request_execute(const http::Transport& transport,
                                                                       std::string_view signed_transaction_base64,
                                                                       std::string_view request_id,
                                                                       std::chrono::milliseconds timeout = ULTRA_TIMEOUT);

}  // namespace pelmor::ultra
