#include "domains/jupiter/net.h"

#include "core/json_reader.h"
#include "core/json_record.h"
#include "core/settings.h"
#include "platform/http/http_client.h"
#include "platform/http/http_text.h"
#include "platform/runtime/runtime.h"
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

std::string quote_url(std::string_view origin, uint64_t amount_lamports) {
    return std::string(origin) + "/swap/v1/quote?inputMint=" + std::string(solana::NATIVE_MINT_ADDRESS) +
           "&outputMint=" + std::string(USDC_MINT) + "&amount=" + std::to_string(amount_lamports) +
           "&slippageBps=50&restrictIntermediateTokens=true";
}

Result<JupiterQuoteResponse> read_jupiter_quote_response(std::string_view body) {
    const nlohmann::json value = TRY(json_reader::parse_strict(body));
    return json_reader::read_record<JupiterQuoteResponse>(value, "JupiterQuoteResponse", QUOTE_FIELDS);
}

Result<JupiterQuoteResponse> request_sol_to_usdc_quote(uint64_t amount_lamports, std::chrono::milliseconds timeout) {
    http::Request request;
    request.method = http::Method::Get;
    request.url = quote_url(settings::aggregator_origin(), amount_lamports);
    request.headers = {{"User-Agent", std::string(QUOTE_USER_AGENT)}};
    request.timeout = timeout;
    request.max_body_bytes = MAX_BODY_BYTES;
    auto response = [&] {
        runtime::BlockingScope waiting;
        return http::HttpClient::send(request);
    }();
    if (!response) {
        if (response.error().kind == http::SendFailure::Kind::Setup)
            return fail_text("failed to build http client: " + response.error().detail);
        return fail_text("quote http request failed: " + http::failure_text(response.error(), request.url));
    }
    if (response->status < 200 || response->status > 299) {
        return fail_text("quote api returned bad status: " + http::status_line(response->status) +
                         " body=" + http::response_text(response.value()));
    }
    const std::string decode_failure = "quote json parse failed: " + std::string(http::DECODE_FAILURE_TEXT);
    if (response->body_error)
        return fail_text(decode_failure);
    auto quote = read_jupiter_quote_response(response->body);
    if (!quote)
        return fail_text(decode_failure);
    return std::move(quote).value();
}

}  // namespace pelmor::jupiter
