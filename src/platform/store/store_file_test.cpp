/*
 * Exercises StoreFile on real files in a folder of the system's temporary directory, which the
 * fixture empties before each test and removes after it. Most tests write a text, load it and
 * compare the values or the failure text, so rewording a message breaks them. Loads that could
 * block for ever run on a thread of their own with a time limit. The last test also goes through
 * `save`, once into a folder still to be made and once onto a folder that the rename cannot
 * replace.
 */
#include "platform/store/store_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <future>
#include <thread>

#include <gtest/gtest.h>

namespace pelmor::store {
namespace {

class StoreFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test processes that run at the same time out of each other's
        // folder.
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
    // A stored null is a value: `get` returns an optional holding JSON null, while an absent key
    // gives an empty optional.
    EXPECT_EQ(store->get("z"), nlohmann::json(nullptr));
    EXPECT_EQ(store->get("o"), nlohmann::json::parse(R"({"a": [1]})"));
    EXPECT_EQ(store->get("missing"), std::nullopt);
}

TEST_F(StoreFileTest, UnreadableStoresFailWithTheReason) {
    struct Case {
        std::string text;
        std::string reason_start;
    };
    // An object cut short, valid JSON that is no object, and a file of no bytes, which unlike a
    // missing file is not an empty store.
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
    // A folder can be opened for reading, so the refusal comes from the file type check after the
    // open and not from errno.
    std::filesystem::create_directories(store_file_path(m_dir));
    auto store = StoreFile::load(store_file_path(m_dir));
    ASSERT_FALSE(store.ok());
    EXPECT_EQ(store.error().display(), "failed to read " + store_file_path(m_dir).string() + ": not a regular file");
}

// The error of loading `path`, "<loaded>", or none when the load has not ended within a few
// seconds (it then stays blocked on its own thread).
std::optional<std::string> load_outcome_within_seconds(const std::filesystem::path& path) {
    // The thread shares ownership of the promise and holds its own copy of the path, because after
    // a timeout it outlives this call and references to locals would dangle.
    auto outcome = std::make_shared<std::promise<std::string>>();
    auto future = outcome->get_future();
    // Detached because joining would wait along with a blocked load.
    std::thread([outcome, path] {
        auto store = StoreFile::load(path);
        outcome->set_value(store ? "<loaded>" : store.error().display());
    }).detach();
    if (future.wait_for(std::chrono::seconds(3)) != std::future_status::ready)
        return std::nullopt;
    return future.get();
}

// Only a regular file of at most 64 MiB is read: a FIFO would block the reader for ever, an
// endless device would fill the memory.
TEST_F(StoreFileTest, ReadsRegularFilesOfAtMost64MiBOnly) {
    const auto path = store_file_path(m_dir);
    const std::string prefix = "failed to read " + path.string() + ": ";
    struct Case {
        std::string name;
        std::function<void()> make;
        std::string outcome;
    };
    const Case cases[] = {
        {"FIFO", [&] { ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0); }, prefix + "not a regular file"},
        {"link to /dev/zero", [&] { std::filesystem::create_symlink("/dev/zero", path); }, prefix + "not a regular file"},
        {"64 MiB and one byte",
         [&] {
             write("{}");
             // Grows the file to 67,108,865 bytes, one over the limit, without writing them; the
             // size from fstat refuses it before any read.
             std::filesystem::resize_file(path, MAX_STORE_FILE_BYTES + 1);
         },
         prefix + "larger than 64 MiB"},
        {"link to a regular file",
         [&] {
             std::ofstream(m_dir / "real.json") << R"({"db_path": "x"})";
             std::filesystem::create_symlink(m_dir / "real.json", path);
         },
         "<loaded>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Removes the link itself and not what it points to; the name must be free for mkfifo and
        // create_symlink, and `write` would otherwise go through the link of an earlier case.
        std::filesystem::remove(path);
        c.make();
        // A load that timed out gives an empty optional, which equals no expected text, so
        // blocking fails the case.
        EXPECT_EQ(load_outcome_within_seconds(path), c.outcome);
    }
}

TEST_F(StoreFileTest, RefusesNestingBeyondTheBound) {
    // The nesting is checked before the size estimate, so the failure names the depth.
    auto store = StoreFile::load(write("{\"a\":" + std::string(200'000, '[') + std::string(200'000, ']') + "}"));
    ASSERT_FALSE(store.ok());
    EXPECT_EQ(store.error().display(),
              "failed to parse " + store_file_path(m_dir).string() + ": nested more than 127 levels deep");
}

// A store whose parsed form would take many times its size is refused before it is parsed (a
// 63 MiB file of empty arrays once took 1.58 GB); a long value is a setting like any other.
TEST_F(StoreFileTest, RefusesWhatWouldTakeManyTimesItsSizeOnceParsed) {
    auto repeated = [](const std::string& item, size_t count) {
        std::string text;
        text.reserve(item.size() * count + count);
        for (size_t i = 0; i < count; ++i)
            text += (i == 0 ? "" : ",") + item;
        return text;
    };
    // Each `[]` takes three bytes of text with its comma but a whole JSON value once parsed, so
    // the estimate exceeds the allowance of twice the 3 MB text plus the fixed floor.
    const std::string empty_arrays = R"({"db_path":"x","a":[)" + repeated("[]", 1'000'000) + "]}";
    auto refused = StoreFile::load(write(empty_arrays));
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().display(), "failed to parse " + store_file_path(m_dir).string() + ": too large once parsed");

    // One long string parses to about its own length, well within twice the text.
    auto long_value = StoreFile::load(write(R"({"db_path":"x","notes":")" + std::string(8'000'000, 'n') + "\"}"));
    ASSERT_TRUE(long_value.ok()) << long_value.error().display();
    EXPECT_EQ(long_value->get("db_path"), nlohmann::json("x"));
    // About 38 kB of small objects; the floor added to the allowance gives short files room beyond
    // the factor of two.
    auto settings = StoreFile::load(write(R"({"db_path":"x","recent":[)" + repeated(R"({"id":1,"on":true})", 2'000) + "]}"));
    EXPECT_TRUE(settings.ok());
}

// What the plugin saves is read back in its order; a save that fails names its step and the path,
// and leaves the store as it was.
TEST_F(StoreFileTest, SaveWritesWhatLoadReadsOrNamesWhatFailed) {
    const auto path = store_file_path(m_dir / "made");
    // `z` stands before `db_path` on purpose: ordered_json compares members in order, so a store
    // that sorted its keys would fail the comparison below.
    nlohmann::ordered_json entries = {{"z", 1}, {"db_path", "/data/pelmor.db"}};
    ASSERT_TRUE(StoreFile::save(path, entries));
    auto store = StoreFile::load(path);
    ASSERT_TRUE(store.ok()) << store.error().display();
    EXPECT_EQ(store->entries(), entries);

    std::filesystem::remove(path);
    // The bytes can still be written beside the target, so only the rename fails; `inside` shows
    // afterwards that the target was left alone.
    std::filesystem::create_directories(path / "inside");
    auto refused = StoreFile::save(path, entries);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().display(), "failed to replace " + path.string() + ": Is a directory");
    EXPECT_TRUE(std::filesystem::is_directory(path / "inside"));
    size_t names = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(path.parent_path()))
        ++names;
    // The one name is the target folder itself; a temporary left behind would be a second.
    EXPECT_EQ(names, 1u);
}

}  // namespace
}  // namespace pelmor::store
