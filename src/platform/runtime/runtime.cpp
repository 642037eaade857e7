#include "platform/runtime/runtime.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "platform/runtime/memory.h"

namespace pelmor::runtime {
namespace {

constexpr size_t MAX_BLOCKING_THREADS = 512;
constexpr auto WORKER_IDLE = std::chrono::seconds(60);
constexpr auto BLOCKING_IDLE = std::chrono::seconds(10);

size_t default_worker_count() { return std::max<size_t>(2, std::thread::hardware_concurrency()); }

}  // namespace

Runtime::Runtime() : Runtime(default_worker_count(), MAX_BLOCKING_THREADS) {}

Runtime::Runtime(size_t worker_threads, size_t max_blocking_threads)
    : m_blocking(std::make_unique<ThreadPool>("pelmor-blocking", 0, max_blocking_threads, BLOCKING_IDLE)),
      m_workers(std::make_unique<ThreadPool>("pelmor-worker", worker_threads, worker_threads, WORKER_IDLE)),
      m_worker_threads(worker_threads) {}

Runtime& Runtime::shared() {
    // Never destroyed: tasks still running when the process ends simply end with it.
    static Runtime* s_runtime = [] {
        limit_allocator_arenas();
        return new Runtime();
    }();
    return *s_runtime;
}

void Runtime::spawn(ThreadPool::Job task) { m_workers->post(std::move(task)); }

void Runtime::spawn_blocking(ThreadPool::Job work) { m_blocking->post(std::move(work)); }

namespace {

// One `for_each_index` call, shared with the worker jobs it posted. A job that starts after the
// call has returned finds no index left and never touches `work`, which lives on the caller's
// stack.
struct IndexedWork {
    const std::function<void(size_t)>* work;
    size_t count;
    std::atomic<size_t> next{0};
    std::mutex lock;
    std::condition_variable finished;
    size_t done = 0;
    std::exception_ptr failure;

    void run_indexes() {
        for (size_t index = next.fetch_add(1); index < count; index = next.fetch_add(1)) {
            std::exception_ptr thrown;
            try {
                (*work)(index);
            } catch (...) {
                thrown = std::current_exception();
            }
            std::lock_guard guard(lock);
            if (thrown && !failure)
                failure = thrown;
            if (++done == count)
                finished.notify_all();
        }
    }
};

// Below this many indexes per thread, waking a worker costs about as much as it saves.
constexpr size_t INDEXES_PER_WORKER = 8;

}  // namespace

void Runtime::for_each_index(size_t count, const std::function<void(size_t)>& work) {
    if (count == 0)
        return;
    auto shared = std::make_shared<IndexedWork>();
    shared->work = &work;
    shared->count = count;
    // The caller is one of the threads: as many helpers as there are other workers, at most.
    const size_t helpers = std::min(std::max<size_t>(m_worker_threads, 1) - 1, (count - 1) / INDEXES_PER_WORKER);
    for (size_t i = 0; i < helpers; ++i)
        m_workers->post([shared] { shared->run_indexes(); });
    shared->run_indexes();
    std::unique_lock guard(shared->lock);
    shared->finished.wait(guard, [&] { return shared->done == count; });
    if (shared->failure)
        std::rethrow_exception(shared->failure);
}

void pause(std::chrono::milliseconds duration) {
    BlockingScope waiting;
    std::this_thread::sleep_for(duration);
}

}  // namespace pelmor::runtime
