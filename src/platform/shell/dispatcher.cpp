/*
 * Queues invokes under a mutex and runs them in posting order on one detached thread, so a slow
 * command holds back those behind it. The dispatcher and the thread share ownership of the queue,
 * the handler and the stop flag, so the thread can finish its command after the dispatcher is
 * destroyed.
 */
#include "platform/shell/dispatcher.h"

#include <pthread.h>

#include <thread>

#include "command/args.h"
#include "core/errors.h"

namespace pelmor::shell {

Dispatcher::Dispatcher(InvokeHandler handler) : m_state(std::make_shared<State>()) {
    m_state->handler = std::move(handler);
    std::thread thread(&Dispatcher::loop, m_state);
    pthread_setname_np(thread.native_handle(), "pelmor-dispatch");
    // A command may hold the thread for a long network wait; nobody waits for it at the end.
    thread.detach();
}

Dispatcher::~Dispatcher() {
    {
        std::lock_guard lock(m_state->mutex);
        m_state->stopping = true;
    }
    m_state->wake.notify_all();
}

void Dispatcher::post(command::Invoke invoke) {
    {
        std::lock_guard lock(m_state->mutex);
        m_state->invokes.push_back(std::move(invoke));
    }
    m_state->wake.notify_one();
}

void Dispatcher::loop(std::shared_ptr<State> state) {
    for (;;) {
        command::Invoke invoke;
        {
            std::unique_lock lock(state->mutex);
            state->wake.wait(lock, [&] { return state->stopping || !state->invokes.empty(); });
            // Stopping wins over a non-empty queue: once the current command returns, invokes
            // still waiting are not handed to the handler.
            if (state->stopping)
                return;
            invoke = std::move(state->invokes.front());
            state->invokes.pop_front();
        }
        // Name and answer are copied first because invoke is moved into the handler, and both
        // rejections below still need them.
        std::string name = invoke.name;
        auto answer = invoke.answer;
        bool taken = false;
        try {
            taken = state->handler(std::move(invoke));
        } catch (const std::exception& e) {
            if (answer)
                answer->reject(std::string(INTERNAL_ERROR_PREFIX) + e.what());
            continue;
        }
        if (!taken && answer)
            answer->reject(command::command_not_found(name));
    }
}

}  // namespace pelmor::shell
