#pragma once
// The dispatcher thread: every invoke of an application command is handed to the one command
// handler here, one after the other, so the GTK main thread never waits for a command (the
// in-place commands run to completion on this thread; the others start tasks and return).
//
// A name the handler does not take is rejected with "command NAME not found". `post` may be
// called from any thread. The thread lives until the process ends.

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <memory>
#include <string>

#include "command/invoke.h"

namespace pelmor::shell {

using InvokeHandler = std::function<bool(command::Invoke)>;

class Dispatcher {
public:
    explicit Dispatcher(InvokeHandler handler);
    ~Dispatcher();
    Dispatcher(const Dispatcher&) = delete;
    Dispatcher& operator=(const Dispatcher&) = delete;

    void post(command::Invoke invoke);

private:
    // Shared with the thread, which may outlive this object while a command holds it.
    struct State {
        InvokeHandler handler;
        std::mutex mutex;
        std::condition_variable wake;
        std::deque<command::Invoke> invokes;
        bool stopping = false;
    };
    static void loop(std::shared_ptr<State> state);

    std::shared_ptr<State> m_state;
};

}  // namespace pelmor::shell
