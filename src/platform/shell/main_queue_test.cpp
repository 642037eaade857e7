/*
 * Checks what the queue delivers, in which order and on which thread, by iterating the default
 * main context from the test's own thread, which thus plays the main thread. The dispatcher test
 * instead runs a handler that records names and waits for the answers through futures.
 */
#include "platform/shell/main_queue.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>
#include <vector>

#include "platform/shell/dispatcher.h"

namespace pelmor::shell {
namespace {

// Runs the default main context until `done` or a generous limit.
void run_main_until(const std::function<bool()>& done) {
    // The clock counts microseconds, so the limit is ten seconds. It is read between iterations,
    // each of which may block until a source is ready.
    gint64 deadline = g_get_monotonic_time() + 10 * G_USEC_PER_SEC;
    while (!done() && g_get_monotonic_time() < deadline)
        g_main_context_iteration(nullptr, TRUE);
}

TEST(MainQueue, DeliversOnTheMainThreadInPostingOrder) {
    auto queue = MainQueue::create();
    std::vector<int> seen;
    std::thread::id main_thread = std::this_thread::get_id();
    std::atomic<bool> wrong_thread = false;
    constexpr int COUNT = 2000;
    std::thread poster([&] {
        for (int i = 0; i < COUNT; ++i)
            queue->post([&, i] {
                if (std::this_thread::get_id() != main_thread)
                    wrong_thread = true;
                // No lock is needed: messages run inside run_main_until, on the thread that also
                // reads the size.
                seen.push_back(i);
            });
    });
    run_main_until([&] { return seen.size() == COUNT; });
    // The poster holds references to these locals, and destroying a joinable std::thread would
    // terminate the process.
    poster.join();
    ASSERT_EQ(seen.size(), static_cast<size_t>(COUNT));
    for (int i = 0; i < COUNT; ++i)
        ASSERT_EQ(seen[i], i);
    EXPECT_FALSE(wrong_thread);
}

TEST(MainQueue, NothingIsDeliveredAfterClose) {
    auto queue = MainQueue::create();
    int delivered = 0;
    queue->post([&] { ++delivered; });
    queue->close();
    queue->post([&] { ++delivered; });
    // The first message already has its idle source attached, so these turns let that drain run
    // and find nothing.
    for (int i = 0; i < 5; ++i)
        g_main_context_iteration(nullptr, FALSE);
    EXPECT_EQ(delivered, 0);
}

// The promise is captured by reference and must outlive the channel; a second answer would make
// set_value throw.
std::shared_ptr<command::AnswerChannel> collecting_channel(std::promise<command::Answer>& promise) {
    return std::make_shared<command::AnswerChannel>([&promise](command::Answer answer) { promise.set_value(std::move(answer)); });
}

TEST(Dispatcher, RunsInvokesOneAfterAnotherOffTheCallingThread) {
    std::thread::id caller = std::this_thread::get_id();
    std::vector<std::string> order;
    std::mutex mutex;
    std::atomic<bool> on_caller = false;
    Dispatcher dispatcher([&](command::Invoke invoke) {
        if (std::this_thread::get_id() == caller)
            on_caller = true;
        // The answer is left untouched here: returning false hands the reply to the dispatcher.
        if (invoke.name == "unknown")
            return false;
        {
            std::lock_guard lock(mutex);
            order.push_back(invoke.name);
        }
        invoke.answer->resolve(invoke.name);
        return true;
    });
    std::promise<command::Answer> first, second, missing;
    dispatcher.post(command::Invoke{"first", command::Json::object(), collecting_channel(first), {}});
    dispatcher.post(command::Invoke{"unknown", command::Json::object(), collecting_channel(missing), {}});
    dispatcher.post(command::Invoke{"second", command::Json::object(), collecting_channel(second), {}});
    EXPECT_EQ(first.get_future().get().value, "first");
    command::Answer not_found = missing.get_future().get();
    EXPECT_FALSE(not_found.ok);
    EXPECT_EQ(not_found.error, "command unknown not found");
    EXPECT_EQ(second.get_future().get().value, "second");
    // Read without the mutex: both names were pushed before their answers were resolved, and both
    // answers have arrived.
    EXPECT_EQ(order, (std::vector<std::string>{"first", "second"}));
    EXPECT_FALSE(on_caller);
}

}  // namespace
}  // namespace pelmor::shell
