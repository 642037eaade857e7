#pragma once
// Declared command arguments and their one decoder.
//
// Each command declares its arguments, in parameter order, as a list of ArgSpec. The decoder
// reads them in that order and stops at the first that is missing or does not decode, with the
// shell's argument error: "invalid args `KEY` for command `NAME`: REASON", REASON being
// "command NAME missing required key KEY" for a missing key and the JSON reader's text otherwise.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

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

// Reads a named record; answers the reader's text for the first member that fails.
using RecordCheck = Status<Error> (*)(const nlohmann::json& value);

struct ArgSpec {
    std::string_view key;
    ArgType type;
    // For Record arguments: the record's reader, or nullptr when the command reads it itself.
    RecordCheck record_check = nullptr;
};

// The decoded arguments of one invoke. Accessors take a key declared for the command; asking
// for an undeclared key or the wrong type is a programming error (asserts).
class Args {
public:
    using Value = std::variant<std::monostate, std::string, uint64_t, double, nlohmann::json>;

    [[nodiscard]] const std::string& text(std::string_view key) const;
    [[nodiscard]] std::optional<std::string> optional_text(std::string_view key) const;
    [[nodiscard]] uint64_t u64(std::string_view key) const;
    [[nodiscard]] uint8_t u8(std::string_view key) const;
    [[nodiscard]] double f64(std::string_view key) const;
    [[nodiscard]] std::optional<uint32_t> optional_u32(std::string_view key) const;
    [[nodiscard]] std::optional<uint16_t> optional_u16(std::string_view key) const;
    [[nodiscard]] const nlohmann::json& json(std::string_view key) const;
    // The key-scheme text, or none when absent or null.
    [[nodiscard]] std::optional<std::string> key_scheme(std::string_view key) const;

    void add(std::string_view key, Value value) { m_values.emplace_back(key, std::move(value)); }

    // Overwrites every decoded text (keys, passwords and phrases among them) with zeros.
    void wipe();

private:
    [[nodiscard]] const Value& find(std::string_view key) const;
    std::vector<std::pair<std::string_view, Value>> m_values;
};

// Overwrites the contents of every string inside a JSON value with zeros, in place.
void wipe_json_strings(nlohmann::json& value);

// The shell's argument error texts.
[[nodiscard]] std::string argument_error(std::string_view command, std::string_view key, std::string_view reason);
[[nodiscard]] std::string missing_key_error(std::string_view command, std::string_view key);

// "command NAME not found": the answer to a name that no command (or plugin command) takes. The
// name is the caller's text and is shown by the rule of every error text (core/text.h).
[[nodiscard]] std::string command_not_found(std::string_view name);

// Decodes `arguments` (the invoke's object) by `specs`; the failure is the argument error text.
[[nodiscard]] Result<Args, Error> decode_args(std::string_view command, std::span<const ArgSpec> specs,
                                              const nlohmann::json& arguments);

}  // namespace pelmor::command
