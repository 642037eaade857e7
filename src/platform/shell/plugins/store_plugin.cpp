#include "platform/shell/plugins/store_plugin.h"

#include "command/args.h"
#include "platform/shell/plugins/plugins.h"
#include "platform/store/store_file.h"

namespace pelmor::shell {
namespace fs = std::filesystem;
using OrderedJson = nlohmann::ordered_json;

namespace {

using enum PluginArg;

constexpr PluginArgSpec PATH_ARGS[] = {{"path", OptionalText}};
constexpr PluginArgSpec RID_ARGS[] = {{"rid", ResourceId}};
constexpr PluginArgSpec KEY_ARGS[] = {{"rid", ResourceId}, {"key", Text}};
constexpr PluginArgSpec SET_ARGS[] = {{"rid", ResourceId}, {"key", Text}, {"value", AnyJson}};
constexpr PluginCommandSpec COMMANDS[] = {
    {"load", PATH_ARGS},  {"get_store", PATH_ARGS}, {"get", KEY_ARGS},      {"has", KEY_ARGS},
    {"delete", KEY_ARGS}, {"set", SET_ARGS},        {"keys", RID_ARGS},     {"values", RID_ARGS},
    {"entries", RID_ARGS}, {"length", RID_ARGS},    {"clear", RID_ARGS},    {"reset", RID_ARGS},
    {"reload", RID_ARGS}, {"save", RID_ARGS},
};

}  // namespace

Result<fs::path> StoreRegistry::store_path(const std::string& command, const PluginArgs& args) const {
    std::string name = args.optional_text("path").value_or(std::string(store::STORE_FILE_NAME));
    // Stores are files of the data folder only: the page names a file, never a place.
    bool plain = !name.empty() && name.size() <= 255 && name != "." && name != ".." &&
                 name.find_first_of(std::string("/\\\0", 3)) == std::string::npos;
    if (!plain)
        return invalid_plugin_arg(command, "path", "a store is a plain file name in the data folder");
    return m_data_dir / name;
}

Result<std::shared_ptr<StoreRegistry::Instance>> StoreRegistry::open(const fs::path& file) {
    std::lock_guard lock(m_mutex);
    if (auto it = m_by_file.find(file); it != m_by_file.end())
        return it->second;
    auto loaded = store::StoreFile::load(file);
    if (!loaded)
        return fail_text(loaded.error().display());
    auto instance = std::make_shared<Instance>();
    instance->file = file;
    instance->entries = loaded->entries();
    m_by_file[file] = instance;
    return instance;
}

Result<std::shared_ptr<StoreRegistry::Instance>> StoreRegistry::instance_for(const PluginArgs& args) {
    std::optional<uint64_t> rid = args.resource_id("rid");
    if (!rid)
        return open(m_data_dir / store::STORE_FILE_NAME);
    fs::path file;
    {
        std::lock_guard lock(m_mutex);
        auto it = m_resources.find(*rid);
        if (it == m_resources.end())
            return fail_text("resource id " + std::to_string(*rid) + " is invalid");
        file = it->second;
    }
    return open(file);
}

std::span<const PluginCommandSpec> StoreRegistry::commands() { return COMMANDS; }

Result<OrderedJson> StoreRegistry::run(const std::string& command, const nlohmann::json& args) {
    const PluginCommandSpec* spec = find_plugin_command(COMMANDS, command);
    if (spec == nullptr)
        return fail_text(command::command_not_found("plugin:store|" + command));
    PluginArgs decoded = TRY(decode_plugin_args(command, spec->args, args));
    return run(command, decoded);
}

Result<OrderedJson> StoreRegistry::run(const std::string& command, const PluginArgs& args) {
    if (command == "load" || command == "get_store") {
        fs::path file = TRY(store_path(command, args));
        if (command == "get_store") {
            std::lock_guard lock(m_mutex);
            if (!m_by_file.contains(file))
                return OrderedJson(nullptr);
        } else {
            (void)TRY(open(file));
        }
        std::lock_guard lock(m_mutex);
        uint64_t rid = m_next_rid++;
        m_resources[rid] = file;
        return OrderedJson(rid);
    }

    std::shared_ptr<Instance> instance = TRY(instance_for(args));
    std::lock_guard lock(instance->mutex);
    OrderedJson& entries = instance->entries;
    if (command == "get" || command == "has" || command == "set" || command == "delete") {
        const std::string& key = args.text("key");
        auto found = entries.find(key);
        if (command == "get")
            return found == entries.end() ? OrderedJson(nullptr) : *found;
        if (command == "has")
            return OrderedJson(found != entries.end());
        if (command == "delete") {
            bool existed = found != entries.end();
            if (existed)
                entries.erase(found);
            return OrderedJson(existed);
        }
        entries[key] = OrderedJson(args.json("value"));
        return OrderedJson(nullptr);
    }
    if (command == "keys" || command == "values" || command == "entries") {
        OrderedJson list = OrderedJson::array();
        for (auto it = entries.begin(); it != entries.end(); ++it) {
            if (command == "keys")
                list.push_back(it.key());
            else if (command == "values")
                list.push_back(it.value());
            else
                list.push_back(OrderedJson::array({it.key(), it.value()}));
        }
        return list;
    }
    if (command == "length")
        return OrderedJson(entries.size());
    if (command == "clear" || command == "reset") {
        entries = OrderedJson::object();
        return OrderedJson(nullptr);
    }
    if (command == "reload") {
        auto loaded = store::StoreFile::load(instance->file);
        if (!loaded)
            return fail_text(loaded.error().display());
        entries = loaded->entries();
        return OrderedJson(nullptr);
    }
    if (command == "save") {
        TRY(store::StoreFile::save(instance->file, entries));
        return OrderedJson(nullptr);
    }
    return fail_text(command::command_not_found("plugin:store|" + command));
}

namespace {

class StorePlugin final : public Plugin {
public:
    explicit StorePlugin(fs::path data_dir) : m_registry(std::make_shared<StoreRegistry>(std::move(data_dir))) {}
    std::string_view name() const override { return "store"; }
    std::span<const PluginCommandSpec> commands() const override { return StoreRegistry::commands(); }
    // On the main thread, in the order the page invoked: a `save` never overtakes the `set`
    // before it. Store files are small, so this costs the window nothing noticeable.
    void invoke(PluginCall call) override {
        auto result = m_registry->run(call.command, call.args);
        if (result)
            call.answer->resolve(std::move(result).value());
        else
            call.answer->reject(result.error().message);
    }

private:
    std::shared_ptr<StoreRegistry> m_registry;
};

}  // namespace

std::unique_ptr<Plugin> store_plugin(fs::path data_dir) { return std::make_unique<StorePlugin>(std::move(data_dir)); }

}  // namespace pelmor::shell
