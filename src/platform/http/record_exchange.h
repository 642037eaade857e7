#pragma once
// One request to an outside API whose success answer is one record (the aggregator's orders,
// executions and quotes): a status in 200-299, a body that arrived whole within the request's
// bound, and that body read by the caller's strict reader. The callers keep their own texts; this
// tells them which of the three ways the exchange failed. Blocks the calling thread.

#include <string>
#include <string_view>
#include <utility>

#include "core/result.h"
#include "platform/http/http_client.h"

namespace pelmor::http {

struct RecordFailure {
    enum class Kind {
        NoResponse,  // no response head: `send` says why
        Status,      // a status outside 200-299: `status` and `body_text`
        Unreadable,  // a success whose body did not arrive whole or is not the record
    };
    Kind kind = Kind::NoResponse;
    SendFailure send;
    long status = 0;
    // The body as an error text quotes it (http_text.h `response_text`).
    std::string body_text;
};

// The body of a success status.
[[nodiscard]] Result<std::string, RecordFailure> fetch_success_body(const Transport& transport, const Request& request);

template <typename Record>
[[nodiscard]] Result<Record, RecordFailure> fetch_record(const Transport& transport, const Request& request,
                                                         Result<Record> (*read)(std::string_view)) {
    const std::string body = TRY(fetch_success_body(transport, request));
    auto record = read(body);
    if (!record)
        return fail(RecordFailure{RecordFailure::Kind::Unreadable, {}, 0, {}});
    return std::move(record).value();
}

}  // namespace pelmor::http
