#include "platform/runtime/thread_pool.h"

#include <pthread.h>

#include <cstdio>
#include <thread>

namespace pelmor::runtime {
namespace {
thread_local ThreadPool* t_current_pool = nullptr;
}

ThreadPool::ThreadPool(std::string name, size_t core_threads, size_t max_threads, std::chrono::milliseconds idle_timeout)
    : m_name(std::move(name)),
      m_core_threads(core_threads),
      m_max_threads(max_threads < 1 ? 1 : max_threads),
      m_idle_timeout(idle_timeout) {
    std::lock_guard lock(m_mutex);
    for (size_t i = 0; i < m_core_threads; ++i)
        start_thread_locked();
}

ThreadPool::~ThreadPool() {
    std::unique_lock lock(m_mutex);
    m_stopping = true;
    m_work_ready.notify_all();
    m_all_exited.wait(lock, [&] { return m_threads == 0; });
}

ThreadPool* ThreadPool::current() { return t_current_pool; }

void ThreadPool::post(Job job) {
    std::lock_guard lock(m_mutex);
    m_queue.push_back(std::move(job));
    if (m_idle < m_queue.size() && m_threads - m_blocked < m_max_threads)
        start_thread_locked();
    m_work_ready.notify_one();
}

size_t ThreadPool::thread_count() const {
    std::lock_guard lock(m_mutex);
    return m_threads;
}

void ThreadPool::start_thread_locked() {
    ++m_threads;
    // Threads are detached; the destructor waits for the count to reach zero instead of joining.
    std::thread([this] { worker_loop(); }).detach();
}

void ThreadPool::worker_loop() {
    t_current_pool = this;
    pthread_setname_np(pthread_self(), m_name.substr(0, 15).c_str());
    std::unique_lock lock(m_mutex);
    for (;;) {
        ++m_idle;
        bool timed_out = !m_work_ready.wait_for(lock, m_idle_timeout, [&] { return m_stopping || !m_queue.empty(); });
        --m_idle;
        if (m_queue.empty()) {
            if (m_stopping || (timed_out && m_threads > m_core_threads))
                break;
            continue;
        }
        Job job = std::move(m_queue.front());
        m_queue.pop_front();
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
    --m_threads;
    t_current_pool = nullptr;
    if (m_threads == 0)
        m_all_exited.notify_all();
}

void ThreadPool::enter_blocking() {
    std::lock_guard lock(m_mutex);
    ++m_blocked;
    if (m_idle < m_queue.size() && m_threads - m_blocked < m_max_threads)
        start_thread_locked();
}

void ThreadPool::leave_blocking() {
    std::lock_guard lock(m_mutex);
    --m_blocked;
}

ThreadPool::BlockingScope::BlockingScope() : m_pool(ThreadPool::current()) {
    if (m_pool != nullptr)
        m_pool->enter_blocking();
}

ThreadPool::BlockingScope::~BlockingScope() {
    if (m_pool != nullptr)
        m_pool->leave_blocking();
}

}  // namespace pelmor::runtime
