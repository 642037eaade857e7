#include "platform/runtime/runtime.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <stdexcept>

namespace pelmor::runtime {
namespace {

using namespace std::chrono_literals;

TEST(Runtime, BlockedWorkersDoNotStarveOtherTasks) {
    Runtime runtime(/*worker_threads=*/2, /*max_blocking_threads=*/16);
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::atomic<int> waiting = 0;
    // Occupy both workers with tasks that wait on blocking work.
    for (int i = 0; i < 2; ++i) {
        runtime.spawn([&runtime, released, &waiting] {
            ++waiting;
            auto result = runtime.run_blocking([released] {
                released.wait();
                return 1;
            });
            EXPECT_TRUE(result);
        });
    }
    std::promise<void> quick_ran;
    runtime.spawn([&] { quick_ran.set_value(); });
    EXPECT_EQ(quick_ran.get_future().wait_for(10s), std::future_status::ready);
    release.set_value();
}

TEST(Runtime, ExceptionsInBlockingWorkBecomeJoinErrors) {
    Runtime runtime(1, 2);
    auto result = runtime.run_blocking([]() -> int { throw std::runtime_error("boom"); });
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().display(), "task panicked: boom");
}

TEST(ThreadPool, ExtraThreadsRetireWhenIdle) {
    ThreadPool pool("test-pool", 0, 8, 50ms);
    std::atomic<int> done = 0;
    for (int i = 0; i < 8; ++i) {
        pool.post([&] {
            std::this_thread::sleep_for(20ms);
            ++done;
        });
    }
    for (int spin = 0; spin < 400 && (done.load() < 8 || pool.thread_count() > 0); ++spin)
        std::this_thread::sleep_for(10ms);
    EXPECT_EQ(done.load(), 8);
    EXPECT_EQ(pool.thread_count(), 0u);
}

}  // namespace
}  // namespace pelmor::runtime
