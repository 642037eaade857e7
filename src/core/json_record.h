#pragma once
// Records described once: a table of fields, each with its name, its presence, its reader and
// (for records that are also written) its writer. The strict reader of a record and of a unit
// enumeration from an already parsed JSON value, with the reader's own error texts (see
// json_reader.h), and the writer of a record from the same table.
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
// Writing gives every field of the table in declared order: a none value as null, a float that
// is not finite as null, an enumeration by its wire name, a nested record by the `to_json` of its
// own namespace.
//
// Pure functions; safe from any thread.

#include <array>
#include <cmath>
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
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

using OrderedJson = nlohmann::ordered_json;

// One member a record reads, as the command table shows it to the page: its name, whether it must
// be given, and, for a member that holds a record (or a list of records, or none), that record's
// members.
struct MemberShape {
    std::string_view name;
    Presence presence;
    const MemberShape* nested = nullptr;
    size_t nested_count = 0;

    [[nodiscard]] constexpr std::span<const MemberShape> members() const { return {nested, nested_count}; }
};

template <typename Record>
struct Field {
    std::string_view name;
    Presence presence;
    // None for a field that is only written.
    Status<Error> (*read)(Record& record, const nlohmann::json& value, Context context) = nullptr;
    // None for a field that is only read.
    OrderedJson (*write)(const Record& record) = nullptr;
    // The members of the record this field holds; none for a plain value. `member` and
    // `read_only` fill them in from the field's reader.
    std::span<const MemberShape> nested = {};
};

// A record's name (as the reader's errors give it) and its fields, for records read as members
// of other records.
template <typename Record, size_t N>
struct RecordDescription {
    using RecordType = Record;
    std::string_view name;
    std::array<Field<Record>, N> fields;
};

// The wire names of a unit enumeration, in the order of its enumerators: one table for the
// reader and the writer.
template <typename Enum, size_t N>
struct WireNames {
    using EnumType = Enum;
    std::array<std::string_view, N> names;
    [[nodiscard]] constexpr std::string_view operator[](Enum value) const { return names[static_cast<size_t>(value)]; }
};

// A unit enumeration given as its variant name, or as an object with that name as its only key
// and null as its value ({} too when buffered). Answers the variant's index in `names`.
// `expected` is the unknown-variant error's list ("one of `a`, `b`, `c`" or "`a` or `b`").
[[nodiscard]] Result<size_t> read_unit_variant(const nlohmann::json& value, std::span<const std::string_view> names,
                                               std::string_view expected, Context context = Context::Direct);

// The unknown-variant list of `names` as the reader words it.
[[nodiscard]] std::string expected_variants(std::span<const std::string_view> names);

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

// Every field that has a writer, in declared order, as one object.
template <typename Record>
[[nodiscard]] OrderedJson write_record(const Record& record, std::span<const Field<Record>> fields) {
    OrderedJson out = OrderedJson::object();
    for (const Field<Record>& field : fields) {
        if (field.write != nullptr)
            out[std::string(field.name)] = field.write(record);
    }
    return out;
}

template <typename Record, size_t N>
[[nodiscard]] OrderedJson write_record(const Record& record, const RecordDescription<Record, N>& description) {
    return write_record(record, std::span<const Field<Record>>(description.fields));
}

// A record's reader as a check that a value reads, for the command table's record arguments:
// json_reader::check_reads<pool::read_plan>.
template <auto Reader>
[[nodiscard]] Status<Error> check_reads(const nlohmann::json& value) {
    TRY(Reader(value));
    return {};
}

// The members a record reads, in declared order, from its description or its table of fields
// (fields that are only written are left out): json_reader::members_of<PLAN>.
template <const auto& Description>
[[nodiscard]] constexpr const auto& fields_of() {
    if constexpr (requires { Description.fields; })
        return Description.fields;
    else
        return Description;
}

template <const auto& Description>
[[nodiscard]] constexpr size_t read_field_count() {
    size_t count = 0;
    for (const auto& field : fields_of<Description>())
        count += field.read != nullptr ? 1 : 0;
    return count;
}

template <const auto& Description>
[[nodiscard]] constexpr std::array<MemberShape, read_field_count<Description>()> member_shapes() {
    std::array<MemberShape, read_field_count<Description>()> shapes{};
    size_t next = 0;
    for (const auto& field : fields_of<Description>()) {
        if (field.read != nullptr)
            shapes[next++] = MemberShape{field.name, field.presence, field.nested.data(), field.nested.size()};
    }
    return shapes;
}

template <const auto& Description>
inline constexpr auto MEMBER_SHAPES = member_shapes<Description>();

template <const auto& Description>
inline constexpr std::span<const MemberShape> members_of = MEMBER_SHAPES<Description>;

// A record as a command takes it for an argument: the check that a value reads as the record,
// and the members it reads, which the command table shows the page. Each domain defines one per
// record argument beside the record's reader:
//   const RecordArgument TOKEN_TRANSFER_INPUT{check_reads<read_token_transfer_input>,
//                                             members_of<TOKEN_TRANSFER_FIELDS>};
struct RecordArgument {
    Status<Error> (*check)(const nlohmann::json& value);
    std::span<const MemberShape> members;
};

