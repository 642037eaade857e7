#pragma once
// Plugin commands: each plugin's one table from a command's name to its arguments and its
// handler, and the decoder of those arguments.
//
// Each plugin lists its commands in a table of PluginCommand entries. Before a plugin sees a
// call, the shell looks the command up in that table ("command plugin:NAME|COMMAND not found")
// and decodes the arguments object in the declared order; the first argument that is missing or
// of the wrong kind fails the call with the shell's argument text
// "invalid args `KEY` for command `COMMAND`: REASON". Other members are ignored. The plugin then
// runs the handler of the same entry: a name is matched once, so a listed name always reaches
// its own handler, and an entry without a handler does not compile.
//
// The decoder is the commands' one (command/args.h): the same loop, the same JSON readers and
// the same Args. Only the words of a refusal are the shell's own ("expected a string" where a
// command quotes what it found), as the page has always been answered. The accessors hand out
// only values the decoder has checked; asking for a key that was not declared, or with another
// kind, is a programming error that throws in every build (the shell's fence rejects the call
// with it), never a value read as absent.

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "command/args.h"
#include "command/command.h"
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

// No arguments read (members the page sends anyway are ignored).
inline constexpr std::span<const PluginArgSpec> NO_PLUGIN_ARGS{};

// One entry of a plugin's table. `Handler` is the plugin's own kind of handler (a member
// function, or a function of the state its work needs off the main thread). The constructor is
// consteval: an entry with a null handler, or without one, does not compile.
template <typename Handler>
struct PluginCommand {
    std::string_view name;
    std::span<const PluginArgSpec> args;
    Handler handler;

    consteval PluginCommand(std::string_view name, std::span<const PluginArgSpec> args, Handler handler)
        : name(name), args(args), handler(handler) {
        if (handler == nullptr)
            throw "a plugin command needs its handler";
    }
};

// Each plugin's table asserts at compile time that it lists no name twice.
using command::distinct_names;

// The table's entry of that name, or nullptr.
template <typename Table>
[[nodiscard]] constexpr auto find_plugin_command(const Table& table, std::string_view name) -> decltype(&*std::begin(table)) {
    for (const auto& command : table)
        if (command.name == name)
            return &command;
    return nullptr;
}

// The arguments of the table's command of that name, or none (Plugin::arguments).
template <typename Table>
[[nodiscard]] std::optional<std::span<const PluginArgSpec>> plugin_arguments(const Table& table, std::string_view name) {
    if (const auto* command = find_plugin_command(table, name))
        return command->args;
    return std::nullopt;
}

// The entry a call runs. The shell looked the name up in the same table before it decoded the
// arguments, so a miss is a programming error: it throws, and the shell's fence rejects the
// call with it instead of answering something else.
template <typename Table>
[[nodiscard]] const auto& plugin_command(const Table& table, std::string_view name) {
    if (const auto* command = find_plugin_command(table, name))
        return *command;
    throw std::logic_error("plugin command " + std::string(name) + " is not in its plugin's table");
}

struct FileFilter {
    std::string name;
    std::vector<std::string> extensions;
};

// The decoded arguments of one plugin call: a text for Text, EventName and Bytes (the bytes as
// they are), `optional_text`, `flag`, `f64` for a Number, `optional_u64` for a ResourceId, `json`
// for AnyJson and OptionalJson, and `filters` for FileFilters.
class PluginArgs : public command::Args {
public:
    PluginArgs() = default;
    explicit PluginArgs(command::Args args) : command::Args(std::move(args)) {}

    using command::Args::f64;
    using command::Args::flag;
    using command::Args::json;
    using command::Args::optional_text;
    using command::Args::optional_u64;
    using command::Args::text;

    [[nodiscard]] std::vector<FileFilter> filters(std::string_view key) const;
};

// The shell's argument error text.
[[nodiscard]] Failure<Error> invalid_plugin_arg(std::string_view command, std::string_view key, std::string_view reason);

// Decodes `arguments` (the call's object) by `specs`.
[[nodiscard]] Result<PluginArgs> decode_plugin_args(std::string_view command, std::span<const PluginArgSpec> specs,
                                                    const nlohmann::json& arguments);

}  // namespace pelmor::shell
