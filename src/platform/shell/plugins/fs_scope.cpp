/*
 * Decides whether a path may be used by reducing it to one normal form and comparing that with
 * scope patterns and with the picked paths. Both check() and allow_picked() go through
 * normalise(), so a path picked in one spelling is found again in another. Deny patterns are tried
 * first, then allow patterns, then the picks, so a denial also overrides a pick. After
 * construction only m_picked changes, and the mutex guards just that set.
 */
#include "platform/shell/plugins/fs_scope.h"

#include <glib.h>

#include <cstdlib>

namespace pelmor::shell {
namespace fs = std::filesystem;

namespace {

// True when `path` is `base` or lies below it, compared component by component.
bool is_within(const fs::path& path, const fs::path& base) {
    auto p = path.begin();
    // Whole components are compared, so "/d/Downloads-old" is not within "/d/Downloads" although
    // the text begins the same way.
    for (auto b = base.begin(); b != base.end(); ++b, ++p) {
        if (b->empty())
            continue;  // a trailing separator of `base`
        if (p == path.end() || *p != *b)
            return false;
    }
    return true;
}

}  // namespace

// The environment wins over the desktop's setting, and a value that does not start with '/' is
// passed over for the next source.
fs::path user_downloads_dir() {
    if (const char* dir = std::getenv("XDG_DOWNLOAD_DIR"); dir != nullptr && *dir == '/')
        return dir;
    if (const char* dir = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD); dir != nullptr && *dir == '/')
        return dir;
    return fs::path(g_get_home_dir()) / "Downloads";
}

// The folder is normalised like the paths judged against it; if it were itself a symbolic link and
// left unresolved, no resolved path would match it.
FsScope::FsScope(fs::path downloads) : m_downloads(normalise(downloads.string()).value_or(downloads)) {}

std::optional<fs::path> FsScope::normalise(const std::string& path) {
    fs::path given(path);
    if (path.empty() || !given.is_absolute())
        return std::nullopt;
    std::error_code error;
    // Links are resolved before ".." is folded, because "link/.." means the parent of the link's
    // target. A file that does not exist yet still gets a normal form.
    fs::path normal = fs::weakly_canonical(given, error);
    if (error)
        return std::nullopt;
    // weakly_canonical keeps ".." in the part that does not exist; fold it lexically.
    return normal.lexically_normal();
}

void FsScope::allow_picked(const fs::path& path) {
    auto normal = normalise(path.string());
    if (!normal)
        return;
    std::lock_guard lock(m_mutex);
    m_picked.insert(*normal);
}

bool FsScope::matches(const fs::path& path, const std::string& pattern) const {
    std::string expanded = pattern;
    constexpr std::string_view DOWNLOAD = "$DOWNLOAD";
    if (expanded.starts_with(DOWNLOAD))
        expanded = m_downloads.string() + expanded.substr(DOWNLOAD.size());
    if (expanded.ends_with("/**")) {
        fs::path base = fs::path(expanded.substr(0, expanded.size() - 3)).lexically_normal();
        // "/**" admits everything below the folder at any depth, not the folder itself.
        return path != base && is_within(path, base);
    }
    if (expanded.ends_with("/*")) {
        fs::path base = fs::path(expanded.substr(0, expanded.size() - 2)).lexically_normal();
        return path.parent_path() == base;
    }
    return path == fs::path(expanded).lexically_normal();
}

Result<fs::path> FsScope::check(const std::string& path, const std::vector<nlohmann::json>& allow,
                                const std::vector<nlohmann::json>& deny) const {
    auto forbidden = [&] { return fail_text("forbidden path: " + path); };
    auto normal = normalise(path);
    if (!normal)
        return forbidden();
    auto pattern_of = [](const nlohmann::json& value) -> std::optional<std::string> {
        if (value.is_object() && value.contains("path") && value["path"].is_string())
            return value["path"].get<std::string>();
        return std::nullopt;
    };
    // Scope values without a string "path" match nothing, here and in the allow list.
    for (const auto& value : deny)
        if (auto pattern = pattern_of(value); pattern && matches(*normal, *pattern))
            return forbidden();
    for (const auto& value : allow)
        if (auto pattern = pattern_of(value); pattern && matches(*normal, *pattern))
            return *normal;
    std::lock_guard lock(m_mutex);
    if (m_picked.contains(*normal))
        return *normal;
    return forbidden();
}

}  // namespace pelmor::shell
