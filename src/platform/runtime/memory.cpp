#include "platform/runtime/memory.h"

#include <malloc.h>
#include <pthread.h>

#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>

namespace pelmor::runtime {
namespace {

// Free memory below this stays with the allocator: trimming costs a walk over every arena, and
// small commands leave little behind.
constexpr size_t TRIM_THRESHOLD = 16 * 1024 * 1024;

// The commands' quiet spells, and the thread that gives memory back at the end of each.
class QuietTrimmer {
public:
    void started() {
        const std::lock_guard lock(m_mutex);
        m_spell.started();
    }

    void ended() {
        {
            const std::lock_guard lock(m_mutex);
            m_spell.ended(QuietSpell::Clock::now());
            if (!m_thread_started) {
                try {
                    // Never joined: it lives as long as the process, as this object does.
                    std::thread thread([this] { run(); });
                    pthread_setname_np(thread.native_handle(), "pelmor-trim");
                    thread.detach();
                    m_thread_started = true;
                } catch (const std::system_error&) {
                    // No thread to be had now: the end of a later command tries again.
                }
            }
        }
        m_changed.notify_one();
    }

private:
    void run() {
        std::unique_lock lock(m_mutex);
        for (;;) {
            const auto check = m_spell.next_check();
            if (!check) {
                m_changed.wait(lock);
                continue;
            }
            m_changed.wait_until(lock, *check);
            if (!m_spell.due(QuietSpell::Clock::now()))
                continue;
            lock.unlock();
            release_free_memory();
            lock.lock();
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_changed;
    QuietSpell m_spell{QUIET_BEFORE_TRIM};
    bool m_thread_started = false;
};

QuietTrimmer& trimmer() {
    // Never destroyed: its thread may still wait on it while the process ends.
    static QuietTrimmer* const s_trimmer = new QuietTrimmer();
    return *s_trimmer;
}

}  // namespace

void limit_allocator_arenas() {
#if defined(__GLIBC__)
    mallopt(M_ARENA_MAX, 2);
#endif
}

void release_free_memory() {
#if defined(__GLIBC__)
    const struct mallinfo2 info = mallinfo2();
    if (info.fordblks > TRIM_THRESHOLD)
        malloc_trim(0);
#endif
}

void QuietSpell::ended(Clock::time_point now) {
    if (m_running > 0)
        --m_running;
    m_last_end = now;
}

bool QuietSpell::due(Clock::time_point now) {
    const auto check = next_check();
    if (!check || now < *check)
        return false;
    m_last_end.reset();
    return true;
}

std::optional<QuietSpell::Clock::time_point> QuietSpell::next_check() const {
    if (m_running > 0 || !m_last_end)
        return std::nullopt;
    return *m_last_end + m_quiet;
}

CommandMemoryScope::CommandMemoryScope() { trimmer().started(); }

CommandMemoryScope::~CommandMemoryScope() { trimmer().ended(); }

}  // namespace pelmor::runtime
