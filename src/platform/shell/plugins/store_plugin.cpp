/*
 * Runs the page's store commands on in-memory copies of store files. StorePlugin passes each call
 * to StoreRegistry::run, which finds the handler in COMMANDS; `load` and `get_store` hand out
 * resource ids, and the other commands go through on_entries, which turns an id into its Instance
 * and locks it. Two kinds of lock are in play: the registry's mutex guards the maps and the id
 * counter, and each Instance has one for its entries. Changes stay in memory until `save` writes
 * them, and `reload` replaces them with what the file holds.
 */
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

}  // namespace

// An absent or null path means the default store, but an empty string is refused. "a.json" gives
// a.json in the data folder; "..", "a/b" and a name of 256 bytes fail. The explicit length 3 keeps
// the NUL among the refused characters, as the literal would otherwise end before it.
Result<fs::path> StoreRegistry::store_path(std::string_view command, const PluginArgs& args) const {
    std::string name = args.optional_text("path").value_or(std::string(store::STORE_FILE_NAME));
    // Stores are files of the data folder only: the page names a file, never a place.
    bool plain = !name.empty() && name.size() <= 255 && name != "." && name != ".." &&
                 name.find_first_of(std::string("/\\\0", 3)) == std::string::npos;
    if (!plain)
        return invalid_plugin_arg(command, "path", "a store is a plain file name in the data folder");
    return m_data_dir / name;
}

Result<std::shared_ptr<StoreRegistry::Instance>> StoreRegistry::open(const fs::path& file) {
    // Held while the file is read too, so two calls for one file cannot each build an Instance and
    // then change separate copies.
    std::lock_guard lock(m_mutex);
    if (auto it = m_by_file.find(file); it != m_by_file.end())
        return it->second;
    // A file that fails to load leaves the map untouched, so the next call tries it again. Once
    // loaded, it is answered from memory without another read.
    const store::StoreFile loaded = TRY(store::StoreFile::load(file));
    auto instance = std::make_shared<Instance>();
    instance->file = file;
    instance->entries = loaded.entries();
    m_by_file[file] = instance;
    return instance;
}

// Without an id the command works on the default store, which is opened here if no `load` has done
// so.
Result<std::shared_ptr<StoreRegistry::Instance>> StoreRegistry::instance_for(const PluginArgs& args) {
    std::optional<uint64_t> rid = args.optional_u64("rid");
    if (!rid)
        return open(m_data_dir / store::STORE_FILE_NAME);
    fs::path file;
    {
        std::lock_guard lock(m_mutex);
        auto it = m_resources.find(*rid);
        if (it == m_resources.end())
            return fail_text("resource id " + std::to_string(*rid) + " is invalid");
        // The path is copied out so that the lock can end with this block: open() takes the same
        // mutex, which is not recursive, and would deadlock under it.
        file = it->second;
    }
    return open(file);
}

// Ids count up from 1 and are not reused. Loading one file twice gives two ids, such as 1 and 2,
// that lead to the same Instance.
uint64_t StoreRegistry::add_resource(const fs::path& file) {
    std::lock_guard lock(m_mutex);
    uint64_t rid = m_next_rid++;
    m_resources[rid] = file;
    return rid;
}

Result<OrderedJson> StoreRegistry::load(StoreRegistry& registry, std::string_view command, const PluginArgs& args) {
    fs::path file = TRY(registry.store_path(command, args));
    (void)TRY(registry.open(file));
    // The id is made only after open() has succeeded, so a file that cannot be read gets none.
    return OrderedJson(registry.add_resource(file));
}

// Never reads the disk: a store that is not open yet is answered with null. The inner block ends
// the lock before add_resource takes the same mutex.
Result<OrderedJson> StoreRegistry::get_store(StoreRegistry& registry, std::string_view command, const PluginArgs& args) {
    fs::path file = TRY(registry.store_path(command, args));
    {
        std::lock_guard lock(registry.m_mutex);
        if (!registry.m_by_file.contains(file))
            return OrderedJson(nullptr);
    }
    return OrderedJson(registry.add_resource(file));
}

// Wraps a handler of entries into the plain function pointer the table holds; Body is a template
// argument because such a pointer can carry no state. The registry's mutex is already free when
// the store's own is taken, so a slow command on one store does not hold up lookups of others.
template <StoreRegistry::EntriesHandler Body>
Result<OrderedJson> StoreRegistry::on_entries(StoreRegistry& registry, std::string_view, const PluginArgs& args) {
    std::shared_ptr<Instance> instance = TRY(registry.instance_for(args));
    std::lock_guard lock(instance->mutex);
    return Body(instance, instance->entries, args);
}

