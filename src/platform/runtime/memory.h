#pragma once
// How the process gives memory back to the system after large commands.
//
// glibc's allocator gives each thread that allocates at the same time its own arena and keeps
// the memory freed in an arena for later use. A synchronization of 50,000 token accounts peaks
// at a few hundred megabytes on one worker; without these calls each of the workers kept its
// arena at the peak of the largest command it ran. Safe from any thread.

#include <chrono>
#include <cstddef>
#include <optional>

namespace pelmor::runtime {

// Bounds the allocator to two arenas (its default allows eight per core): the workers then share
// them, and what one command freed serves the next instead of waiting in an arena of its own.
// Twelve synchronizations of 100,000 token accounts left 154 MB held with trimming alone and
// 40 MB with two arenas. Call once before the workers start; arenas that exist stay.
void limit_allocator_arenas();

// Hands the free pages of every arena back to the system when they add up to more than 16 MiB;
// cheap otherwise.
void release_free_memory();

// How long no command has to run before the free memory is given back. Given back after every
// command, it came back as fresh pages to fault in for the next one, and a page that reads a
// listing in several requests paid for it in each (the topology's read at 5,000 wallets took
// 0.33-0.41 s so, 0.30-0.34 s without).
constexpr std::chrono::milliseconds QUIET_BEFORE_TRIM{500};

// When the commands have been quiet for long enough: from the end of the last one, with none
// running, for `quiet`. Times are given by the caller; not thread-safe on its own.
class QuietSpell {
public:
    using Clock = std::chrono::steady_clock;

    explicit QuietSpell(Clock::duration quiet) : m_quiet(quiet) {}

    void started() { ++m_running; }
    void ended(Clock::time_point now);
    // Whether the spell after the last command has lasted at `now`: true once a spell.
    [[nodiscard]] bool due(Clock::time_point now);
    // When `due` can next answer true; none while a command runs or once this spell was due.
    [[nodiscard]] std::optional<Clock::time_point> next_check() const;

private:
    Clock::duration m_quiet;
    size_t m_running = 0;
    std::optional<Clock::time_point> m_last_end;
};

// Held around every command: once no command has run for QUIET_BEFORE_TRIM, a thread of its own
// calls `release_free_memory`.
class CommandMemoryScope {
public:
    CommandMemoryScope();
    ~CommandMemoryScope();
    CommandMemoryScope(const CommandMemoryScope&) = delete;
    CommandMemoryScope& operator=(const CommandMemoryScope&) = delete;
};

}  // namespace pelmor::runtime
