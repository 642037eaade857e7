#pragma once
// The async runtime of the back end: worker threads for command tasks and an elastic pool for
// blocking work, so that commands waiting 30 s on the network never starve the others.
//
// `Runtime::shared()` is created on first use and lives until the process ends; tests may build
// their own instance. All members are thread-safe.

#include <chrono>
#include <functional>
#include <memory>

#include "platform/runtime/thread_pool.h"

namespace pelmor::runtime {

class Runtime {
public:
    Runtime();
    Runtime(size_t worker_threads, size_t max_blocking_threads);

    [[nodiscard]] static Runtime& shared();

    // Starts a task on the worker threads; nobody keeps its handle and it ends on its own.
    void spawn(ThreadPool::Job task);

    // Starts `work` on the pool for blocking work without waiting for it.
    void spawn_blocking(ThreadPool::Job work);

    // Calls `work(i)` for every i below `count`, on the calling thread and on the worker threads
    // that are free, and returns once every call has returned. For short pieces of CPU work: the
    // caller takes indexes too, so it finishes on its own when every worker is busy (or when it
    // is a worker itself). The first exception of a call is thrown here after the others ran.
    void for_each_index(size_t count, const std::function<void(size_t)>& work);

private:
    // Declared first so that it dies last: tasks still queued on the workers may hand work to it.
    std::unique_ptr<ThreadPool> m_blocking;
    std::unique_ptr<ThreadPool> m_workers;
    size_t m_worker_threads;
};

// Marks the calling thread as waiting on something slow for the scope's lifetime (see
// ThreadPool::BlockingScope), so that a task waiting on the network gives its worker to the
// others. The HTTP transport holds one around every exchange, and `pause` around its sleep: a
// command's code never needs one of its own.
using BlockingScope = ThreadPool::BlockingScope;

// Sleeps for `duration` inside a BlockingScope: the pause between two requests to a node.
void pause(std::chrono::milliseconds duration);

}  // namespace pelmor::runtime