namespace {

using Instance = StoreRegistry::Instance;

// A missing key and a stored null both answer null; `has` tells them apart.
Result<OrderedJson> get(const std::shared_ptr<Instance>&, OrderedJson& entries, const PluginArgs& args) {
    auto found = entries.find(args.text("key"));
    return found == entries.end() ? OrderedJson(nullptr) : *found;
}

Result<OrderedJson> has(const std::shared_ptr<Instance>&, OrderedJson& entries, const PluginArgs& args) {
    return OrderedJson(entries.contains(args.text("key")));
}

Result<OrderedJson> remove(const std::shared_ptr<Instance>&, OrderedJson& entries, const PluginArgs& args) {
    return OrderedJson(entries.erase(args.text("key")) > 0);
}

// A new key goes to the end of the store's order, and an existing one keeps its place.
Result<OrderedJson> set(const std::shared_ptr<Instance>&, OrderedJson& entries, const PluginArgs& args) {
    entries[args.text("key")] = OrderedJson(args.json("value"));
    return OrderedJson(nullptr);
}

// keys, values and entries: one item a stored entry, in the store's order.
template <OrderedJson (*Item)(OrderedJson::iterator entry)>
Result<OrderedJson> list(const std::shared_ptr<Instance>&, OrderedJson& entries, const PluginArgs&) {
    OrderedJson list = OrderedJson::array();
    for (auto it = entries.begin(); it != entries.end(); ++it)
        list.push_back(Item(it));
    return list;
}

OrderedJson key_of(OrderedJson::iterator entry) { return entry.key(); }
OrderedJson value_of(OrderedJson::iterator entry) { return entry.value(); }
OrderedJson pair_of(OrderedJson::iterator entry) { return OrderedJson::array({entry.key(), entry.value()}); }

Result<OrderedJson> length(const std::shared_ptr<Instance>&, OrderedJson& entries, const PluginArgs&) {
    return OrderedJson(entries.size());
}

// clear and reset: a store has no defaults to go back to.
Result<OrderedJson> clear(const std::shared_ptr<Instance>&, OrderedJson& entries, const PluginArgs&) {
    entries = OrderedJson::object();
    return OrderedJson(nullptr);
}

// A failed load returns before the assignment, so the entries in memory survive it. On success
// unsaved changes are lost for each id of this file, as they share the Instance.
Result<OrderedJson> reload(const std::shared_ptr<Instance>& instance, OrderedJson& entries, const PluginArgs&) {
    entries = TRY(store::StoreFile::load(instance->file)).entries();
    return OrderedJson(nullptr);
}

// Runs under the store's lock, so no other command changes the entries during the write.
Result<OrderedJson> save(const std::shared_ptr<Instance>& instance, OrderedJson& entries, const PluginArgs&) {
    TRY(store::StoreFile::save(instance->file, entries));
    return OrderedJson(nullptr);
}

}  // namespace

// Each row ties the specs to the handler that reads them: a handler may ask only for keys its row
// declares, since the accessors throw on others.
constexpr PluginCommand<StoreRegistry::Handler> StoreRegistry::COMMANDS[] = {
    {"load", PATH_ARGS, load},
    {"get_store", PATH_ARGS, get_store},
    {"get", KEY_ARGS, on_entries<get>},
    {"has", KEY_ARGS, on_entries<has>},
    {"delete", KEY_ARGS, on_entries<remove>},
    {"set", SET_ARGS, on_entries<set>},
    {"keys", RID_ARGS, on_entries<list<key_of>>},
    {"values", RID_ARGS, on_entries<list<value_of>>},
    {"entries", RID_ARGS, on_entries<list<pair_of>>},
    {"length", RID_ARGS, on_entries<length>},
    {"clear", RID_ARGS, on_entries<clear>},
    {"reset", RID_ARGS, on_entries<clear>},
    {"reload", RID_ARGS, on_entries<reload>},
    {"save", RID_ARGS, on_entries<save>},
};

std::optional<std::span<const PluginArgSpec>> StoreRegistry::arguments(std::string_view command) {
    static_assert(distinct_names(COMMANDS));
    return plugin_arguments(COMMANDS, command);
}

// The name is looked up before decoding, so an unknown command is told as not found whatever its
// arguments are.
Result<OrderedJson> StoreRegistry::run(const std::string& command, const nlohmann::json& args) {
    auto arguments = StoreRegistry::arguments(command);
    if (!arguments)
        return fail_text(command::command_not_found("plugin:store|" + command));
    PluginArgs decoded = TRY(decode_plugin_args(command, *arguments, args));
    return run(command, decoded);
}

// Looks the name up itself because StorePlugin comes straight here with arguments already decoded.
Result<OrderedJson> StoreRegistry::run(const std::string& command, const PluginArgs& args) {
    const auto* entry = find_plugin_command(COMMANDS, command);
    if (entry == nullptr)
        return fail_text(command::command_not_found("plugin:store|" + command));
    return entry->handler(*this, command, args);
}

namespace {

class StorePlugin final : public Plugin {
public:
    explicit StorePlugin(fs::path data_dir) : m_registry(std::make_shared<StoreRegistry>(std::move(data_dir))) {}
    std::string_view name() const override { return "store"; }
    std::optional<std::span<const PluginArgSpec>> arguments(std::string_view command) const override {
        return StoreRegistry::arguments(command);
    }
    // On the main thread, in the order the page invoked: a `save` never overtakes the `set`
    // before it. Store files are small, so this costs the window nothing noticeable.
    void invoke(PluginCall call) override {
        // The command has finished when run() returns, and the call is then answered once, with
        // its value or with the error's message.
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
