#pragma once
// The key-value store plugin's state: one in-memory instance per store file, shared by every
// `load` of that file, and the page's resource ids for them. The back end reads the same file
// through platform/store (StoreFile), so what the page saves is what `read_db_path` sees.
//
// Saving is atomic: a temporary file beside the store, fsync, rename, fsync of the folder. A
// reader therefore sees the old or the new file, never a torn one. Thread-safe.

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include <nlohmann/json.hpp>

#include "core/result.h"

namespace pelmor::shell {

class StoreRegistry {
public:
    explicit StoreRegistry(std::filesystem::path data_dir) : m_data_dir(std::move(data_dir)) {}

    // Runs one store command ("load", "get", "set", "save", "has", "delete", "keys", "values",
    // "entries", "length", "clear", "reset", "reload", "get_store") and gives its answer.
    [[nodiscard]] Result<nlohmann::ordered_json> run(const std::string& command, const nlohmann::json& args);

private:
    struct Instance {
        std::mutex mutex;
        std::filesystem::path file;
        nlohmann::ordered_json entries = nlohmann::ordered_json::object();
    };

    [[nodiscard]] Result<std::filesystem::path> store_path(const std::string& command, const nlohmann::json& args) const;
    [[nodiscard]] Result<std::shared_ptr<Instance>> open(const std::filesystem::path& file);
    [[nodiscard]] Result<std::shared_ptr<Instance>> instance_for(const std::string& command, const nlohmann::json& args);

    std::filesystem::path m_data_dir;
    std::mutex m_mutex;
    std::map<std::filesystem::path, std::shared_ptr<Instance>> m_by_file;
    std::map<uint64_t, std::filesystem::path> m_resources;
    uint64_t m_next_rid = 1;
};

// Writes `entries` to `file` atomically (see above).
[[nodiscard]] Result<Unit> write_store_atomically(const std::filesystem::path& file, const nlohmann::ordered_json& entries);

}  // namespace pelmor::shell
