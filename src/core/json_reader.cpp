#include "core/json_reader.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <optional>
#include <unordered_set>
#include <vector>

#include "core/text.h"

namespace pelmor::json_reader {

std::string format_float(double value) {
    if (!std::isfinite(value))
        return std::isnan(value) ? "NaN" : (value < 0 ? "-inf" : "inf");
    // The shortest digits that read back the same, then laid out as JSON readers usually show
    // them: plain decimals for moderate exponents (a whole number keeps ".0"), else d.ddde±x.
    char buffer[64];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
    std::string scientific(buffer, ec == std::errc() ? end : buffer);
    std::string sign;
    if (!scientific.empty() && scientific[0] == '-') {
        sign = "-";
        scientific.erase(0, 1);
    }
    size_t e_pos = scientific.find('e');
    std::string digits = scientific.substr(0, e_pos);
    digits.erase(std::remove(digits.begin(), digits.end(), '.'), digits.end());
    int exponent = std::stoi(scientific.substr(e_pos + 1));
    int k = static_cast<int>(digits.size());
    int point = exponent + 1;  // position of the decimal point within the digits
    std::string out = sign;
    if (k <= point && point <= 21) {
        out += digits + std::string(point - k, '0') + ".0";
    } else if (0 < point && point <= 21) {
        out += digits.substr(0, point) + "." + digits.substr(point);
    } else if (-6 < point && point <= 0) {
        out += "0." + std::string(-point, '0') + digits;
    } else if (k == 1) {
        out += digits + "e" + std::to_string(point - 1);
    } else {
        out += digits.substr(0, 1) + "." + digits.substr(1) + "e" + std::to_string(point - 1);
    }
    return out;
}

std::string describe_found(const nlohmann::json& value) {
    using Type = nlohmann::json::value_t;
    switch (value.type()) {
    case Type::null:
        return "null";
    case Type::boolean:
        return value.get<bool>() ? "boolean `true`" : "boolean `false`";
    case Type::number_integer:
        return "integer `" + std::to_string(value.get<int64_t>()) + "`";
    case Type::number_unsigned:
        return "integer `" + std::to_string(value.get<uint64_t>()) + "`";
    case Type::number_float:
        return "floating point `" + format_float(value.get<double>()) + "`";
    case Type::string:
        return "string " + shown_value(value.get_ref<const std::string&>(), Quote::Double);
    case Type::array:
        return "sequence";
    case Type::object:
        return "map";
    case Type::binary:
    case Type::discarded:
        break;
    }
    return "unexpected value";
}

Error invalid_type(const nlohmann::json& found, std::string_view expectation) {
    return Error("invalid type: " + describe_found(found) + ", expected " + std::string(expectation));
}

Error invalid_value(const nlohmann::json& found, std::string_view expectation) {
    return Error("invalid value: " + describe_found(found) + ", expected " + std::string(expectation));
}

Error missing_field(std::string_view key) { return Error("missing field " + shown_value(key, Quote::Backtick)); }

Error duplicate_field(std::string_view key) { return Error("duplicate field " + shown_value(key, Quote::Backtick)); }

Error unknown_variant(std::string_view text, std::string_view expectation) {
    return Error("unknown variant " + shown_value(text, Quote::Backtick) + ", expected " + std::string(expectation));
}

Error invalid_length(size_t count, std::string_view expectation) {
    return Error("invalid length " + std::to_string(count) + ", expected " + std::string(expectation));
}

Result<std::string> read_string(const nlohmann::json& value) {
    if (!value.is_string())
        return fail(invalid_type(value, "a string"));
    return value.get<std::string>();
}

Result<bool> read_bool(const nlohmann::json& value) {
    if (!value.is_boolean())
        return fail(invalid_type(value, "a boolean"));
    return value.get<bool>();
}

Result<uint64_t> read_unsigned(const nlohmann::json& value, unsigned bits) {
    const std::string expectation = "u" + std::to_string(bits);
    const uint64_t max = bits >= 64 ? std::numeric_limits<uint64_t>::max() : (uint64_t{1} << bits) - 1;
    if (value.is_number_unsigned()) {
        uint64_t number = value.get<uint64_t>();
        if (number > max)
            return fail(invalid_value(value, expectation));
        return number;
    }
    if (value.is_number_integer()) {
        int64_t number = value.get<int64_t>();
        if (number < 0 || static_cast<uint64_t>(number) > max)
            return fail(invalid_value(value, expectation));
        return static_cast<uint64_t>(number);
    }
    return fail(invalid_type(value, expectation));
}

Result<int64_t> read_i64(const nlohmann::json& value) {
    if (value.is_number_unsigned()) {
        uint64_t number = value.get<uint64_t>();
        if (number > static_cast<uint64_t>(std::numeric_limits<int64_t>::max()))
            return fail(invalid_value(value, "i64"));
        return static_cast<int64_t>(number);
    }
    if (value.is_number_integer())
        return value.get<int64_t>();
    return fail(invalid_type(value, "i64"));
}

Result<double> read_f64(const nlohmann::json& value) {
    if (!value.is_number())
        return fail(invalid_type(value, "f64"));
    return value.get<double>();
}

namespace {

// The offset of the bracket that opens level MAX_JSON_LEVELS, or none when the text stays below.
std::optional<size_t> first_bracket_beyond_bound(std::string_view text) {
    int level = 0;
    bool in_string = false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (in_string) {
            if (c == '\\')
                ++i;
            else if (c == '"')
                in_string = false;
            continue;
        }
        switch (c) {
        case '"':
            in_string = true;
            break;
        case '[':
        case '{':
            if (++level >= MAX_JSON_LEVELS)
                return i;
            break;
        case ']':
        case '}':
            --level;
            break;
        default:
            break;
        }
    }
    return std::nullopt;
}

std::string nesting_error_text() {
    return "nested more than " + std::to_string(MAX_JSON_LEVELS - 1) + " levels deep";
}

// Rewrites every integer token "-0" outside strings to "-0.0".
std::string mark_negative_zero(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 8);
    bool in_string = false;
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        out.push_back(c);
        if (in_string) {
            if (c == '\\' && i + 1 < text.size())
                out.push_back(text[++i]);
            else if (c == '"')
                in_string = false;
            continue;
        }
        if (c == '"') {
            in_string = true;
            continue;
        }
        if (c == '-' && i + 1 < text.size() && text[i + 1] == '0') {
            char after = i + 2 < text.size() ? text[i + 2] : '\0';
            bool integer_zero = after != '.' && after != 'e' && after != 'E' && !(after >= '0' && after <= '9');
            if (integer_zero) {
                out += "0.0";
                ++i;
            }
        }
    }
    return out;
}

}  // namespace

