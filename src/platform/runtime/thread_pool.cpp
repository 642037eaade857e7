#include "platform/runtime/thread_pool.h"

#include <pthread.h>

#include <cstdio>
#include <thread>

namespace pelmor::runtime {
namespace {
thread_local ThreadPool* t_current_pool = nullptr;
// The blocking scopes open on this thread: only the outermost marks it, so a wait inside a wait
// is counted once.
thread_local size_t t_open_scopes = 0;
}

struct ThreadPool::State {
    State(ThreadPool* owner, std::string name, size_t core, size_t max, std::chrono::milliseconds idle)
        : owner(owner), name(std::move(name)), core_threads(core), max_threads(max < 1 ? 1 : max), idle_timeout(idle) {}

    ThreadPool* const owner;
    const std::string name;
    const size_t core_threads;
    const size_t max_threads;
    const std::chrono::milliseconds idle_timeout;

    std::mutex mutex;
    std::condition_variable work_ready;
    std::condition_variable all_exited;
    std::deque<Job> queue;
    size_t threads = 0;
    size_t idle = 0;
    size_t blocked = 0;
    bool stopping = false;

    [[nodiscard]] bool wants_thread() const { return idle < queue.size() && threads - blocked < max_threads; }
};

ThreadPool::ThreadPool(std::string name, size_t core_threads, size_t max_threads, std::chrono::milliseconds idle_timeout)
    : m_state(std::make_shared<State>(this, std::move(name), core_threads, max_threads, idle_timeout)) {
    std::lock_guard lock(m_state->mutex);
    for (size_t i = 0; i < core_threads; ++i)
        start_thread_locked(m_state);
}

ThreadPool::~ThreadPool() {
    std::unique_lock lock(m_state->mutex);
    m_state->stopping = true;
    m_state->work_ready.notify_all();
    m_state->all_exited.wait(lock, [&] { return m_state->threads == 0; });
}

ThreadPool* ThreadPool::current() { return t_current_pool; }

void ThreadPool::post(Job job) {
    std::lock_guard lock(m_state->mutex);
    m_state->queue.push_back(std::move(job));
    if (m_state->wants_thread())
        start_thread_locked(m_state);
    m_state->work_ready.notify_one();
}

void ThreadPool::start_thread_locked(const std::shared_ptr<State>& state) {
    ++state->threads;
    // Detached: the destructor waits for the count to reach zero, and each thread keeps the
    // state alive for itself until it has fully left the loop.
    std::thread([state] { worker_loop(state); }).detach();
}

void ThreadPool::worker_loop(std::shared_ptr<State> state) {
    pthread_setname_np(pthread_self(), state->name.substr(0, 15).c_str());
    std::unique_lock lock(state->mutex);
    // Set under the lock: the owner is alive while this thread is counted and not yet gone.
    t_current_pool = state->owner;
    for (;;) {
        ++state->idle;
        bool timed_out = !state->work_ready.wait_for(lock, state->idle_timeout,
                                                      [&] { return state->stopping || !state->queue.empty(); });
        --state->idle;
        if (state->queue.empty()) {
            if (state->stopping || (timed_out && state->threads > state->core_threads))
                break;
            continue;
        }
        Job job = std::move(state->queue.front());
        state->queue.pop_front();
        lock.unlock();
        try {
            job();
        } catch (...) {
            // Jobs report their own failures; one that escapes must not take the pool down.
            std::fputs("warning: a background job ended with an exception\n", stderr);
        }
        job = nullptr;
        lock.lock();
    }
    t_current_pool = nullptr;
    --state->threads;
    if (state->threads == 0)
        state->all_exited.notify_all();
}

void ThreadPool::enter_blocking() {
    std::lock_guard lock(m_state->mutex);
    ++m_state->blocked;
    if (m_state->wants_thread())
        start_thread_locked(m_state);
}

void ThreadPool::leave_blocking() {
    std::lock_guard lock(m_state->mutex);
    --m_state->blocked;
}

ThreadPool::BlockingScope::BlockingScope() : m_pool(t_open_scopes++ == 0 ? ThreadPool::current() : nullptr) {
    if (m_pool != nullptr)
        m_pool->enter_blocking();
}

ThreadPool::BlockingScope::~BlockingScope() {
    --t_open_scopes;
    if (m_pool != nullptr)
        m_pool->leave_blocking();
}

}  // namespace pelmor::runtime
