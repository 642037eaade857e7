#pragma once
// Declared command arguments and their one decoder.
//
// Each command declares its arguments, in parameter order, as a list of ArgSpec. The decoder
// reads them in that order and stops at the first that is missing or does not decode, with the
// shell's argument error: "invalid args `KEY` for command `NAME`: REASON", REASON being
// "command NAME missing required key KEY" for a missing key and the JSON reader's text otherwise.
//
// The shell's plugin calls (platform/shell/plugins/plugin_args.h) decode through the same loop
// (decode_in_order), into the same Args, with the same JSON readers; only their words differ.
//
// A command body reads its arguments through DeclaredArgs (command/command.h), whose keys are
// checked against the command's ArgSpec list when the body compiles. Args itself only holds the
// decoded values: its readers are open to DeclaredArgs and to the shell's PluginArgs, and a key
// that was not decoded for the call throws std::logic_error, in every build.

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/json_record.h"
#include "core/result.h"

namespace pelmor::command {

enum class ArgType {
    Text,               // a string
    U64,                // a non-negative integer
    U8,                 // an integer from 0 to 255
    F64,                // any number
    OptionalText,       // a string; absent or null gives none
    OptionalU32,        // an integer from 0 to 4294967295; absent or null gives none
    OptionalU16,        // an integer from 0 to 65535; absent or null gives none
    AnyJson,            // whatever the member holds, but it must be there
    OptionalKeyScheme,  // "solana_ed25519" or "evm_secp256k1"; absent or null gives none
    Record,             // a JSON value read by the record's own reader
};

// Called by a Record argument declared without its record: it throws std::logic_error, and in a
// table that is evaluated when it compiles (every command's), the call is the compiler's refusal.
[[noreturn]] void record_argument_needs_its_record();

// One declared argument. A Record argument names its record, whose check the decoder runs and
// whose members the command table shows the page: {"input", account::TOKEN_TRANSFER_INPUT}.
struct ArgSpec {
    std::string_view key;
    ArgType type;
    // For a Record argument: the record's reader (as a check) and its members.
    const json_reader::RecordArgument* record = nullptr;

    constexpr ArgSpec(std::string_view key, ArgType type) : key(key), type(type) {
        if (type == ArgType::Record)
            record_argument_needs_its_record();
    }
    constexpr ArgSpec(std::string_view key, const json_reader::RecordArgument& record)
        : key(key), type(ArgType::Record), record(&record) {}
};

// The arguments of a command that takes none.
inline constexpr std::span<const ArgSpec> NO_ARGS{};

// Whether an argument of this type may be absent (or null): the Optional kinds.
[[nodiscard]] bool is_optional(ArgType type);

template <const auto& Specs>
class DeclaredArgs;

// The decoded arguments of one invoke or plugin call. Its readers are for DeclaredArgs, which
// checks a command body's keys when it compiles, and for the shell's PluginArgs: a key that was
// not decoded for this call, or a value of another kind, throws (std::logic_error,
// std::bad_variant_access) in every build, never reads as absent.
class Args {
public:
    using Value = std::variant<std::monostate, std::string, uint64_t, double, nlohmann::json, bool>;

    void add(std::string_view key, Value value) { m_values.emplace_back(key, std::move(value)); }

    // Overwrites every decoded text (keys, passwords and phrases among them) with zeros.
    void wipe();

protected:
    [[nodiscard]] const std::string& text(std::string_view key) const;
    [[nodiscard]] std::optional<std::string> optional_text(std::string_view key) const;
    [[nodiscard]] uint64_t u64(std::string_view key) const;
    [[nodiscard]] uint8_t u8(std::string_view key) const;
    [[nodiscard]] double f64(std::string_view key) const;
    [[nodiscard]] std::optional<uint32_t> optional_u32(std::string_view key) const;
    [[nodiscard]] std::optional<uint16_t> optional_u16(std::string_view key) const;
    [[nodiscard]] std::optional<uint64_t> optional_u64(std::string_view key) const;
    [[nodiscard]] bool flag(std::string_view key) const;
    [[nodiscard]] const nlohmann::json& json(std::string_view key) const;
    // The key-scheme text, or none when absent or null.
    [[nodiscard]] std::optional<std::string> key_scheme(std::string_view key) const;

private:
    template <const auto& Specs>
    friend class DeclaredArgs;

    [[nodiscard]] const Value& find(std::string_view key) const;
    std::vector<std::pair<std::string_view, Value>> m_values;
};

// Overwrites the contents of every string inside a JSON value with zeros, in place.
void wipe_json_strings(nlohmann::json& value);

// The shell's argument error texts.
[[nodiscard]] std::string argument_error(std::string_view command, std::string_view key, std::string_view reason);
// The REASON of a missing key: "command NAME missing required key KEY".
[[nodiscard]] std::string missing_key_reason(std::string_view command, std::string_view key);

// "command NAME not found": the answer to a name that no command (or plugin command) takes. The
// name is the caller's text and is shown by the rule of every error text (core/text.h).
[[nodiscard]] std::string command_not_found(std::string_view name);

// The member `key` of the arguments object; nullptr when it is absent or the arguments are not
// an object.
[[nodiscard]] const nlohmann::json* argument_member(const nlohmann::json& arguments, std::string_view key);

// The one loop of the command and plugin decoders: each declared key in table order, its member
// (nullptr when absent) turned into a value by `read(spec, member)` or into the REASON of the
// argument error, which ends the loop. Members no spec declares are ignored.
template <typename Spec, typename Read>
[[nodiscard]] Result<Args, Error> decode_in_order(std::string_view command, std::span<const Spec> specs,
                                                  const nlohmann::json& arguments, Read&& read) {
    Args args;
    for (const Spec& spec : specs) {
        Result<Args::Value> value = read(spec, argument_member(arguments, spec.key));
        if (!value)
            return fail(Error(argument_error(command, spec.key, value.error().display())));
        args.add(spec.key, std::move(value).value());
    }
    return args;
}

// Decodes `arguments` (the invoke's object) by `specs`; the failure is the argument error text.
[[nodiscard]] Result<Args, Error> decode_args(std::string_view command, std::span<const ArgSpec> specs,
                                              const nlohmann::json& arguments);

}  // namespace pelmor::command
