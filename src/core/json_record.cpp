#include "core/json_record.h"

#include "core/json_reader.h"

namespace pelmor::json_record {
namespace {

Result<nlohmann::ordered_json> read_value(const nlohmann::json& value, const Field& field) {
    using namespace json_reader;
    switch (field.type) {
    case FieldType::Text:
        return nlohmann::ordered_json(TRY(read_string(value)));
    case FieldType::F64:
        return nlohmann::ordered_json(TRY(read_f64(value)));
    case FieldType::U16:
        return nlohmann::ordered_json(TRY(read_unsigned(value, 16)));
    case FieldType::U64:
        return nlohmann::ordered_json(TRY(read_unsigned(value, 64)));
    case FieldType::I64:
        return nlohmann::ordered_json(TRY(read_i64(value)));
    case FieldType::Bool:
        return nlohmann::ordered_json(TRY(read_bool(value)));
    case FieldType::Record:
        return read(value, *field.record);
    case FieldType::RecordList: {
        if (!value.is_array())
            return fail(invalid_type(value, "a sequence"));
        nlohmann::ordered_json list = nlohmann::ordered_json::array();
        for (const auto& element : value) {
            if (element.is_null())
                return fail(invalid_type(element, "a record"));
            list.push_back(TRY(read(element, *field.record)));
        }
        return list;
    }
    }
    return fail_text("unknown field type");
}

// Null means absent; a required member must be present.
Status<Error> store(nlohmann::ordered_json& record, const Field& field, const nlohmann::json* value) {
    if (value == nullptr || value->is_null()) {
        if (field.required)
            return fail(json_reader::missing_field(field.name));
        return {};
    }
    auto read_field = read_value(*value, field);
    if (!read_field)
        return fail(Error(std::string(field.name) + ": " + read_field.error().message));
    record[std::string(field.name)] = std::move(read_field).value();
    return {};
}

}  // namespace

Result<nlohmann::ordered_json> read(const nlohmann::json& value, const Schema& schema) {
    nlohmann::ordered_json record = nlohmann::ordered_json::object();
    for (const Field& field : schema.fields)
        record[std::string(field.name)] = nullptr;
    if (value.is_object()) {
        for (const Field& field : schema.fields) {
            auto member = value.find(field.name);
            TRY(store(record, field, member == value.end() ? nullptr : &*member));
        }
        return record;
    }
    if (value.is_array()) {
        const size_t count = value.size();
        const size_t members = schema.fields.size();
        if (count > members || (schema.array_form == ArrayForm::AllFields && count != members))
            return fail(json_reader::invalid_length(count, "one value per member"));
        for (size_t i = 0; i < members; ++i)
            TRY(store(record, schema.fields[i], i < count ? &value[i] : nullptr));
        return record;
    }
    return fail(json_reader::invalid_type(value, "a record"));
}

}  // namespace pelmor::json_record
