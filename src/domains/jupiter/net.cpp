/*
 * Builds the quote URL, sends it through the given transport and reads the body into a
 * JupiterQuoteResponse. http::fetch_record joins the steps: it gets the request and the reader
 * function, and returns either the record or a failure whose kind selects the error text. The
 * amount stays a text here; parse_float_literal and the scaling to USDC come later, in
 * get_sol_to_usdc_quote.
 */
#include "domains/jupiter/net.h"

#include "core/json_reader.h"
#include "core/json_record.h"
#include "core/settings.h"
#include "platform/http/http_text.h"
#include "platform/http/record_exchange.h"
#include "platform/solana/instruction.h"

namespace pelmor::jupiter {
namespace {

// A quote is a few hundred bytes; a longer body is not read to its end.
constexpr size_t MAX_BODY_BYTES = 1024 * 1024;

// An array form must hold the one value.
using json_reader::fields::optional;
using json_reader::fields::set;
using json_reader::fields::text;
constexpr json_reader::Field<JupiterQuoteResponse> QUOTE_FIELDS[] = {
    {"outAmount", json_reader::Presence::Optional, set<&JupiterQuoteResponse::outAmount, optional<text>>},
};

}  // namespace

// The amount goes out in lamports, unscaled: 1 SOL is `amount=1000000000`. A slippage of 50 basis
// points is 0.5 %.
std::string quote_url(std::string_view origin, uint64_t amount_lamports) {
    return std::string(origin) + "/swap/v1/quote?inputMint=" + std::string(solana::NATIVE_MINT_ADDRESS) +
           "&outputMint=" + std::string(USDC_MINT) + "&amount=" + std::to_string(amount_lamports) +
           "&slippageBps=50&restrictIntermediateTokens=true";
}

Result<JupiterQuoteResponse> read_jupiter_quote_response(std::string_view body) {
    const nlohmann::json value = TRY(json_reader::parse_strict(body));
    return json_reader::read_record<JupiterQuoteResponse>(value, "JupiterQuoteResponse", QUOTE_FIELDS);
}

Result<JupiterQuoteResponse> request_sol_to_usdc_quote(const http::Transport& transport, uint64_t amount_lamports,
                                                       std::chrono::milliseconds timeout) {
    http::Request request;
    request.method = http::Method::Get;
    request.url = quote_url(settings::aggregator_origin(), amount_lamports);
    request.headers = {{"User-Agent", std::string(QUOTE_USER_AGENT)}};
    request.timeout = timeout;
    request.max_body_bytes = MAX_BODY_BYTES;
    auto quote = http::fetch_record(transport, request, read_jupiter_quote_response);
    if (quote)
        return std::move(quote).value();
    const http::RecordFailure& failure = quote.error();
    switch (failure.kind) {
    case http::RecordFailure::Kind::NoResponse:
        // A setup failure is worded apart from the other send failures, whose text is made with
        // the request's URL.
        if (failure.send.kind == http::SendFailure::Kind::Setup)
            return fail_text("failed to build http client: " + failure.send.detail);
        return fail_text("quote http request failed: " + http::failure_text(failure.send, request.url));
    case http::RecordFailure::Kind::Status:
        return fail_text("quote api returned bad status: " + http::status_line(failure.status) +
                         " body=" + failure.body_text);
    case http::RecordFailure::Kind::Unreadable:
        break;
    }
    // Reached only for an unreadable body. The reader's own reason is dropped, so broken JSON and
    // an `outAmount` of the wrong type give the same text.
    return fail_text("quote json parse failed: " + std::string(http::DECODE_FAILURE_TEXT));
}

}  // namespace pelmor::jupiter
