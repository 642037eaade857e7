#pragma once
// Declared plugin-command arguments and their one decoder, the shell's counterpart of the
// commands' ArgSpec table.
//
// Each plugin lists its commands with their arguments (PluginCommandSpec). Before a plugin sees a
// call, the shell looks the command up in that list ("command plugin:NAME|COMMAND not found") and
// decodes the arguments object in the declared order; the first argument that is missing or of
// the wrong kind fails the call with the shell's argument text
// "invalid args `KEY` for command `COMMAND`: REASON". Other members are ignored. Nothing is read
// by throwing: the accessors hand out only values the decoder has checked, and asking for a key
// that was not declared with that kind is a programming error (asserts).

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/result.h"

namespace pelmor::shell {

enum class PluginArg {
    Text,          // a string
    OptionalText,  // a string; absent or null give none
    OptionalFlag,  // a boolean; absent or null give false
    Number,        // a number (its absence reads as a wrong kind too)
    EventName,     // a string of letters, digits and "-", "/", ":", "_"
    AnyJson,       // any value, but present
    OptionalJson,  // any value; absent gives null
    ResourceId,    // a non-negative integer; absent or null give none
    Bytes,         // an array of integers from 0 to 255
    FileFilters,   // an array of {name (optional string), extensions (array of strings)}; absent or null give none
};

struct PluginArgSpec {
    std::string_view key;
    PluginArg type;
};

struct PluginCommandSpec {
    std::string_view name;
    std::span<const PluginArgSpec> args;
};

// No arguments read (members the page sends anyway are ignored).
inline constexpr std::span<const PluginArgSpec> NO_PLUGIN_ARGS{};

struct FileFilter {
    std::string name;
    std::vector<std::string> extensions;
};

class PluginArgs {
public:
    [[nodiscard]] const std::string& text(std::string_view key) const;  // Text, EventName
    [[nodiscard]] const std::optional<std::string>& optional_text(std::string_view key) const;
    [[nodiscard]] bool flag(std::string_view key) const;
    [[nodiscard]] double number(std::string_view key) const;
    [[nodiscard]] const nlohmann::json& json(std::string_view key) const;  // AnyJson, OptionalJson
    [[nodiscard]] std::optional<uint64_t> resource_id(std::string_view key) const;
    [[nodiscard]] const std::string& bytes(std::string_view key) const;
    [[nodiscard]] const std::vector<FileFilter>& filters(std::string_view key) const;

    // One decoded argument; which members are set depends on its kind.
    struct Value {
        std::string_view key;
        PluginArg type = PluginArg::Text;
        std::string text;
        std::optional<std::string> optional_text;
        bool flag = false;
        double number = 0;
        nlohmann::json json;
        std::optional<uint64_t> resource_id;
        std::vector<FileFilter> filters;
    };
    void add(Value value) { m_values.push_back(std::move(value)); }

private:
    [[nodiscard]] const Value& find(std::string_view key, PluginArg type) const;
    std::vector<Value> m_values;
};

// The shell's argument error text.
[[nodiscard]] Failure<Error> invalid_plugin_arg(std::string_view command, std::string_view key, std::string_view reason);

// Decodes `arguments` (the call's object) by `specs`.
[[nodiscard]] Result<PluginArgs> decode_plugin_args(std::string_view command, std::span<const PluginArgSpec> specs,
                                                    const nlohmann::json& arguments);

// The command of that name in a plugin's list, or nullptr.
[[nodiscard]] const PluginCommandSpec* find_plugin_command(std::span<const PluginCommandSpec> commands,
                                                           std::string_view name);

}  // namespace pelmor::shell
