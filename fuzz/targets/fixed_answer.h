#pragma once
// A transport that answers every request with one body, so a target hands the fuzzer's bytes to
// the RPC client as the node's answer.

#include <string>
#include <utility>

#include "platform/http/http_client.h"

namespace pelmor::fuzz {

class FixedAnswer final : public http::Transport {
public:
    explicit FixedAnswer(std::string body) : m_body(std::move(body)) {}
    Result<http::Response, http::SendFailure> send(const http::Request&) const override {
        return http::Response{200, m_body};
    }

private:
    std::string m_body;
};

}  // namespace pelmor::fuzz
