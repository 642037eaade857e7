#pragma once
// The key-value store plugin's state: one in-memory instance per store file, shared by every
// `load` of that file, and the page's resource ids for them. The back end reads the same file
// through platform/store (StoreFile), so what the page saves is what `read_db_path` sees.
//
// Saving writes the file through platform/store (StoreFile::save), atomically: a reader sees the
// old or the new file, never a torn one. Thread-safe.

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>

#include <nlohmann/json.hpp>

#include "core/result.h"
#include "platform/shell/plugins/plugin_args.h"

namespace pelmor::shell {

class StoreRegistry {
public:
    explicit StoreRegistry(std::filesystem::path data_dir) : m_data_dir(std::move(data_dir)) {}

    // The arguments of the store command of that name ("load", "get", "set", "save", "has",
    // "delete", "keys", "values", "entries", "length", "clear", "reset", "reload",
    // "get_store"), or none when there is no such command.
    [[nodiscard]] static std::optional<std::span<const PluginArgSpec>> arguments(std::string_view command);

    // Runs one store command with arguments its table has decoded, and gives its answer; a name
    // the table does not have is answered "command plugin:store|NAME not found".
    [[nodiscard]] Result<nlohmann::ordered_json> run(const std::string& command, const PluginArgs& args);
    // The same from the page's arguments object, decoded through the table first.
    [[nodiscard]] Result<nlohmann::ordered_json> run(const std::string& command, const nlohmann::json& args);

    // One store file in memory, shared by every `load` of it; the command handlers work on its
    // entries under its mutex.
    struct Instance {
        std::mutex mutex;
        std::filesystem::path file;
        nlohmann::ordered_json entries = nlohmann::ordered_json::object();
    };

private:
    // A store command: the registry, the command's name (for its argument texts) and arguments.
    using Handler = Result<nlohmann::ordered_json> (*)(StoreRegistry& registry, std::string_view command,
                                                       const PluginArgs& args);
    // The handler of a command on one store's entries, run under that store's lock.
    using EntriesHandler = Result<nlohmann::ordered_json> (*)(const std::shared_ptr<Instance>& instance,
                                                              nlohmann::ordered_json& entries, const PluginArgs& args);
    template <EntriesHandler Body>
    static Result<nlohmann::ordered_json> on_entries(StoreRegistry& registry, std::string_view command,
                                                     const PluginArgs& args);
    static Result<nlohmann::ordered_json> load(StoreRegistry& registry, std::string_view command, const PluginArgs& args);
    static Result<nlohmann::ordered_json> get_store(StoreRegistry& registry, std::string_view command,
                                                    const PluginArgs& args);
    static const PluginCommand<Handler> COMMANDS[];

    [[nodiscard]] Result<std::filesystem::path> store_path(std::string_view command, const PluginArgs& args) const;
    [[nodiscard]] Result<std::shared_ptr<Instance>> open(const std::filesystem::path& file);
    [[nodiscard]] Result<std::shared_ptr<Instance>> instance_for(const PluginArgs& args);
    // A new resource id for the store at `file`.
    [[nodiscard]] uint64_t add_resource(const std::filesystem::path& file);

    std::filesystem::path m_data_dir;
    std::mutex m_mutex;
    std::map<std::filesystem::path, std::shared_ptr<Instance>> m_by_file;
    std::map<uint64_t, std::filesystem::path> m_resources;
    uint64_t m_next_rid = 1;
};

}  // namespace pelmor::shell