Status<Error> check_nesting(std::string_view text) {
    if (first_bracket_beyond_bound(text))
        return fail_text(nesting_error_text());
    return {};
}

size_t estimate_parsed_bytes(std::string_view text) {
    // Measured sizes of glibc chunks holding nlohmann::json's parts on 64-bit Linux.
    constexpr size_t SLOT = 16;           // the outermost value
    // A value in an array: the array's vector doubles as it grows, and while it moves its values
    // the old storage and the new one, twice as large, are both held: three slots a value at that
    // peak. Counting one undercounted arrays of small values (numbers, literals, short strings)
    // by as much.
    constexpr size_t ARRAY_SLOT = 3 * SLOT;
    constexpr size_t STRING = 48;         // the std::string a string value points to
    constexpr size_t ARRAY = 32;          // the std::vector an array points to
    constexpr size_t OBJECT = 64;         // the std::map an object points to
    constexpr size_t MEMBER = 96;         // a map node: its key's std::string and its value
    constexpr size_t SHORT_STRING = 15;   // kept inside the std::string
    auto characters = [](size_t length) -> size_t {
        return length <= SHORT_STRING ? 0 : std::max<size_t>(32, (length + 1 + 8 + 15) / 16 * 16);
    };
    enum class Open : uint8_t { Array, Object };
    std::vector<Open> open;
    bool expecting_key = false;
    size_t total = 0;
    // A value costs its slot in an array; in an object the member's node holds it.
    auto slot = [&]() -> size_t {
        if (open.empty())
            return SLOT;
        return open.back() == Open::Object ? 0 : ARRAY_SLOT;
    };
    for (size_t i = 0; i < text.size(); ++i) {
        switch (text[i]) {
        case '"': {
            const size_t start = ++i;
            while (i < text.size() && text[i] != '"')
                i += text[i] == '\\' ? 2 : 1;
            const size_t length = std::min(i, text.size()) - start;
            if (!open.empty() && open.back() == Open::Object && expecting_key)
                total += MEMBER + characters(length);
            else
                total += slot() + STRING + characters(length);
            break;
        }
        case '[':
            total += slot() + ARRAY;
            open.push_back(Open::Array);
            break;
        case '{':
            total += slot() + OBJECT;
            open.push_back(Open::Object);
            expecting_key = true;
            break;
        case ']':
        case '}':
            if (!open.empty())
                open.pop_back();
            expecting_key = false;
            break;
        case ',':
            expecting_key = !open.empty() && open.back() == Open::Object;
            break;
        case ':':
            expecting_key = false;
            break;
        case ' ':
        case '\t':
        case '\n':
        case '\r':
            break;
        default:
            // A number, true, false or null: its slot, then the rest of its token.
            total += slot();
            while (i + 1 < text.size() && std::string_view(",]}: \t\n\r\"").find(text[i + 1]) == std::string_view::npos)
                ++i;
            break;
        }
    }
    return total;
}

