#include "platform/runtime/runtime.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <vector>
#include <algorithm>
#include <stdexcept>

#include "testing/threads.h"

namespace pelmor::runtime {
namespace {

using namespace std::chrono_literals;

// A task that waits inside a blocking scope gives up its worker; a scope opened inside another
// (a request inside a pause's caller) counts once, so it neither starves nor over-counts.
TEST(Runtime, BlockedWorkersDoNotStarveOtherTasks) {
    Runtime runtime(/*worker_threads=*/2, /*max_blocking_threads=*/16);
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    // Occupy both workers with tasks that wait, one of them inside nested scopes.
    for (int depth = 1; depth <= 2; ++depth) {
        runtime.spawn([released, depth] {
            BlockingScope outer;
            if (depth == 1) {
                released.wait();
                return;
            }
            BlockingScope inner;
            released.wait();
        });
    }
    std::promise<void> quick_ran;
    runtime.spawn([&] { quick_ran.set_value(); });
    EXPECT_EQ(quick_ran.get_future().wait_for(10s), std::future_status::ready);
    release.set_value();
}

// Every index runs once, whether the workers are free, busy with other tasks, or the caller is
// a worker itself; the first exception reaches the caller after the other indexes ran.
TEST(Runtime, ForEachIndexRunsEveryIndexOnceWhereverThreadsAre) {
    Runtime runtime(/*worker_threads=*/3, /*max_blocking_threads=*/4);
    auto counts_after = [&runtime](size_t count) {
        std::vector<std::atomic<int>> runs(count);
        runtime.for_each_index(count, [&](size_t i) { ++runs[i]; });
        return std::all_of(runs.begin(), runs.end(), [](const std::atomic<int>& n) { return n == 1; });
    };
    for (size_t count : {0u, 1u, 7u, 100u, 1000u})
        EXPECT_TRUE(counts_after(count)) << count;

    // All three workers busy: the caller does every index itself.
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    for (int i = 0; i < 3; ++i)
        runtime.spawn([released] { released.wait(); });
    EXPECT_TRUE(counts_after(100));
    release.set_value();

    // Called from a worker, nested.
    std::promise<bool> nested;
    runtime.spawn([&] { nested.set_value(counts_after(200)); });
    EXPECT_TRUE(nested.get_future().get());

    std::atomic<int> ran = 0;
    EXPECT_THROW(runtime.for_each_index(50,
                                        [&](size_t i) {
                                            ++ran;
                                            if (i == 10)
                                                throw std::runtime_error("index 10");
                                        }),
                 std::runtime_error);
    EXPECT_EQ(ran, 50);
}

TEST(ThreadPool, ExtraThreadsRetireWhenIdle) {
    // A name no other pool of this program uses: its threads are counted by their name.
    ThreadPool pool("retiring-pool", 0, 8, 50ms);
    std::atomic<int> done = 0;
    // Seen from a job: at least its own thread goes by the pool's name.
    std::atomic<size_t> named_while_busy = 0;
    for (int i = 0; i < 8; ++i) {
        pool.post([&] {
            std::this_thread::sleep_for(20ms);
            named_while_busy = std::max(named_while_busy.load(), testing::threads_named("retiring-pool"));
            ++done;
        });
    }
    for (int spin = 0; spin < 400 && (done.load() < 8 || testing::threads_named("retiring-pool") > 0); ++spin)
        std::this_thread::sleep_for(10ms);
    EXPECT_EQ(done.load(), 8);
    EXPECT_GE(named_while_busy.load(), 1u);
    EXPECT_EQ(testing::threads_named("retiring-pool"), 0u);
}

}  // namespace
}  // namespace pelmor::runtime
