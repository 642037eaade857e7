/*
 * Runs one command to its answer on the calling test's behalf. invoke_and_wait fills an Invoke
 * with a recording event sink and an answer callback, dispatches it and blocks until the callback
 * has stored an Answer or the time-out ends. The callback and the waiting thread meet in a Waiter,
 * under its mutex.
 */
#pragma once
// Test helpers (tests only): invoke a command through dispatch_command and wait for its answer,
// with the events it emitted on the way. Tests of every layer use it, so it links the app layer.

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/dispatch.h"
#include "core/json_reader.h"

namespace pelmor::testing {

using command::Answer;
using command::AnswerChannel;
using command::AppHandle;
using command::EventSink;
using command::Invoke;
using command::OrderedJson;

class RecordingEvents final : public EventSink {
public:
    void emit(std::string_view event, const OrderedJson& payload) override {
        std::lock_guard lock(m_mutex);
        m_events.emplace_back(std::string(event), payload);
    }
    std::vector<std::pair<std::string, OrderedJson>> events() const {
        std::lock_guard lock(m_mutex);
        return m_events;
    }

private:
    mutable std::mutex m_mutex;
    std::vector<std::pair<std::string, OrderedJson>> m_events;
};

struct InvokeOutcome {
    bool handled = false;
    std::optional<Answer> answer;
    std::vector<std::pair<std::string, OrderedJson>> events;
};

// Dispatches and waits up to `timeout` for the answer.
inline InvokeOutcome invoke_and_wait(const std::string& name, const std::string& arguments_json,
                                     std::filesystem::path data_dir = {},
                                     std::chrono::seconds timeout = std::chrono::seconds(120)) {
    struct Waiter {
        std::mutex mutex;
        std::condition_variable done;
        std::optional<Answer> answer;
    };
    // Shared with the answer callback, so an answer that comes after the time-out still finds a
    // live mutex and slot.
    auto waiter = std::make_shared<Waiter>();
    auto events = std::make_shared<RecordingEvents>();
    Invoke invoke;
    invoke.name = name;
    invoke.args = json_reader::parse_arguments(arguments_json);
    invoke.app = AppHandle{events, std::move(data_dir)};
    invoke.answer = std::make_shared<AnswerChannel>([waiter](Answer answer) {
        std::lock_guard lock(waiter->mutex);
        waiter->answer = std::move(answer);
        waiter->done.notify_all();
    });
    InvokeOutcome outcome;
    outcome.handled = app::dispatch_command(std::move(invoke));
    // An unhandled name skips the wait, and outcome.answer stays empty.
    if (outcome.handled) {
        std::unique_lock lock(waiter->mutex);
        // The predicate is tested before sleeping, so an answer given during the dispatch returns
        // at once; after a time-out the copy below is empty.
        waiter->done.wait_for(lock, timeout, [&] { return waiter->answer.has_value(); });
        outcome.answer = waiter->answer;
    }
    // A snapshot: events emitted after this point are not in the outcome.
    outcome.events = events->events();
    return outcome;
}

}  // namespace pelmor::testing
