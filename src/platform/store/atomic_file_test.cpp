#include "platform/store/atomic_file.h"

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <fstream>
#include <iterator>

#include <gtest/gtest.h>

namespace pelmor::store {
namespace {
namespace fs = std::filesystem;

class AtomicFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_dir = fs::temp_directory_path() / ("pelmor-atomic-" + std::to_string(::getpid()));
        fs::remove_all(m_dir);
        fs::create_directories(m_dir);
    }
    void TearDown() override { fs::remove_all(m_dir); }

    static std::string contents(const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    // Every name in the folder, so that a temporary left behind shows.
    std::vector<std::string> names() const {
        std::vector<std::string> found;
        for (const auto& entry : fs::directory_iterator(m_dir))
            found.push_back(entry.path().filename().string());
        std::sort(found.begin(), found.end());
        return found;
    }

    fs::path m_dir;
};

TEST_F(AtomicFileTest, ReplacesTheWholeFileWithTheGivenMode) {
    const fs::path target = m_dir / "settings.json";
    std::ofstream(target) << "an older and longer content";
    ASSERT_TRUE(write_file_atomically(target, "new", 0600));
    EXPECT_EQ(contents(target), "new");
    struct stat info {};
    ASSERT_EQ(::stat(target.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_EQ(names(), std::vector<std::string>{"settings.json"});
}

// Each failure names its step and its reason, leaves the target as it was and no temporary file.
// Only failures that hold for root too: CI may run the tests as root, where permissions do not.
TEST_F(AtomicFileTest, AFailureLeavesTheTargetAsItWasAndNoTemporary) {
    using Step = WriteFailure::Step;
    const fs::path in_place = m_dir / "in_place";
    std::ofstream(in_place) << "kept";
    const fs::path folder_target = m_dir / "folder";
    fs::create_directories(folder_target / "inside");

    // A missing folder: nothing can be created beside the target.
    auto no_folder = write_file_atomically(m_dir / "missing" / "file", "bytes", 0600);
    ASSERT_FALSE(no_folder);
    EXPECT_EQ(no_folder.error().step, Step::Create);
    EXPECT_EQ(no_folder.error().path.parent_path(), m_dir / "missing");
    EXPECT_EQ(no_folder.error().reason(), "No such file or directory");

    // A folder in the target's place: the rename fails after the bytes are written and synced.
    auto onto_folder = write_file_atomically(folder_target, "bytes", 0600);
    ASSERT_FALSE(onto_folder);
    EXPECT_EQ(onto_folder.error().step, Step::Replace);
    EXPECT_EQ(onto_folder.error().path, folder_target);
    EXPECT_TRUE(fs::is_directory(folder_target / "inside"));

    // A file-size limit (which binds root too) cuts the write short.
    {
        struct sigaction ignore {}, previous {};
        ignore.sa_handler = SIG_IGN;
        ASSERT_EQ(::sigaction(SIGXFSZ, &ignore, &previous), 0);
        rlimit limit {}, saved {};
        ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
        limit = saved;
        limit.rlim_cur = 1000;
        ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0);
        auto too_long = write_file_atomically(in_place, std::string(5000, 'x'), 0600);
        ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &saved), 0);
        ASSERT_EQ(::sigaction(SIGXFSZ, &previous, nullptr), 0);
        ASSERT_FALSE(too_long);
        EXPECT_EQ(too_long.error().step, Step::Write);
        EXPECT_EQ(too_long.error().path.parent_path(), m_dir);
        EXPECT_EQ(too_long.error().reason(), "File too large");
    }

    EXPECT_EQ(contents(in_place), "kept");
    EXPECT_EQ(names(), (std::vector<std::string>{"folder", "in_place"}));
}

}  // namespace
}  // namespace pelmor::store
