#include "platform/http/record_exchange.h"

#include "platform/http/http_text.h"

namespace pelmor::http {

Result<std::string, RecordFailure> fetch_success_body(const Transport& transport, const Request& request) {
    using Kind = RecordFailure::Kind;
    auto response = exchange(transport, request);
    if (!response)
        return fail(RecordFailure{Kind::NoResponse, std::move(response).error(), 0, {}});
    if (response->status < 200 || response->status > 299) {
        // A body that did not come whole is quoted as empty.
        return fail(RecordFailure{Kind::Status, {}, response->status, response_text(response.value())});
    }
    if (response->body_error)
        return fail(RecordFailure{Kind::Unreadable, {}, 0, {}});
    return std::move(response->body);
}

}  // namespace pelmor::http
