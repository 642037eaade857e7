/*
 * Sends the aggregator its two requests, a GET for an order and a POST for an execution, and reads
 * each answer into a record. Both go through exchange_for_record, which sets the time and size
 * limits and turns a failure into an UltraError. No state is kept between calls; the aggregator's
 * origin is read from the settings for each request.
 */
#include "domains/ultra/net.h"

#include "core/settings.h"
#include "domains/ultra/errors.h"
#include "platform/http/http_text.h"
#include "platform/http/record_exchange.h"

namespace pelmor::ultra {
namespace {

// Far beyond any order or verdict; a longer body is not read to its end.
constexpr size_t MAX_BODY_BYTES = 4 * 1024 * 1024;

// One exchange for the record that a success status carries, read by `read`.
template <typename Record>
Result<Record, UltraError> exchange_for_record(const http::Transport& transport, http::Request request,
                                               std::chrono::milliseconds timeout,
                                               Result<Record> (*read)(std::string_view)) {
    request.timeout = timeout;
    request.max_body_bytes = MAX_BODY_BYTES;
    // `request` stays here and is not moved away, since the failure text below needs its URL.
    auto record = http::fetch_record(transport, request, read);
    if (record)
        return std::move(record).value();
    const http::RecordFailure& failure = record.error();
    // The kind decides what the user sees: no response gives the transport's failure with the URL,
    // a refusing status gives the body's text as an Api error, and an unreadable record leaves the
    // switch for the decode failure below.
    switch (failure.kind) {
    case http::RecordFailure::Kind::NoResponse:
        return fail(UltraError(HttpError{http::failure_text(failure.send, request.url)}));
    case http::RecordFailure::Kind::Status:
        // The status itself is not reported.
        return fail(UltraError::api(failure.body_text));
    case http::RecordFailure::Kind::Unreadable:
        break;
    }
    return fail(UltraError(HttpError{std::string(http::DECODE_FAILURE_TEXT)}));
}

}  // namespace

// For amount 1000000 and slippage 50 the query ends in "amount=1000000&slippageBps=50"; without a
// slippage it ends at the amount.
std::string order_url(std::string_view origin, const OrderRequest& request) {
    std::vector<std::pair<std::string, std::string>> query = {
        {"wallet", request.wallet_pubkey},
        {"inputMint", request.input_mint},
        {"outputMint", request.output_mint},
        {"amount", std::to_string(request.amount)},
    };
    // This tests presence and not value: a slippage of 0 is sent as "0", while an absent one
    // leaves the parameter out.
    if (request.slippage_bps)
        query.emplace_back("slippageBps", std::to_string(*request.slippage_bps));
    return std::string(origin) + std::string(ULTRA_BASE_PATH) + "/order?" + http::form_query(query);
}

Result<UltraOrderFull, UltraError> request_order(const http::Transport& transport, const OrderRequest& order,
                                                std::chrono::milliseconds timeout) {
    http::Request request;
    request.method = http::Method::Get;
    request.url = order_url(settings::aggregator_origin(), order);
    return exchange_for_record(transport, std::move(request), timeout, read_ultra_order_full);
}

// An error from here does not prove that the aggregator missed the transaction, as the post may
// have arrived before the failure; execute_order therefore reports it as an unknown outcome.
Result<UltraExecuteResponse, UltraError> request_execute(const http::Transport& transport,
                                                         std::string_view signed_transaction_base64,
                                                         std::string_view request_id,
                                                         std::chrono::milliseconds timeout) {
    command::OrderedJson body = command::OrderedJson::object();
    body["signedTransaction"] = std::string(signed_transaction_base64);
    body["requestId"] = std::string(request_id);
    http::Request request;
    request.method = http::Method::Post;
    request.url = settings::aggregator_origin() + std::string(ULTRA_BASE_PATH) + "/execute";
    request.headers = {{"Content-Type", "application/json"}};
    // The `replace` handler puts U+FFFD in place of invalid UTF-8, where the default handler would
    // throw out of a function that reports its failures as a Result.
    request.body = body.dump(-1, ' ', /*ensure_ascii=*/false, command::OrderedJson::error_handler_t::replace);
    return exchange_for_record(transport, std::move(request), timeout, read_ultra_execute_response);
}

}  // namespace pelmor::ultra
