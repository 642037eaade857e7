#pragma once
// Strict records read from JSON that comes from outside the program, described by a table of
// their members, and written back in declared order.
//
// Reading a record: from an object, members in any order, a name the table does not know (case
// counts) skipped whatever its value, null meaning absent; or from an array of the member values
// in declared order. Values must have exactly the declared JSON type (no number as a string, no
// fraction or exponent for an integer, ranges checked). Parse the text with
// json_reader::parse_strict first: it refuses duplicate names, deep nesting and trailing data.
//
// Writing (the value `read` returns): an object with every declared member in declared order,
// absent ones as null, nested records likewise. Pure functions; safe from any thread.

#include <span>
#include <string_view>

#include <nlohmann/json.hpp>

#include "core/result.h"

namespace pelmor::json_record {

enum class FieldType {
    Text,        // a JSON string
    F64,         // any JSON number, kept as a floating-point value
    U16,         // an integer from 0 to 65535
    U64,         // an integer from 0 to 2^64 - 1
    I64,         // an integer from -2^63 to 2^63 - 1
    Bool,        // true or false
    Record,      // a nested record (`record` names its table)
    RecordList,  // an array of nested records; a null element fails
};

struct Schema;

struct Field {
    std::string_view name;
    FieldType type;
    const Schema* record = nullptr;  // for Record and RecordList
    bool required = false;           // absent or null fails the record
};

enum class ArrayForm {
    UpToAllFields,  // fewer values than members leave the rest absent
    AllFields,      // exactly one value per member
};

struct Schema {
    std::span<const Field> fields;
    ArrayForm array_form = ArrayForm::UpToAllFields;
};

// The record, or the reason it does not read (for tests; callers answer their own fixed text).
[[nodiscard]] Result<nlohmann::ordered_json> read(const nlohmann::json& value, const Schema& schema);

}  // namespace pelmor::json_record
