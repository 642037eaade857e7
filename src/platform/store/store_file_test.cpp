#include "platform/store/store_file.h"

#include <unistd.h>

#include <fstream>

#include <gtest/gtest.h>

namespace pelmor::store {
namespace {

class StoreFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_dir = std::filesystem::temp_directory_path() / ("pelmor-store-" + std::to_string(::getpid()));
        std::filesystem::remove_all(m_dir);
        std::filesystem::create_directories(m_dir);
    }
    void TearDown() override { std::filesystem::remove_all(m_dir); }
    std::filesystem::path write(const std::string& text) {
        auto path = store_file_path(m_dir);
        std::ofstream(path) << text;
        return path;
    }
    std::filesystem::path m_dir;
};

TEST_F(StoreFileTest, MissingFileIsAnEmptyStore) {
    auto store = StoreFile::load(store_file_path(m_dir));
    ASSERT_TRUE(store.ok());
    EXPECT_EQ(store->get("db_path"), std::nullopt);
    EXPECT_EQ(store_file_path(m_dir).filename(), "store.json");
}

TEST_F(StoreFileTest, ReadsEachKeyAsJson) {
    auto store = StoreFile::load(write(R"({"db_path": "/data/pelmor.db", "n": 1.5, "z": null, "o": {"a": [1]}})"));
    ASSERT_TRUE(store.ok()) << store.error().display();
    EXPECT_EQ(store->get("db_path"), nlohmann::json("/data/pelmor.db"));
    EXPECT_EQ(store->get("n"), nlohmann::json(1.5));
    EXPECT_EQ(store->get("z"), nlohmann::json(nullptr));
    EXPECT_EQ(store->get("o"), nlohmann::json::parse(R"({"a": [1]})"));
    EXPECT_EQ(store->get("missing"), std::nullopt);
}

TEST_F(StoreFileTest, UnreadableStoresFailWithTheReason) {
    struct Case {
        std::string text;
        std::string reason_start;
    };
    const Case cases[] = {
        {"{\"db_path\": ", "failed to parse "},
        {"[\"db_path\"]", "failed to parse "},
        {"", "failed to parse "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        auto store = StoreFile::load(write(c.text));
        ASSERT_FALSE(store.ok());
        EXPECT_EQ(store.error().display().rfind(c.reason_start, 0), 0u) << store.error().display();
    }
    std::filesystem::remove(store_file_path(m_dir));
    std::filesystem::create_directories(store_file_path(m_dir));
    auto store = StoreFile::load(store_file_path(m_dir));
    ASSERT_FALSE(store.ok());
    EXPECT_EQ(store.error().display(), "failed to read " + store_file_path(m_dir).string() + ": Is a directory");
}

}  // namespace
}  // namespace pelmor::store
