/*
 * Turns the JSON arguments of a call into typed values by the command's declared list, and reads
 * them back by key. decode_args runs the shared loop with decode_value, which picks a reader by
 * declared type and returns either a value or the reason that the loop wraps into the full error
 * text. An absent or null optional is stored as an empty variant, so a later lookup can tell it
 * from an undeclared key, which throws. Once the values are no longer needed, wipe zeroes the
 * texts in place.
 */
#include "command/args.h"

#include "core/json_reader.h"
#include "core/text.h"
#include "platform/crypto/secret_bytes.h"

namespace pelmor::command {
namespace {

constexpr std::string_view SCHEME_SOLANA = "solana_ed25519";
constexpr std::string_view SCHEME_EVM = "evm_secp256k1";

// Accepts null, a plain string or a one-member object whose value is null. The match is exact and
// case-sensitive: "Solana_ed25519" is refused as an unknown variant.
Result<Args::Value> decode_key_scheme(const nlohmann::json& value) {
    if (value.is_null())
        return Args::Value{};
    std::string text;
    if (value.is_string()) {
        text = value.get<std::string>();
    } else if (value.is_object() && value.size() == 1 && value.begin().value().is_null()) {
        // The reader's object form of a unit variant: {"solana_ed25519": null}.
        text = value.begin().key();
    } else {
        return fail(json_reader::invalid_type(value, "enum WalletKeyScheme"));
    }
    if (text != SCHEME_SOLANA && text != SCHEME_EVM)
        return fail(json_reader::unknown_variant(text, "`solana_ed25519` or `evm_secp256k1`"));
    return Args::Value{std::move(text)};
}

// One argument from its member (nullptr when absent); the failure is the REASON.
Result<Args::Value> decode_value(std::string_view command, const ArgSpec& spec, const nlohmann::json* member) {
    using namespace json_reader;
    // Absence is settled before the switch. The cases below therefore see a real member, and only
    // the optional ones accept null.
    if (member == nullptr) {
        if (is_optional(spec.type))
            return Args::Value{};
        return fail_text(missing_key_reason(command, spec.key));
    }
    const nlohmann::json& value = *member;
    switch (spec.type) {
    case ArgType::Text:
        return Args::Value{TRY(read_string(value))};
    case ArgType::U64:
        // The number is the width in bits. Integers of every width are stored as uint64_t, and the
        // readers narrow them again.
        return Args::Value{TRY(read_unsigned(value, 64))};
    case ArgType::U8:
        return Args::Value{TRY(read_unsigned(value, 8))};
    case ArgType::F64:
        return Args::Value{TRY(read_f64(value))};
    case ArgType::OptionalText:
        if (value.is_null())
            return Args::Value{};
        return Args::Value{TRY(read_string(value))};
    case ArgType::OptionalU32:
        if (value.is_null())
            return Args::Value{};
        return Args::Value{TRY(read_unsigned(value, 32))};
    case ArgType::OptionalU16:
        if (value.is_null())
            return Args::Value{};
        return Args::Value{TRY(read_unsigned(value, 16))};
    case ArgType::AnyJson:
        // A null here is kept as a JSON null, not as the empty variant, so Args::json can still
        // return it.
        return Args::Value{value};
    case ArgType::OptionalKeyScheme:
        return decode_key_scheme(value);
    case ArgType::Record:
        // The check only accepts or refuses. The value is stored as JSON, and the body does its
        // own reading of it.
        TRY(spec.record->check(value));
        return Args::Value{value};
    }
    // Each enumerator returns above, so this is reached only by a value outside the enum.
    return fail_text("unknown argument type");
}

}  // namespace

void record_argument_needs_its_record() {
    throw std::logic_error("a record argument is declared with its record");
}

bool is_optional(ArgType type) {
    return type == ArgType::OptionalText || type == ArgType::OptionalU32 || type == ArgType::OptionalU16 ||
           type == ArgType::OptionalKeyScheme;
}

// With command "c", key "k" and reason "r" this gives: invalid args `k` for command `c`: r.
std::string argument_error(std::string_view command, std::string_view key, std::string_view reason) {
    std::string text = "invalid args `";
    text.append(key).append("` for command `").append(command).append("`: ").append(reason);
    return text;
}

std::string missing_key_reason(std::string_view command, std::string_view key) {
    std::string reason = "command ";
    reason.append(command).append(" missing required key ").append(key);
    return reason;
}

std::string command_not_found(std::string_view name) { return "command " + shown_value(name) + " not found"; }

// The pointer refers into the caller's object and is valid only while that object lives unchanged.
const nlohmann::json* argument_member(const nlohmann::json& arguments, std::string_view key) {
    if (!arguments.is_object())
        return nullptr;
    auto it = arguments.find(key);
    return it == arguments.end() ? nullptr : &*it;
}

// The loop passes the reader just the spec and the member, so the lambda carries the command name
// that the missing-key reason needs. The returned Args keeps the keys as views, so the text behind
// the specs' keys must outlive it.
Result<Args, Error> decode_args(std::string_view command, std::span<const ArgSpec> specs,
                                const nlohmann::json& arguments) {
    return decode_in_order(command, specs, arguments, [command](const ArgSpec& spec, const nlohmann::json* member) {
        return decode_value(command, spec, member);
    });
}

void wipe_json_strings(nlohmann::json& value) {
    // A stack of its own instead of recursion: the value may come from outside at any depth.
    std::vector<nlohmann::json*> pending{&value};
    while (!pending.empty()) {
        nlohmann::json* current = pending.back();
        pending.pop_back();
        if (current->is_string()) {
            // A reference to the stored string, not a copy, so the zeros land in the value itself.
            // Its length stays the same.
            auto& text = current->get_ref<std::string&>();
            crypto::secure_wipe(text.data(), text.size());
        } else if (current->is_structured()) {
            // For an object this visits the member values. The pushed pointers stay valid because
            // no container is resized during the walk.
            for (auto& element : *current)
                pending.push_back(&element);
        }
    }
}

// Strings and JSON values are the alternatives that can hold text; numbers and flags are left as
// they are.
void Args::wipe() {
    for (auto& [key, value] : m_values) {
        if (auto* text = std::get_if<std::string>(&value))
            crypto::secure_wipe(text->data(), text->size());
        else if (auto* json = std::get_if<nlohmann::json>(&value))
            wipe_json_strings(*json);
    }
}

// A linear search in the order the values were added; if a key was added twice, the first one is
// returned.
const Args::Value& Args::find(std::string_view key) const {
    for (const auto& [name, value] : m_values) {
        if (name == key)
            return value;
    }
    // Never none: an undeclared key read as absent once stored a user's note as null.
    throw std::logic_error("argument " + std::string(key) + " is not declared for this call");
}

// std::get throws std::bad_variant_access when the value is of another kind.
const std::string& Args::text(std::string_view key) const { return std::get<std::string>(find(key)); }

// The empty variant stored for an absent or null argument becomes none here, while an undeclared
// key still throws in find.
std::optional<std::string> Args::optional_text(std::string_view key) const {
    const Value& value = find(key);
    if (const auto* text = std::get_if<std::string>(&value))
        return *text;
    return std::nullopt;
}

uint64_t Args::u64(std::string_view key) const { return std::get<uint64_t>(find(key)); }

// The cast loses nothing for a U8 argument, since decoding has already refused anything above 255.
uint8_t Args::u8(std::string_view key) const { return static_cast<uint8_t>(std::get<uint64_t>(find(key))); }

double Args::f64(std::string_view key) const { return std::get<double>(find(key)); }

std::optional<uint32_t> Args::optional_u32(std::string_view key) const {
    const Value& value = find(key);
    if (const auto* number = std::get_if<uint64_t>(&value))
        return static_cast<uint32_t>(*number);
    return std::nullopt;
}

std::optional<uint16_t> Args::optional_u16(std::string_view key) const {
    const Value& value = find(key);
    if (const auto* number = std::get_if<uint64_t>(&value))
        return static_cast<uint16_t>(*number);
    return std::nullopt;
}

// No ArgType declares an optional 64-bit integer; this serves any unsigned value that was added,
// without narrowing it.
std::optional<uint64_t> Args::optional_u64(std::string_view key) const {
    const Value& value = find(key);
    if (const auto* number = std::get_if<uint64_t>(&value))
        return *number;
    return std::nullopt;
}

// decode_value never stores a bool, so this succeeds only for a value added by another decoder.
bool Args::flag(std::string_view key) const { return std::get<bool>(find(key)); }

const nlohmann::json& Args::json(std::string_view key) const { return std::get<nlohmann::json>(find(key)); }

std::optional<std::string> Args::key_scheme(std::string_view key) const { return optional_text(key); }

}  // namespace pelmor::command