// Field readers for the plain kinds of value, and `set`, which makes a Field's reader of a
// member pointer and a value reader:  {"mint", Presence::Required, set<&Token::mint, text>}.
// `member` makes a whole field, reader and writer, of the same two:
// member<&Token::mint, text>("mint", Presence::Required).
namespace fields {

[[nodiscard]] inline Result<std::string> text(const nlohmann::json& value, Context) { return read_string(value); }
[[nodiscard]] inline Result<bool> boolean(const nlohmann::json& value, Context) { return read_bool(value); }
[[nodiscard]] inline Result<double> f64(const nlohmann::json& value, Context) { return read_f64(value); }

template <typename T>
[[nodiscard]] Result<T> unsigned_int(const nlohmann::json& value, Context) {
    return static_cast<T>(TRY(read_unsigned(value, 8 * sizeof(T))));
}

// The three readers that wrap others are objects rather than functions, so that a field can tell
// from its reader's type which record it holds (`nested_members`).

// None for null, else the value as `Reader` reads it.
template <auto Reader>
struct OptionalReader {
    [[nodiscard]] auto operator()(const nlohmann::json& value, Context context) const
        -> Result<std::optional<typename decltype(Reader(value, context))::ValueType>> {
        using T = typename decltype(Reader(value, context))::ValueType;
        if (value.is_null())
            return std::optional<T>();
        return std::optional<T>(TRY(Reader(value, context)));
    }
};
template <auto Reader>
inline constexpr OptionalReader<Reader> optional{};

// A JSON array, each element as `Reader` reads it.
template <auto Reader>
struct SequenceReader {
    [[nodiscard]] auto operator()(const nlohmann::json& value, Context context) const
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
};
template <auto Reader>
inline constexpr SequenceReader<Reader> sequence{};

// A record as its description reads it (a member of another record).
template <const auto& Description>
struct RecordReader {
    using RecordType = typename std::remove_cvref_t<decltype(Description)>::RecordType;
    [[nodiscard]] Result<RecordType> operator()(const nlohmann::json& value, Context context) const {
        return read_record<RecordType>(value, Description.name, Description.fields, context);
    }
};
template <const auto& Description>
inline constexpr RecordReader<Description> record{};

// The members of the record a reader reads, through `optional` and `sequence`; none for a reader
// of a plain value.
template <typename Reader>
inline constexpr std::span<const MemberShape> nested_members = {};
template <auto Inner>
inline constexpr std::span<const MemberShape> nested_members<OptionalReader<Inner>> =
    nested_members<std::remove_cvref_t<decltype(Inner)>>;
template <auto Inner>
inline constexpr std::span<const MemberShape> nested_members<SequenceReader<Inner>> =
    nested_members<std::remove_cvref_t<decltype(Inner)>>;
template <const auto& Description>
inline constexpr std::span<const MemberShape> nested_members<RecordReader<Description>> = members_of<Description>;

template <typename Record, typename T>
Record record_of(T Record::*);

template <auto Member, auto Reader>
Status<Error> set(decltype(record_of(Member))& record, const nlohmann::json& value, Context context) {
    record.*Member = TRY(Reader(value, context));
    return {};
}

template <typename T>
inline constexpr bool is_optional = false;
template <typename T>
inline constexpr bool is_optional<std::optional<T>> = true;
template <typename T>
inline constexpr bool is_vector = false;
template <typename T>
inline constexpr bool is_vector<std::vector<T>> = true;

// A value as written: text, boolean and integers as they are, a float that is not finite as null
// (JSON has no number for it), none as null, a list element by element, and any other type (a
// nested record) by the `to_json` of its own namespace.
template <typename T>
[[nodiscard]] OrderedJson write_value(const T& value) {
    if constexpr (std::is_same_v<T, std::string> || std::is_same_v<T, bool> || std::is_integral_v<T>) {
        return value;
    } else if constexpr (std::is_floating_point_v<T>) {
        return std::isfinite(value) ? OrderedJson(value) : OrderedJson(nullptr);
    } else if constexpr (is_optional<T>) {
        return value ? write_value(*value) : OrderedJson(nullptr);
    } else if constexpr (is_vector<T>) {
        OrderedJson list = OrderedJson::array();
        for (const auto& element : value)
            list.push_back(write_value(element));
        return list;
    } else {
        return to_json(value);
    }
}

template <auto Member>
OrderedJson get(const decltype(record_of(Member))& record) {
    return write_value(record.*Member);
}

template <auto Member, auto Reader>
[[nodiscard]] constexpr Field<decltype(record_of(Member))> member(std::string_view name, Presence presence) {
    return {name, presence, set<Member, Reader>, get<Member>, nested_members<std::remove_cvref_t<decltype(Reader)>>};
}

// A field that is read and never written (an argument's member).
template <auto Member, auto Reader>
[[nodiscard]] constexpr Field<decltype(record_of(Member))> read_only(std::string_view name, Presence presence) {
    return {name, presence, set<Member, Reader>, nullptr, nested_members<std::remove_cvref_t<decltype(Reader)>>};
}

// A field that is written and never read (an answer's member).
template <auto Member>
[[nodiscard]] constexpr Field<decltype(record_of(Member))> written(std::string_view name) {
    return {name, Presence::Optional, nullptr, get<Member>};
}

// A unit enumeration by its wire names (see read_unit_variant).
template <const auto& Names>
[[nodiscard]] auto variant(const nlohmann::json& value, Context context)
    -> Result<typename std::remove_cvref_t<decltype(Names)>::EnumType> {
    using Enum = typename std::remove_cvref_t<decltype(Names)>::EnumType;
    static const std::string expected = expected_variants(Names.names);
    return static_cast<Enum>(TRY(read_unit_variant(value, Names.names, expected, context)));
}

template <auto Member, const auto& Names>
OrderedJson get_name(const decltype(record_of(Member))& record) {
    return Names[record.*Member];
}

// A field holding a unit enumeration, read and written by its wire names.
template <auto Member, const auto& Names>
[[nodiscard]] constexpr Field<decltype(record_of(Member))> named_member(std::string_view name, Presence presence) {
    return {name, presence, set<Member, variant<Names>>, get_name<Member, Names>};
}

}  // namespace fields


}  // namespace pelmor::json_reader
