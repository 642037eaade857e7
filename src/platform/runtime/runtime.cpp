#include "platform/runtime/runtime.h"

#include <algorithm>
#include <thread>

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
      m_workers(std::make_unique<ThreadPool>("pelmor-worker", worker_threads, worker_threads, WORKER_IDLE)) {}

Runtime& Runtime::shared() {
    // Never destroyed: tasks still running when the process ends simply end with it.
    static Runtime* s_runtime = new Runtime();
    return *s_runtime;
}

void Runtime::spawn(ThreadPool::Job task) { m_workers->post(std::move(task)); }

void Runtime::spawn_blocking(ThreadPool::Job work) { m_blocking->post(std::move(work)); }

JoinError join_error_from(std::exception_ptr failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& e) {
        return JoinError{std::string("task panicked: ") + e.what()};
    } catch (...) {
        return JoinError{"task panicked"};
    }
}

}  // namespace pelmor::runtime
