/*
 * Turns the arguments object of a plugin call into typed values, following the specs the plugin
 * declared for the command. decode_plugin_args gives read_arg to the commands' shared loop, which
 * has it read one spec at a time; read_arg answers a value or a bare reason, and the key and
 * command name are put around that reason outside it. File filters stay JSON among the decoded
 * values, so the decoder and PluginArgs::filters both go through read_filters.
 */
#include "platform/shell/plugins/plugin_args.h"

#include "core/json_reader.h"
#include "platform/shell/bridge.h"

namespace pelmor::shell {
namespace {

constexpr std::string_view FILTERS_REASON = "expected an array of {name, extensions}";
constexpr std::string_view EVENT_NAME_REASON =
    "an event name has only alphanumeric characters, `-`, `/`, `:` and `_`";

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
        // The name may be left out, but a null name is refused. `extensions` has to be there,
        // though it may be an empty array.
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

// The shell's words for a value the JSON reader refused: what it expected, not what it found.
template <typename T>
Result<T> expected(Result<T> read, std::string_view kind) {
    if (!read)
        return fail_text("expected " + std::string(kind));
    return read;
}

// Reads one argument (`member` is null when the key is absent); the failure is the REASON.
Result<command::Args::Value> read_arg(std::string_view command, const PluginArgSpec& spec, const nlohmann::json* member) {
    using Value = command::Args::Value;
    using namespace json_reader;
    // An explicit null counts as absent only for the kinds that test `given`. Text tests `member`
    // itself, so {"k": null} goes on to the reader and is told "expected a string", not a missing
    // key.
    const bool given = member != nullptr && !member->is_null();
    switch (spec.type) {
    case PluginArg::Text:
        if (member == nullptr)
            return fail_text(command::missing_key_reason(command, spec.key));
        return Value{TRY(expected(read_string(*member), "a string"))};
    case PluginArg::OptionalText:
        if (!given)
            return Value{};
        return Value{TRY(expected(read_string(*member), "a string"))};
    case PluginArg::OptionalFlag:
        if (!given)
            return Value{false};
        return Value{TRY(expected(read_bool(*member), "a boolean"))};
    case PluginArg::Number:
        // Unlike a missing text, a missing number is told as a wrong kind.
        if (member == nullptr)
            return fail_text("expected a number");
        return Value{TRY(expected(read_f64(*member), "a number"))};
    case PluginArg::EventName:
        // is_string has to come before get_ref, which throws on a value of another kind.
        if (member == nullptr || !member->is_string() || !is_valid_event_name(member->get_ref<const std::string&>()))
            return fail_text(std::string(EVENT_NAME_REASON));
        return Value{member->get<std::string>()};
    case PluginArg::AnyJson:
        if (member == nullptr)
            return fail_text(command::missing_key_reason(command, spec.key));
        return Value{*member};
    case PluginArg::OptionalJson:
        return Value{member == nullptr ? nlohmann::json(nullptr) : *member};
    case PluginArg::ResourceId:
        if (!given)
            return Value{};
        return Value{TRY(expected(read_unsigned(*member, 64), "a resource id"))};
    case PluginArg::Bytes: {
        if (member == nullptr)
            return fail_text(command::missing_key_reason(command, spec.key));
        if (!member->is_array())
            return fail_text("expected an array of bytes");
        std::string bytes;
        // The width of 8 bits limits an element to 0 to 255: [0, 255] gives two chars, while a
        // single 256 or -1 fails the whole argument.
        for (const auto& byte : *member)
            bytes.push_back(static_cast<char>(TRY(expected(read_unsigned(byte, 8), "an array of bytes"))));
        return Value{std::move(bytes)};
    }
    // The typed list is built only to check the value and is then dropped; the page's JSON is what
    // is kept. An absent or null list becomes an empty array, which filters() reads back as an
    // empty list.
    case PluginArg::FileFilters:
        if (!given)
            return Value{nlohmann::json::array()};
        (void)TRY(read_filters(*member));
        return Value{*member};
    }
    // Each enumerator returns above, so only a value outside the enum gets here; a new kind needs
    // its own case.
    return fail_text("unknown argument kind");
}

}  // namespace

// Also serves checks made after decoding: the store plugin refuses a path such as "a/b" with it,
// in the same form as a wrong kind.
Failure<Error> invalid_plugin_arg(std::string_view command, std::string_view key, std::string_view reason) {
    // The same text as the application's own commands.
    return fail_text(command::argument_error(command, key, reason));
}

Result<PluginArgs> decode_plugin_args(std::string_view command, std::span<const PluginArgSpec> specs,
                                      const nlohmann::json& arguments) {
    auto args = command::decode_in_order(command, specs, arguments,
                                         [command](const PluginArgSpec& spec, const nlohmann::json* member) {
                                             return read_arg(command, spec, member);
                                         });
    if (!args)
        return fail(std::move(args).error());
    return PluginArgs(std::move(args).value());
}

// Builds a new list on each call, so a caller that needs it repeatedly does better to keep the
// result.
std::vector<FileFilter> PluginArgs::filters(std::string_view key) const {
    // Checked by the decoder, so this read cannot fail.
    auto filters = read_filters(json(key));
    return filters ? std::move(filters).value() : std::vector<FileFilter>{};
}

}  // namespace pelmor::shell
