#pragma once
// Strict readers of records and unit enumerations from an already parsed JSON value, with the
// reader's own error texts (see json_reader.h).
//
// A record reads from an object or from an array:
// - Object: members are examined in the object's key order (ascending bytes, as a parsed object
//   holds them); members of other keys are skipped unseen; the first value that fails ends the
//   read. Then the first required field that was missing, in declared order, fails with
//   "missing field `KEY`". A missing optional or defaulted field keeps the record's default.
// - Array: the fields in declared order. A missing element fails with "invalid length I,
//   expected struct NAME with N elements", except a defaulted field, which keeps its default.
//   Surplus elements fail after every field was read: "invalid length COUNT, expected fewer
//   elements in array", or, for a value buffered inside an internally tagged enum, "invalid
//   length COUNT, expected N elements in sequence".
// - Anything else: "invalid type: FOUND, expected struct NAME".
//
// Pure functions; safe from any thread.

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/json_reader.h"
#include "core/result.h"

namespace pelmor::json_reader {

// Where a value is read: straight from the argument, or buffered inside an internally tagged
// enum, which changes two texts and admits {} as a unit variant's value.
enum class Context { Direct, Buffered };

enum class Presence {
    Required,   // missing: "missing field `KEY`"; in an array every element must be there
    Optional,   // missing from an object: none; in an array it must be given (as null)
    Defaulted,  // missing from an object or at the end of an array: the record's default
};

template <typename Record>
struct Field {
    std::string_view name;
    Presence presence;
    Status<Error> (*read)(Record& record, const nlohmann::json& value, Context context);
};

template <typename Record>
[[nodiscard]] Result<Record> read_record(const nlohmann::json& value, std::string_view struct_name,
                                         std::span<const Field<Record>> fields, Context context = Context::Direct) {
    Record record{};
    if (value.is_object()) {
        std::vector<bool> seen(fields.size(), false);
        for (const auto& [key, member] : value.items()) {
            for (size_t i = 0; i < fields.size(); ++i) {
                if (fields[i].name != key)
                    continue;
                seen[i] = true;
                TRY(fields[i].read(record, member, context));
                break;
            }
        }
        for (size_t i = 0; i < fields.size(); ++i) {
            if (!seen[i] && fields[i].presence == Presence::Required)
                return fail(missing_field(fields[i].name));
        }
        return record;
    }
    if (value.is_array()) {
        for (size_t i = 0; i < fields.size(); ++i) {
            if (i >= value.size()) {
                if (fields[i].presence == Presence::Defaulted)
                    continue;
                return fail(invalid_length(i, "struct " + std::string(struct_name) + " with " +
                                                  std::to_string(fields.size()) + " elements"));
            }
            TRY(fields[i].read(record, value[i], context));
        }
        if (value.size() > fields.size()) {
            if (context == Context::Buffered)
                return fail(invalid_length(value.size(), std::to_string(fields.size()) + " elements in sequence"));
            return fail(invalid_length(value.size(), "fewer elements in array"));
        }
        return record;
    }
    return fail(invalid_type(value, "struct " + std::string(struct_name)));
}

// Field readers for the plain kinds of value, and `set`, which makes a Field's reader of a
// member pointer and a value reader:  {"mint", Presence::Required, set<&Token::mint, text>}.
namespace fields {

[[nodiscard]] inline Result<std::string> text(const nlohmann::json& value, Context) { return read_string(value); }
[[nodiscard]] inline Result<bool> boolean(const nlohmann::json& value, Context) { return read_bool(value); }
[[nodiscard]] inline Result<double> f64(const nlohmann::json& value, Context) { return read_f64(value); }

template <typename T>
[[nodiscard]] Result<T> unsigned_int(const nlohmann::json& value, Context) {
    return static_cast<T>(TRY(read_unsigned(value, 8 * sizeof(T))));
}

// None for null, else the value as `Reader` reads it.
template <auto Reader>
[[nodiscard]] auto optional(const nlohmann::json& value, Context context)
    -> Result<std::optional<typename decltype(Reader(value, context))::ValueType>> {
    using T = typename decltype(Reader(value, context))::ValueType;
    if (value.is_null())
        return std::optional<T>();
    return std::optional<T>(TRY(Reader(value, context)));
}

// A JSON array, each element as `Reader` reads it.
template <auto Reader>
[[nodiscard]] auto sequence(const nlohmann::json& value, Context context)
    -> Result<std::vector<typename decltype(Reader(value, context))::ValueType>> {
    using T = typename decltype(Reader(value, context))::ValueType;
    if (!value.is_array())
        return fail(invalid_type(value, "a sequence"));
    std::vector<T> items;
    items.reserve(value.size());
    for (const nlohmann::json& element : value)
        items.push_back(TRY(Reader(element, context)));
    return items;
}

template <typename Record, typename T>
Record record_of(T Record::*);

template <auto Member, auto Reader>
Status<Error> set(decltype(record_of(Member))& record, const nlohmann::json& value, Context context) {
    record.*Member = TRY(Reader(value, context));
    return {};
}

}  // namespace fields

// A unit enumeration given as its variant name, or as an object with that name as its only key
// and null as its value ({} too when buffered). Answers the variant's index in `names`.
// `expected` is the unknown-variant error's list ("one of `a`, `b`, `c`" or "`a` or `b`").
[[nodiscard]] Result<size_t> read_unit_variant(const nlohmann::json& value, std::span<const std::string_view> names,
                                               std::string_view expected, Context context = Context::Direct);

// The unknown-variant list of `names` as the reader words it.
[[nodiscard]] std::string expected_variants(std::span<const std::string_view> names);

}  // namespace pelmor::json_reader
