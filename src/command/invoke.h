#pragma once
// What the shell hands to `dispatch_command` for one call of the page: the command name, the
// arguments object, the answer channel and the application handle.
//
// The answer channel takes exactly one answer; later answers are ignored. It may be answered
// from any thread: the shell (or the test driver) decides how the answer reaches the page.
// Events go through the application handle, also from any thread; an event that cannot be
// delivered is dropped.

#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace pelmor::command {

using Json = nlohmann::json;
using OrderedJson = nlohmann::ordered_json;

// One answer: a JSON value, or the error text that makes the page's call fail.
struct Answer {
    bool ok = false;
    OrderedJson value;
    std::string error;
};

class AnswerChannel {
public:
    using Sink = std::function<void(Answer)>;

    explicit AnswerChannel(Sink sink) : m_sink(std::move(sink)) {}

    void resolve(OrderedJson value) { deliver(Answer{true, std::move(value), {}}); }
    void reject(std::string text) { deliver(Answer{false, nullptr, std::move(text)}); }

    [[nodiscard]] bool answered() const {
        std::lock_guard lock(m_mutex);
        return m_answered;
    }

private:
    void deliver(Answer answer) {
        Sink sink;
        {
            std::lock_guard lock(m_mutex);
            if (m_answered)
                return;
            m_answered = true;
            sink = std::move(m_sink);
        }
        if (sink)
            sink(std::move(answer));
    }

    mutable std::mutex m_mutex;
    Sink m_sink;
    bool m_answered = false;
};

// Where named events with JSON payloads go (the page's event channel, or the test driver).
class EventSink {
public:
    virtual ~EventSink() = default;
    virtual void emit(std::string_view event, const OrderedJson& payload) = 0;
};

// The shell's application handle as the commands see it.
struct AppHandle {
    std::shared_ptr<EventSink> events;
    // The folder that holds the store file "store.json".
    std::filesystem::path data_dir;

    void emit(std::string_view event, const OrderedJson& payload) const {
        if (events)
            events->emit(event, payload);
    }
};

struct Invoke {
    std::string name;
    Json args;
    std::shared_ptr<AnswerChannel> answer;
    AppHandle app;
};

}  // namespace pelmor::command
