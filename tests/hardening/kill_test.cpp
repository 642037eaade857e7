// Kills: the driver is killed at a random moment of a write burst. The file must reopen with
// `PRAGMA integrity_check` ok and hold every write that was acknowledged before the kill (the
// answers already in the pipe count: they were printed after their commit). A few trials run in
// the suite; PELMOR_KILL_TRIALS asks for more (`make fuzz` does).

#include <cstdio>
#include <cstdlib>

#include <gtest/gtest.h>

#include "burst.h"

namespace pelmor::testing {
namespace {

int kill_trials() {
    const char* trials = std::getenv("PELMOR_KILL_TRIALS");
    return trials != nullptr ? std::max(1, std::atoi(trials)) : 3;
}

TEST_F(DriverDatabase, KilledDriverLosesNoAcknowledgedWrite) {
    const unsigned seed = std::random_device{}();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    std::set<std::string> acknowledged;
    for (int trial = 0; trial < kill_trials(); ++trial) {
        SCOPED_TRACE("trial " + std::to_string(trial));
        auto driver = start_unsealed();
        std::vector<std::string> lines;
        for (int i = 0; i < 400; ++i) {
            const std::string title = "kill-" + std::to_string(trial) + "-" + std::to_string(i);
            lines.push_back(i % 2 == 0 ? request("wallet_box_create", {{"title", title}, {"description", "d"}})
                                       : request("config_set", {{"key", title}, {"value", i}}));
        }
        std::thread writer([&] {
            for (const auto& line : lines) {
                if (!driver->write_line(line))
                    break;
            }
        });
        const auto kill_at = std::chrono::steady_clock::now() +
                             std::chrono::milliseconds(std::uniform_int_distribution<int>(0, 600)(random));
        std::vector<nlohmann::ordered_json> answers;
        while (std::chrono::steady_clock::now() < kill_at) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(kill_at - std::chrono::steady_clock::now());
            if (auto answer = driver->read_answer(std::max(left, std::chrono::milliseconds(1))))
                answers.push_back(std::move(*answer));
        }
        driver->kill();
        while (auto answer = driver->read_answer())
            answers.push_back(std::move(*answer));
        EXPECT_EQ(driver->wait(), 128 + SIGKILL);
        writer.join();
        for (const auto& answer : answers)
            EXPECT_TRUE(answer.contains("ok")) << answer.dump();
        acknowledged.merge(acknowledged_titles(answers));

        auto database = open_database();
        ASSERT_TRUE(database);
        EXPECT_EQ(texts(*database, "PRAGMA integrity_check"), std::vector<std::string>{"ok"});
        std::vector<std::string> titles = texts(*database, "SELECT title FROM boxes");
        std::sort(titles.begin(), titles.end());
        for (const auto& title : acknowledged)
            EXPECT_TRUE(std::binary_search(titles.begin(), titles.end(), title)) << title << " was acknowledged";
    }
    // The figures of the run, for the record.
    std::printf("KILL %d trials: %zu acknowledged box creations looked up after the kills\n", kill_trials(),
                acknowledged.size());
}

}  // namespace
}  // namespace pelmor::testing
