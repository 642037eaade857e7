#pragma once
// Strict readers of JSON values with the reader's error texts that the page sees inside the
// argument error: "invalid type: {found}, expected {expectation}", "invalid value: ...",
// "missing field `{key}`", and so on. {found} names the value: null, boolean `true`,
// integer `5`, floating point `1.5`, string "text", sequence, map.
//
// Pure functions; safe from any thread.

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/result.h"

namespace pelmor::json_reader {

// How a value is told in an error text.
[[nodiscard]] std::string describe_found(const nlohmann::json& value);
// A double in its shortest form that reads back the same, whole numbers keeping ".0".
[[nodiscard]] std::string format_float(double value);

[[nodiscard]] Error invalid_type(const nlohmann::json& found, std::string_view expectation);
[[nodiscard]] Error invalid_value(const nlohmann::json& found, std::string_view expectation);
[[nodiscard]] Error missing_field(std::string_view key);
[[nodiscard]] Error duplicate_field(std::string_view key);
[[nodiscard]] Error unknown_variant(std::string_view text, std::string_view expectation);
[[nodiscard]] Error invalid_length(size_t count, std::string_view expectation);

[[nodiscard]] Result<std::string> read_string(const nlohmann::json& value);
[[nodiscard]] Result<bool> read_bool(const nlohmann::json& value);
// Unsigned integers of the given width; refuse fractions, exponents, negatives, out of range.
[[nodiscard]] Result<uint64_t> read_unsigned(const nlohmann::json& value, unsigned bits);
[[nodiscard]] Result<int64_t> read_i64(const nlohmann::json& value);
// Any JSON number.
[[nodiscard]] Result<double> read_f64(const nlohmann::json& value);

// One member of a record read from command arguments: its JSON name, whether it may be missing
// (a JSON null is then the member reader's business), and how its value is read into the record.
template <typename Record>
struct RecordMember {
    std::string_view name;
    bool optional;
    std::function<Status<Error>(Record&, const nlohmann::json&)> read;
};

// Member readers for text fields: a string, or for an optional field also null (none).
template <typename Record>
[[nodiscard]] Status<Error> read_text_field(std::string Record::*field, Record& record, const nlohmann::json& value) {
    record.*field = TRY(read_string(value));
    return {};
}

template <typename Record>
[[nodiscard]] Status<Error> read_optional_text_field(std::optional<std::string> Record::*field, Record& record,
                                                     const nlohmann::json& value) {
    if (value.is_null())
        record.*field = std::nullopt;
    else
        record.*field = TRY(read_string(value));
    return {};
}

// Reads a record from an object (members in the object's key order, unknown keys skipped, then
// the first missing required member in declared order) or from an array holding exactly the
// record's members in declared order. The texts name the record as "struct NAME", "struct NAME
// with N elements" (an array too short) and "fewer elements in array" (one too long).
template <typename Record>
[[nodiscard]] Result<Record> read_record(const nlohmann::json& value, std::string_view struct_name,
                                         std::span<const RecordMember<Record>> members) {
    Record record{};
    if (value.is_object()) {
        std::vector<bool> seen(members.size(), false);
        for (const auto& [key, member_value] : value.items()) {
            for (size_t i = 0; i < members.size(); ++i) {
                if (members[i].name != key)
                    continue;
                seen[i] = true;
                TRY(members[i].read(record, member_value));
            }
        }
        for (size_t i = 0; i < members.size(); ++i) {
            if (!seen[i] && !members[i].optional)
                return fail(missing_field(members[i].name));
        }
        return record;
    }
    if (value.is_array()) {
        for (size_t i = 0; i < members.size(); ++i) {
            if (i >= value.size())
                return fail(invalid_length(
                    i, "struct " + std::string(struct_name) + " with " + std::to_string(members.size()) + " elements"));
            TRY(members[i].read(record, value[i]));
        }
        if (value.size() > members.size())
            return fail(invalid_length(value.size(), "fewer elements in array"));
        return record;
    }
    return fail(invalid_type(value, "struct " + std::string(struct_name)));
}

// Parses a JSON text the way command arguments are read. nlohmann reads the integer "-0" as 0
// and loses its sign; it is read here as the floating-point -0.0, so that integer arguments
// refuse it like any other non-integer. Throws nlohmann::json::parse_error on bad JSON.
[[nodiscard]] nlohmann::json parse_arguments(std::string_view text);

}  // namespace pelmor::json_reader
