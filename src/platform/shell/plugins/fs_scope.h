#pragma once
// Which files the page may read and write: the allowed patterns of the command's grants
// ("$DOWNLOAD/**" for everything below the Downloads folder) plus every file the user picked in
// an open or save dialog during this run.
//
// A path is judged after it is made absolute and normalised: "." and ".." are folded and symbolic
// links of the existing part are resolved, so neither traversal nor a link inside the Downloads
// folder reaches a file outside it. Relative paths are refused. Thread-safe.

#include <filesystem>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/result.h"

namespace pelmor::shell {

class FsScope {
public:
    // `downloads`: the Downloads folder ($XDG_DOWNLOAD_DIR, the desktop's setting, or ~/Downloads).
    explicit FsScope(std::filesystem::path downloads);

    // The folder $DOWNLOAD stands for.
    [[nodiscard]] const std::filesystem::path& downloads() const { return m_downloads; }

    // Adds a file picked in a dialog.
    void allow_picked(const std::filesystem::path& path);

    // The normalised path when `path` matches one of `allow` (scope values {"path": PATTERN}) or a
    // picked file and none of `deny`; otherwise "forbidden path: " + path.
    [[nodiscard]] Result<std::filesystem::path> check(const std::string& path, const std::vector<nlohmann::json>& allow,
                                                      const std::vector<nlohmann::json>& deny) const;

    // The absolute, normalised form with symbolic links resolved; none for a relative path.
    [[nodiscard]] static std::optional<std::filesystem::path> normalise(const std::string& path);

private:
    [[nodiscard]] bool matches(const std::filesystem::path& path, const std::string& pattern) const;

    std::filesystem::path m_downloads;
    mutable std::mutex m_mutex;
    std::set<std::filesystem::path> m_picked;
};

// The user's Downloads folder.
[[nodiscard]] std::filesystem::path user_downloads_dir();

}  // namespace pelmor::shell
