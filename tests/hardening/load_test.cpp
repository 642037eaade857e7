// Load: 1,000 mixed commands at once through one driver, and two drivers (two processes) on one
// database. Every acknowledged write must be in the file afterwards, every command but the
// wrong-key unseals must succeed (no "database is locked", no gap in the session while a second
// unseal replaces the connection, a failed unseal leaves the session as it was), and the SOL
// snapshots report no warning line.

#include <algorithm>
#include <cstdio>
#include <future>
#include <map>

#include <gtest/gtest.h>

#include "burst.h"

namespace pelmor::testing {
namespace {

class LoadTest : public DriverDatabase {
protected:
    // A box for the watch-only wallets of the bursts, created through `driver`.
    std::string create_box(DriverProcess& driver) {
        driver.write_line(request("wallet_box_create", {{"title", "wallets"}, {"description", ""}}));
        auto answer = driver.read_answer();
        EXPECT_TRUE(answer && answer->contains("ok"));
        return answer && answer->contains("ok") ? (*answer)["ok"]["id"].get<std::string>() : "";
    }

    // Checks the answers of one burst: only the wrong-key unseals fail, and with the unseal text.
    // Other failures are counted by text, so that a failing run shows its figures.
    void expect_only_wrong_keys_fail(const Burst& burst, const std::vector<nlohmann::ordered_json>& answers) {
        ASSERT_EQ(answers.size(), burst.lines.size());
        int unseal_failures = 0;
        std::map<std::string, int> other_failures;
        for (const auto& answer : answers) {
            if (!answer.contains("err"))
                continue;
            const std::string text = answer["err"];
            if (text.starts_with("Unseal failure: "))
                ++unseal_failures;
            else
                ++other_failures[text];
        }
        EXPECT_EQ(unseal_failures, burst.wrong_key_unseals);
        for (const auto& [text, count] : other_failures) {
            ADD_FAILURE() << count << " of " << answers.size() << " answers: " << text;
            m_other_failures += count;
        }
        m_answers += answers.size();
    }

    // Every acknowledged creation and setting is in the file, and nothing went to standard error.
    // The settings are all expected: their answers carry no key, and every one must succeed.
    void expect_in_database(const std::set<std::string>& titles, const std::vector<std::string>& config_keys) {
        auto database = open_database();
        ASSERT_TRUE(database);
        std::vector<std::string> stored = texts(*database, "SELECT title FROM boxes UNION ALL SELECT title FROM wallets");
        std::sort(stored.begin(), stored.end());
        const auto missing_titles = std::count_if(titles.begin(), titles.end(), [&](const std::string& title) {
            return !std::binary_search(stored.begin(), stored.end(), title);
        });
        EXPECT_EQ(missing_titles, 0) << "acknowledged creations missing from the file";
        std::vector<std::string> keys = texts(*database, "SELECT key FROM config");
        std::sort(keys.begin(), keys.end());
        const auto missing_keys = std::count_if(config_keys.begin(), config_keys.end(), [&](const std::string& key) {
            return !std::binary_search(keys.begin(), keys.end(), key);
        });
        EXPECT_EQ(missing_keys, 0) << "settings missing from the file";
        // The SOL snapshots' warning lines, "database is locked" among them: none.
        const auto lines = stderr_lines();
        EXPECT_EQ(lines.size(), 0u) << "standard error lines, the first: " << (lines.empty() ? "" : lines.front());
        // The figures of the run, for the record.
        std::printf("LOAD %s: %zu answers, %d failed other than a wrong key, %zu acknowledged writes, %zd of them "
                    "missing, %zu standard error lines\n",
                    ::testing::UnitTest::GetInstance()->current_test_info()->name(), m_answers, m_other_failures,
                    titles.size() + config_keys.size(), missing_titles + missing_keys, lines.size());
    }

    size_t m_answers = 0;
    int m_other_failures = 0;
};

TEST_F(LoadTest, ThousandMixedCommandsAtOnce) {
    std::mt19937 random(1);
    auto driver = start_unsealed();
    const std::string box_id = create_box(*driver);
    const Burst burst = mixed_burst("one", 1000, box_id, KEY, random);
    const auto answers = run_burst(*driver, burst.lines);
    expect_only_wrong_keys_fail(burst, answers);

    // The session outlived every unseal of the burst.
    driver->write_line(request("wallet_box_list"));
    driver->close_input();
    auto after = driver->read_answer();
    ASSERT_TRUE(after);
    EXPECT_TRUE(after->contains("ok")) << after->dump();
    EXPECT_EQ(driver->wait(), 0);

    const auto titles = acknowledged_titles(answers);
    EXPECT_EQ(titles.size(), 300u + 150u);  // every box and wallet creation of the burst
    expect_in_database(titles, burst.config_keys);
}

TEST_F(LoadTest, TwoProcessesOnOneDatabase) {
    std::mt19937 random(2);
    auto first = start_unsealed();
    auto second = start_unsealed();
    const std::string box_id = create_box(*first);
    const Burst first_burst = mixed_burst("first", 500, box_id, KEY, random);
    const Burst second_burst = mixed_burst("second", 500, box_id, KEY, random);
    auto first_answers = std::async(std::launch::async, [&] { return run_burst(*first, first_burst.lines); });
    auto second_answers = run_burst(*second, second_burst.lines);
    const auto answers = first_answers.get();
    expect_only_wrong_keys_fail(first_burst, answers);
    expect_only_wrong_keys_fail(second_burst, second_answers);
    first->close_input();
    second->close_input();
    EXPECT_EQ(first->wait(), 0);
    EXPECT_EQ(second->wait(), 0);

    auto titles = acknowledged_titles(answers);
    titles.merge(acknowledged_titles(second_answers));
    EXPECT_EQ(titles.size(), 2 * (150u + 75u));
    std::vector<std::string> keys = first_burst.config_keys;
    keys.insert(keys.end(), second_burst.config_keys.begin(), second_burst.config_keys.end());
    expect_in_database(titles, keys);
}

}  // namespace
}  // namespace pelmor::testing
