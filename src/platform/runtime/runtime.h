#pragma once
// The async runtime of the back end: worker threads for command tasks and an elastic pool for
// blocking work (network calls, chain operations), so that commands waiting 30 s on the network
// never starve the others.
//
// `Runtime::shared()` is created on first use and lives until the process ends; tests may build
// their own instance. All members are thread-safe.

#include <exception>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <type_traits>

#include "core/errors.h"
#include "core/result.h"
#include "platform/runtime/thread_pool.h"

namespace pelmor::runtime {

class Runtime {
public:
    Runtime();
    Runtime(size_t worker_threads, size_t max_blocking_threads);

    [[nodiscard]] static Runtime& shared();

    // Starts a task on the worker threads; nobody keeps its handle and it ends on its own.
    void spawn(ThreadPool::Job task);

    // Runs `work` on the pool for blocking work and waits for its value. A worker thread that
    // waits here is marked blocked, so other tasks keep their threads. An exception that
    // escapes `work` becomes a JoinError ("task panicked: ...").
    template <typename F, typename R = std::invoke_result_t<F&>>
    [[nodiscard]] Result<R, JoinError> run_blocking(F work);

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
// ThreadPool::BlockingScope). Use it around a blocking network call made from a task.
using BlockingScope = ThreadPool::BlockingScope;

[[nodiscard]] JoinError join_error_from(std::exception_ptr failure);

template <typename F, typename R>
Result<R, JoinError> Runtime::run_blocking(F work) {
    static_assert(!std::is_void_v<R>, "run_blocking needs a value; return Unit for none");
    auto promise = std::make_shared<std::promise<R>>();
    std::future<R> future = promise->get_future();
    m_blocking->post([promise, work = std::move(work)]() mutable {
        try {
            promise->set_value(work());
        } catch (...) {
            promise->set_exception(std::current_exception());
        }
    });
    BlockingScope blocked;
    try {
        return future.get();
    } catch (...) {
        return fail(join_error_from(std::current_exception()));
    }
}

}  // namespace pelmor::runtime
