#pragma once
// Strict readers of JSON values with the reader's error texts that the page sees inside the
// argument error: "invalid type: {found}, expected {expectation}", "invalid value: ...",
// "missing field `{key}`", and so on. {found} names the value: null, boolean `true`,
// integer `5`, floating point `1.5`, string "text", sequence, map.
//
// Pure functions; safe from any thread.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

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

// Parses JSON from outside the program (a server's answer) strictly: exactly one value with only
// JSON white space around it, UTF-8 without a byte-order mark, no name twice in one object (at
// any depth), and fewer than MAX_JSON_LEVELS levels of nested objects and arrays (the outermost
// value is level 1). Numbers beyond the floating-point range fail. The error tells why, for
// tests; callers that answer a fixed text drop it.
inline constexpr int MAX_JSON_LEVELS = 128;
[[nodiscard]] Result<nlohmann::json> parse_strict(std::string_view text);

// The text of a failure of nlohmann's parser without its "; last read: '...'" context: that quotes
// the input where the parser stopped (an unterminated string runs to the end of the line, so a
// key or a phrase of the input would be shown whole), whatever its length.
[[nodiscard]] std::string parse_error_text(const std::exception& error);

// Parses a JSON text the way command arguments are read. nlohmann reads the integer "-0" as 0
// and loses its sign; it is read here as the floating-point -0.0, so that integer arguments
// refuse it like any other non-integer. Throws nlohmann::json::parse_error on bad JSON.
[[nodiscard]] nlohmann::json parse_arguments(std::string_view text);

}  // namespace pelmor::json_reader
