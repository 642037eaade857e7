#pragma once
// Test helper: an HTTP transport that sends nothing. It answers each request with the next
// scripted outcome (a response or a failure before the head; the last one again once they run
// out) and records every request as it was handed over, so a client's texts for every kind of
// answer, and what it asks for, are checked without a server. Safe from any thread.

#include <mutex>
#include <utility>
#include <vector>

#include "platform/http/http_client.h"

namespace pelmor::testing {

class ScriptedTransport final : public http::Transport {
public:
    using Outcome = Result<http::Response, http::SendFailure>;

    explicit ScriptedTransport(std::vector<Outcome> outcomes = {}) : m_outcomes(std::move(outcomes)) {}

    void answer_with(Outcome outcome) {
        std::lock_guard lock(m_mutex);
        m_outcomes = {std::move(outcome)};
        m_next = 0;
    }
    [[nodiscard]] std::vector<http::Request> requests() const {
        std::lock_guard lock(m_mutex);
        return m_requests;
    }

    Outcome send(const http::Request& request) const override {
        std::lock_guard lock(m_mutex);
        m_requests.push_back(request);
        if (m_outcomes.empty())
            return http::Response{200, "{}"};
        const Outcome& outcome = m_outcomes[std::min(m_next, m_outcomes.size() - 1)];
        ++m_next;
        return outcome;
    }

private:
    mutable std::mutex m_mutex;
    std::vector<Outcome> m_outcomes;
    mutable size_t m_next = 0;
    mutable std::vector<http::Request> m_requests;
};

}  // namespace pelmor::testing
