/*
 * Drives a StoreRegistry the way a page does, by command name and JSON arguments, against a folder
 * made afresh for each test. A "load" answers with a rid that later commands pass back to name
 * their store; "set" changes memory, and "save" carries it to the file. The tests look at both
 * ends of that path: what the commands answer, and what the folder or store::StoreFile shows. The
 * fixture's `run` covers the calls that must succeed, while tests of refusals call registry.run
 * themselves to read the error.
 */
#include "platform/shell/plugins/store_plugin.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include "platform/store/store_file.h"

namespace pelmor::shell {
namespace {
namespace fs = std::filesystem;
using Json = nlohmann::json;

class StorePluginTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test processes that run at the same time out of each other's
        // folders. Tests within one process get the same path, so each relies on TearDown having
        // removed the files of the one before.
        m_dir = fs::temp_directory_path() / ("pelmor-store-" + std::to_string(::getpid()));
        fs::create_directories(m_dir);
    }
    void TearDown() override { fs::remove_all(m_dir); }

    // Runs a command that is expected to succeed and hands back its answer. A failure is recorded
    // with EXPECT, since gtest's ASSERT macros cannot be used in a function that returns a value;
    // the test then goes on with a null answer.
    nlohmann::ordered_json run(StoreRegistry& registry, const std::string& command, const Json& args) {
        auto result = registry.run(command, args);
        EXPECT_TRUE(result.ok()) << command << ": " << (result.ok() ? "" : result.error().message);
        return result.ok() ? result.value() : nlohmann::ordered_json();
    }

    fs::path m_dir;
};

TEST_F(StorePluginTest, WhatThePageSavesIsWhatTheBackEndReads) {
    StoreRegistry registry(m_dir);
    // No file exists yet, and loading still succeeds: a missing file is an empty store, in which
    // any key reads as null.
    auto rid = run(registry, "load", {{"path", "store.json"}});
    ASSERT_TRUE(rid.is_number_unsigned());
    EXPECT_EQ(run(registry, "get", {{"rid", rid}, {"key", "db_path"}}), nullptr);
    run(registry, "set", {{"rid", rid}, {"key", "db_path"}, {"value", "/home/me/pelmor.db"}});
    // Not on disk before save.
    EXPECT_FALSE(fs::exists(m_dir / "store.json"));
    run(registry, "save", {{"rid", rid}});

    // Reads the file through the back end's own class and path function, so the test fails if the
    // two sides disagree on the file's name or format.
    auto file = store::StoreFile::load(store::store_file_path(m_dir));
    ASSERT_TRUE(file.ok());
    EXPECT_EQ(file->get("db_path"), Json("/home/me/pelmor.db"));
    struct stat info{};
    ASSERT_EQ(::stat((m_dir / "store.json").c_str(), &info), 0);
    // The mask drops the file-type bits of st_mode and leaves the permissions: read and write for
    // the owner, nothing for anyone else.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    // No temporary file is left behind.
    size_t files = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(m_dir))
        ++files;
    EXPECT_EQ(files, 1u);
}

// Two loads of one path give two different rids over the same data, so a value set through the
// first is seen through the second before any save.
TEST_F(StorePluginTest, EveryLoadOfAFileSharesOneInstance) {
    StoreRegistry registry(m_dir);
    auto first = run(registry, "load", {{"path", "store.json"}});
    auto second = run(registry, "load", {{"path", "store.json"}});
    EXPECT_NE(first, second);
    run(registry, "set", {{"rid", first}, {"key", "a"}, {"value", {{"nested", true}}}});
    EXPECT_EQ(run(registry, "get", {{"rid", second}, {"key", "a"}}), nlohmann::ordered_json({{"nested", true}}));
    // Without a rid the commands mean "store.json".
    EXPECT_EQ(run(registry, "has", {{"key", "a"}}), true);
    EXPECT_EQ(run(registry, "length", {{"rid", second}}), 1);
    EXPECT_EQ(run(registry, "keys", {}), nlohmann::ordered_json::array({"a"}));
    // "delete" answers whether the key was there, which is why the same call gives true and then
    // false.
    EXPECT_EQ(run(registry, "delete", {{"key", "a"}}), true);
    EXPECT_EQ(run(registry, "delete", {{"key", "a"}}), false);
}

