#include "platform/shell/plugins/plugin_args.h"

#include <cassert>

#include "command/args.h"
#include "platform/shell/bridge.h"

namespace pelmor::shell {
namespace {

constexpr std::string_view FILTERS_REASON = "expected an array of {name, extensions}";
constexpr std::string_view EVENT_NAME_REASON =
    "an event name has only alphanumeric characters, `-`, `/`, `:` and `_`";

std::string missing_reason(std::string_view command, std::string_view key) {
    return "command " + std::string(command) + " missing required key " + std::string(key);
}

// Reads a file-filter list; the reason of the first entry that does not read.
Result<std::vector<FileFilter>> read_filters(const nlohmann::json& value) {
    if (!value.is_array())
        return fail_text(std::string(FILTERS_REASON));
    std::vector<FileFilter> filters;
    for (const auto& entry : value) {
        if (!entry.is_object())
            return fail_text(std::string(FILTERS_REASON));
        auto extensions = entry.find("extensions");
        auto name = entry.find("name");
        if (extensions == entry.end() || !extensions->is_array() || (name != entry.end() && !name->is_string()))
            return fail_text(std::string(FILTERS_REASON));
        FileFilter filter;
        if (name != entry.end())
            filter.name = name->get<std::string>();
        for (const auto& extension : *extensions) {
            if (!extension.is_string())
                return fail_text("an extension is a string");
            filter.extensions.push_back(extension.get<std::string>());
        }
        filters.push_back(std::move(filter));
    }
    return filters;
}

// Reads one argument (`member` is null when the key is absent); the failure is the REASON.
Result<PluginArgs::Value> read_arg(std::string_view command, const PluginArgSpec& spec, const nlohmann::json* member) {
    PluginArgs::Value value;
    value.key = spec.key;
    value.type = spec.type;
    const bool given = member != nullptr && !member->is_null();
    switch (spec.type) {
    case PluginArg::Text:
        if (member == nullptr)
            return fail_text(missing_reason(command, spec.key));
        if (!member->is_string())
            return fail_text("expected a string");
        value.text = member->get<std::string>();
        break;
    case PluginArg::OptionalText:
        if (given && !member->is_string())
            return fail_text("expected a string");
        if (given)
            value.optional_text = member->get<std::string>();
        break;
    case PluginArg::OptionalFlag:
        if (given && !member->is_boolean())
            return fail_text("expected a boolean");
        value.flag = given && member->get<bool>();
        break;
    case PluginArg::Number:
        if (member == nullptr || !member->is_number())
            return fail_text("expected a number");
        value.number = member->get<double>();
        break;
    case PluginArg::EventName:
        if (member == nullptr || !member->is_string() || !is_valid_event_name(member->get_ref<const std::string&>()))
            return fail_text(std::string(EVENT_NAME_REASON));
        value.text = member->get<std::string>();
        break;
    case PluginArg::AnyJson:
        if (member == nullptr)
            return fail_text(missing_reason(command, spec.key));
        value.json = *member;
        break;
    case PluginArg::OptionalJson:
        value.json = member == nullptr ? nlohmann::json(nullptr) : *member;
        break;
    case PluginArg::ResourceId:
        if (given && !member->is_number_unsigned() && !(member->is_number_integer() && member->get<int64_t>() >= 0))
            return fail_text("expected a resource id");
        if (given)
            value.resource_id = member->get<uint64_t>();  // checked non-negative
        break;
    case PluginArg::Bytes:
        if (member == nullptr)
            return fail_text(missing_reason(command, spec.key));
        if (!member->is_array())
            return fail_text("expected an array of bytes");
        for (const auto& byte : *member) {
            if (!byte.is_number_integer() || byte.get<int64_t>() < 0 || byte.get<int64_t>() > 255)
                return fail_text("expected an array of bytes");
            value.text.push_back(static_cast<char>(byte.get<int64_t>()));
        }
        break;
    case PluginArg::FileFilters:
        if (given)
            value.filters = TRY(read_filters(*member));
        break;
    }
    return value;
}

}  // namespace

Failure<Error> invalid_plugin_arg(std::string_view command, std::string_view key, std::string_view reason) {
    // The same text as the application's own commands.
    return fail_text(command::argument_error(command, key, reason));
}

Result<PluginArgs> decode_plugin_args(std::string_view command, std::span<const PluginArgSpec> specs,
                                      const nlohmann::json& arguments) {
    PluginArgs args;
    for (const PluginArgSpec& spec : specs) {
        const nlohmann::json* member = nullptr;
        if (arguments.is_object()) {
            auto found = arguments.find(spec.key);
            if (found != arguments.end())
                member = &*found;
        }
        auto value = read_arg(command, spec, member);
        if (!value)
            return invalid_plugin_arg(command, spec.key, value.error().message);
        args.add(std::move(value).value());
    }
    return args;
}

const PluginCommandSpec* find_plugin_command(std::span<const PluginCommandSpec> commands, std::string_view name) {
    for (const PluginCommandSpec& command : commands)
        if (command.name == name)
            return &command;
    return nullptr;
}

const PluginArgs::Value& PluginArgs::find(std::string_view key, PluginArg type) const {
    for (const Value& value : m_values)
        if (value.key == key && value.type == type)
            return value;
    assert(false && "plugin argument not declared with this kind");
    static const Value s_none;
    return s_none;
}

const std::string& PluginArgs::text(std::string_view key) const {
    for (const Value& value : m_values)
        if (value.key == key && (value.type == PluginArg::Text || value.type == PluginArg::EventName))
            return value.text;
    return find(key, PluginArg::Text).text;
}

const std::optional<std::string>& PluginArgs::optional_text(std::string_view key) const {
    return find(key, PluginArg::OptionalText).optional_text;
}

bool PluginArgs::flag(std::string_view key) const { return find(key, PluginArg::OptionalFlag).flag; }

double PluginArgs::number(std::string_view key) const { return find(key, PluginArg::Number).number; }

const nlohmann::json& PluginArgs::json(std::string_view key) const {
    for (const Value& value : m_values)
        if (value.key == key && (value.type == PluginArg::AnyJson || value.type == PluginArg::OptionalJson))
            return value.json;
    return find(key, PluginArg::AnyJson).json;
}

std::optional<uint64_t> PluginArgs::resource_id(std::string_view key) const {
    return find(key, PluginArg::ResourceId).resource_id;
}

const std::string& PluginArgs::bytes(std::string_view key) const { return find(key, PluginArg::Bytes).text; }

const std::vector<FileFilter>& PluginArgs::filters(std::string_view key) const {
    return find(key, PluginArg::FileFilters).filters;
}

}  // namespace pelmor::shell
