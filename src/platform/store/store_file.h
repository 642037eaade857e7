#pragma once
// The key-value file "store.json" in the application's data folder, which the page keeps through
// the window shell's store plugin (the database path lives there under `db_path`). The back end
// only reads it; the plugin reads and writes it through this module.
//
// The file holds one JSON object, each member a key and its value. A file that does not exist is
// an empty store, as the plugin treats it. A StoreFile is a snapshot taken at `load`; it is a
// plain value, safe to use from the thread that holds it.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>

#include <nlohmann/json.hpp>

#include "core/result.h"

namespace pelmor::store {

inline constexpr std::string_view STORE_FILE_NAME = "store.json";

// The largest store file that is read; the page keeps a few settings there.
inline constexpr uint64_t MAX_STORE_FILE_BYTES = 64 * 1024 * 1024;

// The store file of a data folder.
[[nodiscard]] std::filesystem::path store_file_path(const std::filesystem::path& data_dir);

class StoreFile {
public:
    // Reads and parses the file. Fails with a text naming the reason when the file exists but
    // cannot be read, is no regular file ("not a regular file"), is larger than
    // MAX_STORE_FILE_BYTES ("larger than 64 MiB"), would take many times its size once parsed
    // ("too large once parsed"), is not JSON or nests beyond the bound of outside JSON, or holds
    // something other than a JSON object.
    [[nodiscard]] static Result<StoreFile> load(const std::filesystem::path& path);

    // Parses the text of a store file; `path` only names it in the failure texts.
    [[nodiscard]] static Result<StoreFile> parse(std::string_view text, const std::filesystem::path& path);

    // The value stored under `key`, or none when the key is absent.
    [[nodiscard]] std::optional<nlohmann::json> get(std::string_view key) const;

    // Every entry, in the file's order.
    [[nodiscard]] const nlohmann::ordered_json& entries() const { return m_entries; }

    // Writes `entries` as the store file at `path` (indented by two), creating its folder, atomically
    // (platform/store/atomic_file.h). Fails with "failed to create TEMPORARY: REASON", "failed to
    // write …", "failed to sync …" or "failed to replace PATH: REASON".
    [[nodiscard]] static Status<Error> save(const std::filesystem::path& path, const nlohmann::ordered_json& entries);

private:
    explicit StoreFile(nlohmann::ordered_json entries) : m_entries(std::move(entries)) {}
    nlohmann::ordered_json m_entries;
};

}  // namespace pelmor::store
