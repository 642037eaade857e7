#pragma once
// An elastic pool of threads that run posted jobs in FIFO order.
//
// The pool keeps `core_threads` threads alive and starts more, up to `max_threads` runnable
// threads, when a job arrives and no thread is idle; extra threads end after `idle_timeout`
// without work. A pool thread that is about to wait on something slow (the network, another
// pool) can declare it with `BlockingScope`: it then stops counting against `max_threads`, so
// the pool may start a replacement and the other jobs keep moving.
//
// Thread-safe. The destructor lets queued jobs finish, then joins every thread.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

namespace pelmor::runtime {

class ThreadPool {
public:
    using Job = std::function<void()>;

    ThreadPool(std::string name, size_t core_threads, size_t max_threads, std::chrono::milliseconds idle_timeout);
    ~ThreadPool();
    ThreadPool(const ThreadPool&) = delete;
    ThreadPool& operator=(const ThreadPool&) = delete;

    void post(Job job);

    // The pool that owns the calling thread, or nullptr.
    [[nodiscard]] static ThreadPool* current();

    // Marks the calling thread of this pool as blocked for the scope's lifetime. Scopes nest: a
    // scope opened inside another on the same thread changes nothing.
    class BlockingScope {
    public:
        BlockingScope();
        ~BlockingScope();
        BlockingScope(const BlockingScope&) = delete;
        BlockingScope& operator=(const BlockingScope&) = delete;

    private:
        ThreadPool* m_pool;
    };

private:
    // Everything the threads touch lives here, shared with each thread, so that a thread still
    // unwinding after the pool object is gone never reads freed memory.
    struct State;
    static void start_thread_locked(const std::shared_ptr<State>& state);
    static void worker_loop(std::shared_ptr<State> state);
    void enter_blocking();
    void leave_blocking();

    std::shared_ptr<State> m_state;
};

}  // namespace pelmor::runtime