Result<nlohmann::json> parse_strict(std::string_view text) {
    using Event = nlohmann::json::parse_event_t;
    // nlohmann skips a leading byte-order mark; JSON from the network must not carry one.
    if (text.starts_with("\xEF\xBB\xBF"))
        return fail_text("byte-order mark before the value");
    // nlohmann ends its input at the first NUL byte, so "{} NUL anything" would read as "{}". No
    // JSON text holds a raw NUL (inside strings it must be escaped).
    if (text.find('\0') != std::string_view::npos)
        return fail_text("NUL byte in the text");
    TRY(check_nesting(text));
    if (estimate_parsed_bytes(text) > parsed_bytes_bound(text.size()))
        return fail_text("more than " + std::to_string(PARSED_BYTES_PER_TEXT_BYTE) + " times its size once parsed");
    struct Refused {
        std::string reason;
    };
    // The names seen in each object still open; nlohmann itself keeps the last of two equal names.
    std::vector<std::unordered_set<std::string>> open_objects;
    auto check = [&](int /*depth*/, Event event, nlohmann::json& parsed) {
        switch (event) {
        case Event::object_start:
            open_objects.emplace_back();
            break;
        case Event::key:
            if (!open_objects.back().insert(parsed.get<std::string>()).second)
                throw Refused{duplicate_field(parsed.get_ref<const std::string&>()).message};
            break;
        case Event::object_end:
            open_objects.pop_back();
            break;
        case Event::array_start:
        case Event::array_end:
        case Event::value:
            break;
        }
        return true;
    };
    try {
        return nlohmann::json::parse(text, check);
    } catch (const Refused& refused) {
        return fail_text(refused.reason);
    } catch (const nlohmann::json::exception& error) {
        return fail_text(parse_error_text(error));
    }
}

std::string parse_error_text(const std::exception& error) {
    std::string text = error.what();
    // Everything after the marker may come from the input (the token, then what was expected):
    // a token can hold the marker's own words, so nothing behind the first marker is kept.
    if (size_t at = text.find("; last read: "); at != std::string::npos)
        text.erase(at);
    return text;
}

nlohmann::json parse_arguments(std::string_view text) {
    if (auto offset = first_bracket_beyond_bound(text))
        throw nlohmann::json::parse_error::create(101, *offset + 1, nesting_error_text(), nullptr);
    return nlohmann::json::parse(mark_negative_zero(text));
}

}  // namespace pelmor::json_reader