TEST_F(StorePluginTest, UnreadableFilesAndForeignPathsFail) {
    // The stream is a temporary, so the text is flushed and the file closed at the end of this
    // statement, before the registry reads it.
    std::ofstream(m_dir / "store.json") << "{not json";
    StoreRegistry registry(m_dir);
    auto broken = registry.run("load", {{"path", "store.json"}});
    ASSERT_FALSE(broken.ok());
    EXPECT_NE(broken.error().message.find("failed to parse"), std::string::npos);

    // Parent folders, absolute paths and subfolders all get the same refusal, worded with the
    // argument and the command.
    for (const char* path : {"../store.json", "/etc/passwd", "sub/store.json", "..", ""}) {
        SCOPED_TRACE(path);
        auto refused = registry.run("load", {{"path", path}});
        ASSERT_FALSE(refused.ok());
        EXPECT_EQ(refused.error().message,
                  "invalid args `path` for command `load`: a store is a plain file name in the data folder");
    }
    auto unknown = registry.run("get", {{"rid", 999}, {"key", "x"}});
    ASSERT_FALSE(unknown.ok());
    EXPECT_EQ(unknown.error().message, "resource id 999 is invalid");
}

// Reload drops what was set but not saved: `a` exists only in memory and is gone afterwards, while
// `b`, written to the file behind the registry's back, appears with 2.
TEST_F(StorePluginTest, ReloadReadsTheFileAgain) {
    StoreRegistry registry(m_dir);
    auto rid = run(registry, "load", {{"path", "store.json"}});
    run(registry, "set", {{"rid", rid}, {"key", "a"}, {"value", 1}});
    std::ofstream(m_dir / "store.json") << R"({"b": 2})";
    run(registry, "reload", {{"rid", rid}});
    EXPECT_EQ(run(registry, "get", {{"rid", rid}, {"key", "a"}}), nullptr);
    EXPECT_EQ(run(registry, "get", {{"rid", rid}, {"key", "b"}}), 2);
}

// Each name of the store's table reaches its own handler, in the order the page calls them, and
// a name the table does not have is refused rather than answered by another command.
TEST_F(StorePluginTest, EveryCommandOfTheTableAnswersForItself) {
    using Ordered = nlohmann::ordered_json;
    StoreRegistry registry(m_dir);
    // "get_store" only looks up: it answers null until a "load" has opened the file, and a rid
    // from then on. It does not load by itself.
    EXPECT_EQ(run(registry, "get_store", {{"path", "other.json"}}), nullptr);
    auto rid = run(registry, "load", {{"path", "other.json"}});
    EXPECT_TRUE(run(registry, "get_store", {{"path", "other.json"}}).is_number_unsigned());
    const Json store = {{"rid", rid}};
    // The steps share one store and run from top to bottom, so each answer depends on the rows
    // above it. With b and then a set, the keys come back as b, a: insertion order, not sorted.
    // Deleting b takes the length from 2 to 1, and "clear" takes it to 0. A row added in the
    // middle shifts the expected answers below it.
    const struct {
        const char* command;
        Json args;
        Ordered answer;
    } steps[] = {
        {"set", {{"rid", rid}, {"key", "b"}, {"value", 2}}, nullptr},
        {"set", {{"rid", rid}, {"key", "a"}, {"value", "one"}}, nullptr},
        {"has", {{"rid", rid}, {"key", "a"}}, true},
        {"has", {{"rid", rid}, {"key", "c"}}, false},
        {"get", {{"rid", rid}, {"key", "b"}}, 2},
        {"keys", store, Ordered::array({"b", "a"})},
        {"values", store, Ordered::array({2, "one"})},
        {"entries", store, Ordered::array({Ordered::array({"b", 2}), Ordered::array({"a", "one"})})},
        {"length", store, 2},
        {"delete", {{"rid", rid}, {"key", "b"}}, true},
        {"length", store, 1},
        {"clear", store, nullptr},
        {"length", store, 0},
        {"set", {{"rid", rid}, {"key", "a"}, {"value", 1}}, nullptr},
        {"reset", store, nullptr},
        {"keys", store, Ordered::array()},
        {"save", store, nullptr},
        {"reload", store, nullptr},
        {"length", store, 0},
    };
    for (const auto& step : steps) {
        // Names the failing step with its arguments, as every step fails on the same line of the
        // loop.
        SCOPED_TRACE(std::string(step.command) + " " + step.args.dump());
        EXPECT_EQ(run(registry, step.command, step.args), step.answer);
    }
    // The name begins with that of a real command, so a lookup that matched only a prefix would be
    // caught here.
    auto unknown = registry.run("values_of", store);
    ASSERT_FALSE(unknown.ok());
    EXPECT_EQ(unknown.error().message, "command plugin:store|values_of not found");
}

}  // namespace
}  // namespace pelmor::shell
