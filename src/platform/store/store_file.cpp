#include "platform/store/store_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "core/json_reader.h"

namespace pelmor::store {
namespace {

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

// The file's bytes; none when it does not exist.
Result<std::optional<std::string>> read_file(const std::filesystem::path& path) {
    errno = 0;
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
    if (!file) {
        if (errno == ENOENT)
            return std::optional<std::string>();
        return fail_text("failed to read " + path.string() + ": " + std::strerror(errno));
    }
    std::string bytes;
    char buffer[8192];
    while (size_t count = std::fread(buffer, 1, sizeof buffer, file.get()))
        bytes.append(buffer, count);
    if (std::ferror(file.get()))
        return fail_text("failed to read " + path.string() + ": " + std::strerror(errno));
    return std::optional<std::string>(std::move(bytes));
}

}  // namespace

std::filesystem::path store_file_path(const std::filesystem::path& data_dir) { return data_dir / STORE_FILE_NAME; }

Result<StoreFile> StoreFile::load(const std::filesystem::path& path) {
    auto bytes = TRY(read_file(path));
    if (!bytes)
        return StoreFile(nlohmann::ordered_json::object());
    nlohmann::ordered_json entries;
    try {
        entries = nlohmann::ordered_json::parse(*bytes);
    } catch (const nlohmann::json::exception& error) {
        return fail_text("failed to parse " + path.string() + ": " + json_reader::parse_error_text(error));
    }
    if (!entries.is_object())
        return fail_text("failed to parse " + path.string() + ": the store must hold a JSON object");
    return StoreFile(std::move(entries));
}

std::optional<nlohmann::json> StoreFile::get(std::string_view key) const {
    auto found = m_entries.find(key);
    if (found == m_entries.end())
        return std::nullopt;
    // ordered_json and json share their text form; the copy keeps callers on the plain type.
    return nlohmann::json::parse(found->dump());
}

}  // namespace pelmor::store
