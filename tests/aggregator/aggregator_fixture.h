#pragma once
// Test fixture: a scripted loopback server as the aggregator (PELMOR_AGGREGATOR_ORIGIN points at
// it) and a helper that runs a command through dispatch_command and waits for its answer.

#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "testing/dispatch.h"
#include "testing/loopback_server.h"

namespace pelmor::testing {

// The answer's value as JSON text, or "error: TEXT".
inline std::string answer_of(const std::string& command, const nlohmann::json& arguments) {
    auto outcome = testing::invoke_and_wait(command, arguments.dump());
    if (!outcome.answer)
        return "<no answer>";
    return outcome.answer->ok ? outcome.answer->value.dump() : "error: " + outcome.answer->error;
}

class FakeAggregator {
public:
    FakeAggregator() { ::setenv("PELMOR_AGGREGATOR_ORIGIN", server.origin().c_str(), 1); }
    ~FakeAggregator() { ::unsetenv("PELMOR_AGGREGATOR_ORIGIN"); }

    LoopbackServer server;
};

// An origin where nothing listens: a port taken from a server that has stopped again.
inline std::string closed_origin() {
    std::string origin;
    {
        LoopbackServer gone;
        origin = gone.origin();
    }
    return origin;
}

}  // namespace pelmor::testing
