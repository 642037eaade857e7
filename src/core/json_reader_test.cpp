#include "core/json_reader.h"

#include <gtest/gtest.h>

namespace pelmor::json_reader {
namespace {

std::string nested(int levels, char open, char close) {
    return std::string(static_cast<size_t>(levels), open) + std::string(static_cast<size_t>(levels), close);
}

TEST(ParseStrict, AcceptsOneValueWithJsonWhiteSpaceAround) {
    for (const std::string text : {"{}", " \t\r\n{\"a\":[1,{\"b\":null}]}\n ", "[]", "\"x\"", "12", "-0", "null"}) {
        SCOPED_TRACE(text);
        EXPECT_TRUE(parse_strict(text).ok());
    }
    // The same name in different objects is fine.
    EXPECT_TRUE(parse_strict(R"({"a":{"a":1},"b":{"a":2}})").ok());
}

TEST(ParseStrict, RefusesWhatALenientReaderTakes) {
    const std::pair<std::string, std::string> cases[] = {
        {"empty", ""},
        {"only blanks", "  "},
        {"trailing value", "{} {}"},
        {"trailing text", "{}x"},
        {"byte-order mark", "\xEF\xBB\xBF{}"},
        {"other white space", "\f{}"},
        {"duplicate at the top", R"({"a":1,"a":1})"},
        {"duplicate deep inside", R"({"x":[{"k":1,"k":2}]})"},
        {"invalid UTF-8 in a string", "{\"a\":\"\xFF\"}"},
        {"lone surrogate", R"(["\ud800"])"},
        {"control character", "[\"a\nb\"]"},
        {"number beyond double", "[1e400]"},
        {"comment", "{} // x"},
    };
    for (const auto& [name, text] : cases) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(parse_strict(text).ok());
    }
}

TEST(ParseStrict, ReadsFewerThan128LevelsOfNesting) {
    EXPECT_TRUE(parse_strict(nested(127, '[', ']')).ok());
    EXPECT_FALSE(parse_strict(nested(128, '[', ']')).ok());
    std::string objects;
    for (int i = 0; i < 127; ++i)
        objects += "{\"a\":";
    EXPECT_TRUE(parse_strict(objects + "1" + std::string(127, '}')).ok());
    EXPECT_FALSE(parse_strict("{\"a\":" + objects + "1" + std::string(128, '}')).ok());
    // Far deeper input ends early instead of exhausting anything.
    EXPECT_FALSE(parse_strict(nested(1'000'000, '[', ']')).ok());
}

}  // namespace
}  // namespace pelmor::json_reader
