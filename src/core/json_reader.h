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

// The nesting bound of every JSON text from outside the program (invoke lines, the page's
// messages, RPC and aggregator answers, store files, update manifests): fewer than
// MAX_JSON_LEVELS levels of nested objects and arrays, the outermost value being level 1. The
// library's parser keeps its own stack, but copying, comparing and writing a value recurse once
// per level, and so do our walks over values: the bound keeps all of them far from the stack's end.
inline constexpr int MAX_JSON_LEVELS = 128;

// Refuses a text that opens MAX_JSON_LEVELS or more objects and arrays inside each other
// ("nested more than 127 levels deep"), in one pass over the bytes and without parsing. Strings
// are skipped, so brackets inside them do not count. Text that is not JSON may pass: the parser
// that follows refuses it, never deeper than this pass allowed.
[[nodiscard]] Status<Error> check_nesting(std::string_view text);

// About the memory that nlohmann::json takes for the value of a JSON text at the peak of its
// parsing (64-bit, glibc's allocator), counted in one pass over the bytes without parsing: every
// value in an array 48 bytes (its slot, and the array's storage doubling as it grows), a string,
// array or object its own allocation, an object member its tree node, a string longer than 15
// bytes its characters. Numbers and literals cost their slot alone, which is most of what a
// document of them takes. The parsed form of a short text can take 37 times its size (a document
// of empty objects), one of small numbers 24, while real answers stay below 7 (a page of token
// accounts), so a reader that bounds what an outside text may cost asks this before it parses.
// Text that is not JSON gets an estimate too; the parser that follows refuses it.
[[nodiscard]] size_t estimate_parsed_bytes(std::string_view text);

// The bound of a text from outside whose size says nothing about what it may hold: its parsed
// form may take PARSED_BYTES_PER_TEXT_BYTE times the text, plus a floor for short texts, whose
// containers weigh most.
inline constexpr size_t PARSED_BYTES_PER_TEXT_BYTE = 8;
inline constexpr size_t PARSED_BYTES_FLOOR = 1024 * 1024;
[[nodiscard]] inline size_t parsed_bytes_bound(size_t text_bytes) {
    return PARSED_BYTES_PER_TEXT_BYTE * text_bytes + PARSED_BYTES_FLOOR;
}

// Parses JSON from outside the program (a server's answer) strictly: exactly one value with only
// JSON white space around it, UTF-8 without a byte-order mark, no name twice in one object (at
// any depth), within the nesting bound and costing at most parsed_bytes_bound of its size.
// Numbers beyond the floating-point range fail. The error tells why, for tests; callers that
// answer a fixed text drop it.
[[nodiscard]] Result<nlohmann::json> parse_strict(std::string_view text);

// The text of a failure of nlohmann's parser without its "; last read: '...'" context: that quotes
// the input where the parser stopped (an unterminated string runs to the end of the line, so a
// key or a phrase of the input would be shown whole), whatever its length.
[[nodiscard]] std::string parse_error_text(const std::exception& error);

// Parses JSON from outside the program by the library's own rules (a repeated name keeps its
// later value, a leading byte-order mark is skipped), within the nesting bound. The error is the
// bound's text or the library's description of the syntax error (parse_error_text).
template <typename Json = nlohmann::json>
[[nodiscard]] Result<Json> parse_bounded(std::string_view text) {
    TRY(check_nesting(text));
    try {
        return Json::parse(text);
    } catch (const nlohmann::json::exception& error) {
        return fail_text(parse_error_text(error));
    }
}

// Parses a JSON text the way command arguments are read. nlohmann reads the integer "-0" as 0
// and loses its sign; it is read here as the floating-point -0.0, so that integer arguments
// refuse it like any other non-integer. Throws nlohmann::json::parse_error on bad JSON and on
// nesting beyond the bound.
[[nodiscard]] nlohmann::json parse_arguments(std::string_view text);

}  // namespace pelmor::json_reader
