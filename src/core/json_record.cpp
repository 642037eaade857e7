/*
 * Turns the wire name of a unit enumeration, given as a string or as the key of a one-member
 * object, into its index in the name table, and words the list of names that the unknown-variant
 * error shows.
 */
#include "core/json_record.h"

namespace pelmor::json_reader {
namespace {

// Compares exact bytes, case included; if a name stands twice, the first index wins.
Result<size_t> variant_index(std::string_view text, std::span<const std::string_view> names,
                             std::string_view expected) {
    for (size_t i = 0; i < names.size(); ++i) {
        if (names[i] == text)
            return i;
    }
    return fail(unknown_variant(text, expected));
}

}  // namespace

std::string expected_variants(std::span<const std::string_view> names) {
    auto quoted = [](std::string_view name) { return "`" + std::string(name) + "`"; };
    if (names.size() == 1)
        return quoted(names[0]);
    if (names.size() == 2)
        return quoted(names[0]) + " or " + quoted(names[1]);
    std::string text = "one of ";
    for (size_t i = 0; i < names.size(); ++i) {
        if (i > 0)
            text += ", ";
        text += quoted(names[i]);
    }
    return text;
}

Result<size_t> read_unit_variant(const nlohmann::json& value, std::span<const std::string_view> names,
                                 std::string_view expected, Context context) {
    if (value.is_string())
        return variant_index(value.get_ref<const std::string&>(), names, expected);
    if (!value.is_object())
        return fail(invalid_type(value, "string or map"));
    // An empty object fails here in both contexts: {} can stand for a unit only as the member's
    // value.
    if (value.size() != 1)
        return fail(invalid_value(value, "map with a single key"));
    // Exactly one member is left, so begin() is valid. The key is looked up before its value is
    // judged: {"blue":5} with no such name fails as an unknown variant, not as a bad unit.
    const auto member = value.begin();
    const size_t index = TRY(variant_index(member.key(), names, expected));
    const nlohmann::json& unit = member.value();
    const bool empty_object = unit.is_object() && unit.empty();
    if (!unit.is_null() && !(context == Context::Buffered && empty_object))
        return fail(invalid_type(unit, "unit"));
    return index;
}

}  // namespace pelmor::json_reader
