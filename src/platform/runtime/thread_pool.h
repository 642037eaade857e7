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

    // Marks the calling thread of this pool as blocked for the scope's lifetime.
    class BlockingScope {
    public:
        BlockingScope();
        ~BlockingScope();
        BlockingScope(const BlockingScope&) = delete;
        BlockingScope& operator=(const BlockingScope&) = delete;

    private:
        ThreadPool* m_pool;
    };

    [[nodiscard]] size_t thread_count() const;

private:
    void start_thread_locked();
    void worker_loop();
    void enter_blocking();
    void leave_blocking();

    const std::string m_name;
    const size_t m_core_threads;
    const size_t m_max_threads;
    const std::chrono::milliseconds m_idle_timeout;

    mutable std::mutex m_mutex;
    std::condition_variable m_work_ready;
    std::condition_variable m_all_exited;
    std::deque<Job> m_queue;
    size_t m_threads = 0;
    size_t m_idle = 0;
    size_t m_blocked = 0;
    bool m_stopping = false;
};

}  // namespace pelmor::runtime
