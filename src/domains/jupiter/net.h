#pragma once
// The aggregator's quote API over HTTP: one GET of "/swap/v1/quote" for wrapped SOL to USDC at the
// aggregator's origin (settings::aggregator_origin), through the caller's transport with a fixed
// User-Agent and a time-out for the whole exchange. A task may call it: the wait on the network
// gives the worker slot to other tasks.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/result.h"
#include "platform/http/http_client.h"

namespace pelmor::jupiter {

inline constexpr std::string_view USDC_MINT = "EPjFWdd5AufqSSqeM2qN1xzybapC8G4wEGGkZwyTDt1v";
inline constexpr std::string_view QUOTE_USER_AGENT = "pelmor-quote-client";
inline constexpr std::chrono::milliseconds QUOTE_TIMEOUT{5'000};

// The part of the quote answer that is read: `outAmount`, none when absent or null.
struct JupiterQuoteResponse {
    std::optional<std::string> outAmount;
};

// origin + "/swap/v1/quote?inputMint=…&outputMint=…&amount=N&slippageBps=50&restrictIntermediateTokens=true".
[[nodiscard]] std::string quote_url(std::string_view origin, uint64_t amount_lamports);

// Reads the answer strictly (one value, no name twice, `outAmount` a text or null); the object
// may also come as an array of exactly its one value.
[[nodiscard]] Result<JupiterQuoteResponse> read_jupiter_quote_response(std::string_view body);

// One quote request. Failure texts: "failed to build http client: …", "quote http request failed:
// …" ("error sending request for url (URL)" when no response came in time), "quote api returned
// bad status: STATUS body=TEXT", "quote json parse failed: error decoding response body".
[[nodiscard]] Result<JupiterQuoteResponse> request_sol_to_usdc_quote(const http::Transport& transport,
                                                                     uint64_t amount_lamports,
                                                                     std::chrono::milliseconds timeout);

}  // namespace pelmor::jupiter
