/*
 * Runs FsScope against a real directory tree, since links and missing files only show their effect
 * on disk. SetUp builds a Downloads folder, a sibling whose name starts the same, and a folder
 * outside that links inside Downloads point to. Each test makes its own FsScope on that tree, so
 * picks do not carry over from one to the next.
 */
#include "platform/shell/plugins/fs_scope.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>

namespace pelmor::shell {
namespace {
namespace fs = std::filesystem;

class FsScopeTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test programs running at the same time apart; tests within one
        // process reuse the name, so TearDown has to clear the tree.
        m_root = fs::temp_directory_path() / ("pelmor-fs-scope-" + std::to_string(::getpid()));
        fs::create_directories(m_root / "Downloads" / "sub" / "deep");
        fs::create_directories(m_root / "Downloads-evil");
        fs::create_directories(m_root / "elsewhere");
        std::ofstream(m_root / "elsewhere" / "secret.txt") << "x";
        std::ofstream(m_root / "Downloads" / "mints.json") << "{}";
        // One link leads to a folder and one to a single file, so that both a linked parent and a
        // linked last component are tried.
        fs::create_symlink(m_root / "elsewhere", m_root / "Downloads" / "link-out");
        fs::create_symlink(m_root / "elsewhere" / "secret.txt", m_root / "Downloads" / "secret-link.txt");
    }
    // Deletes the links themselves and does not follow them.
    void TearDown() override { fs::remove_all(m_root); }

    // Joins without folding, so "." and ".." reach the scope as written.
    std::string path(const std::string& relative) const { return (m_root / relative).string(); }

    fs::path m_root;
    const std::vector<nlohmann::json> m_download_scope = {nlohmann::json{{"path", "$DOWNLOAD/**"}}};
};

TEST_F(FsScopeTest, OnlyFilesBelowTheDownloadsFolderPassAfterNormalising) {
    FsScope scope(m_root / "Downloads");
    const struct {
        std::string path;
        bool allowed;
    } cases[] = {
        {path("Downloads/mints.json"), true},
        {path("Downloads/new-file.json"), true},                 // need not exist yet (save)
        {path("Downloads/sub/deep/x.json"), true},
        {path("Downloads/./sub/../mints.json"), true},
        {path("Downloads"), false},                              // the folder itself
        {path("Downloads/../elsewhere/secret.txt"), false},
        {path("Downloads/sub/../../elsewhere/secret.txt"), false},
        {path("Downloads/missing/../../elsewhere/secret.txt"), false},
        {path("Downloads-evil/a.json"), false},                  // a sibling sharing the prefix
        {path("Downloads/link-out/secret.txt"), false},          // a link out of the folder
        {path("Downloads/secret-link.txt"), false},
        {path("elsewhere/secret.txt"), false},
        {"Downloads/mints.json", false},                         // relative
        {"", false},
        {"/etc/passwd", false},
    };
    // The error must quote the path as it was passed in, not its normalised form.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        auto checked = scope.check(c.path, m_download_scope, {});
        EXPECT_EQ(checked.ok(), c.allowed);
        if (!checked.ok()) {
            EXPECT_EQ(checked.error().message, "forbidden path: " + c.path);
        }
    }
}

TEST_F(FsScopeTest, PickedFilesAreAllowedWhereverTheyAre) {
    FsScope scope(m_root / "Downloads");
    std::string secret = path("elsewhere/secret.txt");
    // Refused before the pick, so the later success can only come from allow_picked.
    EXPECT_FALSE(scope.check(secret, m_download_scope, {}).ok());
    // Picked through a detour and then checked by its plain path, which works only if both are
    // normalised alike.
    scope.allow_picked(path("elsewhere/../elsewhere/secret.txt"));
    auto checked = scope.check(secret, m_download_scope, {});
    ASSERT_TRUE(checked.ok());
    EXPECT_EQ(checked.value(), m_root / "elsewhere" / "secret.txt");
    // Only that file, not its folder's other files.
    EXPECT_FALSE(scope.check(path("elsewhere/other.txt"), m_download_scope, {}).ok());
    // A picked file that does not exist yet (the save dialog's answer).
    scope.allow_picked(path("elsewhere/export.json"));
    // The file is never created, so its normal form comes from the existing folder plus the
    // remaining name.
    EXPECT_TRUE(scope.check(path("elsewhere/export.json"), m_download_scope, {}).ok());
}

TEST_F(FsScopeTest, DeniedPatternsWin) {
    FsScope scope(m_root / "Downloads");
    std::vector<nlohmann::json> deny = {nlohmann::json{{"path", "$DOWNLOAD/sub/**"}}};
    EXPECT_TRUE(scope.check(path("Downloads/mints.json"), m_download_scope, deny).ok());
    // This path fits the allow pattern as well, so the refusal shows that the deny list is
    // decisive.
    EXPECT_FALSE(scope.check(path("Downloads/sub/deep/x.json"), m_download_scope, deny).ok());
}

}  // namespace
}  // namespace pelmor::shell
