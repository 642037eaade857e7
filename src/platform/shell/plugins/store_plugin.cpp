#include "platform/shell/plugins/store_plugin.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <random>

#include "platform/shell/plugins/plugin_args.h"
#include "platform/shell/plugins/plugins.h"
#include "platform/store/store_file.h"

namespace pelmor::shell {
namespace fs = std::filesystem;
using OrderedJson = nlohmann::ordered_json;

namespace {

struct Fd {
    int fd = -1;
    ~Fd() {
        if (fd >= 0)
            ::close(fd);
    }
};

Failure<Error> os_failure(const std::string& what, const fs::path& path) {
    return fail_text(what + " " + path.string() + ": " + std::strerror(errno));
}

}  // namespace

Result<Unit> write_store_atomically(const fs::path& file, const OrderedJson& entries) {
    std::string text = entries.dump(2, ' ', false, OrderedJson::error_handler_t::replace);
    std::error_code error;
    fs::create_directories(file.parent_path(), error);
    std::random_device random;
    fs::path temporary = file.parent_path() / ("." + file.filename().string() + ".tmp-" + std::to_string(random()));
    {
        Fd out{::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600)};
        if (out.fd < 0)
            return os_failure("failed to create", temporary);
        size_t written = 0;
        while (written < text.size()) {
            ssize_t n = ::write(out.fd, text.data() + written, text.size() - written);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0) {
                auto failure = os_failure("failed to write", temporary);
                ::unlink(temporary.c_str());
                return failure;
            }
            written += static_cast<size_t>(n);
        }
        if (::fsync(out.fd) != 0) {
            auto failure = os_failure("failed to sync", temporary);
            ::unlink(temporary.c_str());
            return failure;
        }
    }
    if (::rename(temporary.c_str(), file.c_str()) != 0) {
        auto failure = os_failure("failed to replace", file);
        ::unlink(temporary.c_str());
        return failure;
    }
    // The rename itself is durable only once the folder is synced.
    Fd dir{::open(file.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
    if (dir.fd >= 0)
        (void)::fsync(dir.fd);
    return Unit{};
}

Result<fs::path> StoreRegistry::store_path(const std::string& command, const nlohmann::json& args) const {
    auto path = TRY(optional_text_arg(command, args, "path"));
    std::string name = path.value_or(std::string(store::STORE_FILE_NAME));
    // Stores are files of the data folder only: the page names a file, never a place.
    bool plain = !name.empty() && name.size() <= 255 && name != "." && name != ".." &&
                 name.find_first_of(std::string("/\\\0", 3)) == std::string::npos;
    if (!plain)
        return invalid_arg(command, "path", "a store is a plain file name in the data folder");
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

Result<std::shared_ptr<StoreRegistry::Instance>> StoreRegistry::instance_for(const std::string& command,
                                                                             const nlohmann::json& args) {
    auto rid = args.find("rid");
    if (rid == args.end() || rid->is_null())
        return open(m_data_dir / store::STORE_FILE_NAME);
    if (!rid->is_number_integer() || rid->get<int64_t>() < 0)
        return invalid_arg(command, "rid", "expected a resource id");
    fs::path file;
    {
        std::lock_guard lock(m_mutex);
        auto it = m_resources.find(rid->get<uint64_t>());
        if (it == m_resources.end())
            return fail_text("resource id " + std::to_string(rid->get<uint64_t>()) + " is invalid");
        file = it->second;
    }
    return open(file);
}

Result<OrderedJson> StoreRegistry::run(const std::string& command, const nlohmann::json& args) {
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

    std::shared_ptr<Instance> instance = TRY(instance_for(command, args));
    std::lock_guard lock(instance->mutex);
    OrderedJson& entries = instance->entries;
    if (command == "get" || command == "has" || command == "set" || command == "delete") {
        std::string key = TRY(text_arg(command, args, "key"));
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
        auto value = args.find("value");
        if (value == args.end())
            return invalid_arg(command, "value", "command set missing required key value");
        entries[key] = OrderedJson::parse(value->dump());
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
        (void)TRY(write_store_atomically(instance->file, entries));
        return OrderedJson(nullptr);
    }
    return fail_text("command plugin:store|" + command + " not found");
}

namespace {

class StorePlugin final : public Plugin {
public:
    explicit StorePlugin(fs::path data_dir) : m_registry(std::make_shared<StoreRegistry>(std::move(data_dir))) {}
    std::string_view name() const override { return "store"; }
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
