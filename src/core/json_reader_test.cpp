/*
 * Checks that one table of fields both writes a record and reads it back, and that the JSON
 * readers hold their bounds on depth, memory and quoted text. The sample records go through
 * write_record, a dump, a fresh parse and fields::record, so the writer and the reader must agree
 * on names, order and number forms. The other tests build JSON texts, often by repetition, and
 * hand the same text to several readers to show where they agree (nesting) and where they differ
 * (repeated names, byte-order mark). Tests share only constants, so their order does not matter.
 */
#include "core/json_reader.h"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "core/json_record.h"

namespace pelmor::json_reader {

// A record of every kind of member a description reads and writes; `to_json` beside it, where
// the writer of a record holding it looks for it.
enum class Colour { Red, DeepBlue };
// Indexed by the enumerator's numeric value, so the names must stand in the enumerators' order:
// DeepBlue is 1 and finds "deep_blue". Swapping two names would still compile and silently swap
// their meaning in both directions.
inline constexpr WireNames<Colour, 2> COLOUR_NAMES{{"red", "deep_blue"}};

struct Inner {
    std::string name;
    std::optional<bool> flag;
    // Outer's defaulted comparison compares `inner` and `list` with this one, so the round-trip
    // check depends on it.
    friend bool operator==(const Inner&, const Inner&) = default;
};

// The test cases fill this struct by position, so the order of its members matters there; the
// order in the written text comes from OUTER alone.
struct Outer {
    std::string text;
    uint8_t small = 0;
    uint64_t large = 0;
    double ratio = 0;
    std::optional<double> maybe;
    Colour colour = Colour::Red;
    Inner inner;
    std::vector<Inner> list;
    std::optional<std::string> note;
    friend bool operator==(const Outer&, const Outer&) = default;
};

// Declared ahead of its body because OUTER instantiates the writer of a member of type Inner,
// while the body needs INNER, which is defined in between.
OrderedJson to_json(const Inner& inner);

namespace {

using enum Presence;
using namespace fields;

// The count must match the fields listed: a larger one would compile and append blank Required
// fields, and reading an object would then fail on a missing field without a name.
constexpr RecordDescription<Inner, 2> INNER{"Inner",
                                            {
                                                member<&Inner::name, text>("name", Required),
                                                member<&Inner::flag, optional<boolean>>("flag", Optional),
                                            }};

// The order here is the order of the written text, of the array form and of the member list.
// `list` is the one Defaulted field: it may be left out of an object and then stays empty, whereas
// `maybe` and `note` become none.
constexpr RecordDescription<Outer, 9> OUTER{
    "Outer",
    {
        member<&Outer::text, text>("text", Required),
        member<&Outer::small, unsigned_int<uint8_t>>("small", Required),
        member<&Outer::large, unsigned_int<uint64_t>>("large", Required),
        member<&Outer::ratio, f64>("ratio", Required),
        member<&Outer::maybe, optional<f64>>("maybe", Optional),
        named_member<&Outer::colour, COLOUR_NAMES>("colour", Required),
        member<&Outer::inner, record<INNER>>("inner", Required),
        member<&Outer::list, sequence<record<INNER>>>("list", Defaulted),
        member<&Outer::note, optional<text>>("note", Optional),
    }};

struct Written {
    std::string shown;
};
// A bare array rather than a RecordDescription, so it also takes the other branch of fields_of,
// the one for a table without a `fields` member.
constexpr Field<Written> WRITTEN_ONLY[] = {written<&Written::shown>("shown")};

}  // namespace

// Gives the value under "inner" and each element of "list" when an Outer is written.
OrderedJson to_json(const Inner& inner) { return write_record(inner, INNER); }

namespace {

// One description gives the reader and the writer: every kind of member written in declared
// order with its number form, and read back to the same record.
TEST(RecordDescription, WritesEveryKindInDeclaredOrderAndReadsItBack) {
    struct Case {
        const char* name;
        Outer record;
        std::string text;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The second case takes the integers to their upper ends: 18446744073709551615 would lose
    // digits if it passed through a double, and 255 must come out as a number, not as a character.
    // The ratio 0 of the first case must print as 0.0, which keeps it a float.
    const Case cases[] = {
        {"defaults", Outer{}, R"({"text":"","small":0,"large":0,"ratio":0.0,"maybe":null,"colour":"red",)"
                              R"("inner":{"name":"","flag":null},"list":[],"note":null})"},
        {"every member given",
         Outer{"é\"", 255, UINT64_MAX, 1.5, 1e-9, Colour::DeepBlue, {"a", true}, {{"b", false}, {"c", {}}}, "n"},
         R"({"text":"é\"","small":255,"large":18446744073709551615,"ratio":1.5,"maybe":1e-09,)"
         R"("colour":"deep_blue","inner":{"name":"a","flag":true},)"
         R"("list":[{"name":"b","flag":false},{"name":"c","flag":null}],"note":"n"})"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string written = write_record(c.record, OUTER).dump();
        EXPECT_EQ(written, c.text);
        // The parsed object holds its keys in ascending order, so the members are read in another
        // order than they were written.
        auto back = fields::record<OUTER>(nlohmann::json::parse(written), Context::Direct);
        ASSERT_TRUE(back) << back.error().display();
        EXPECT_EQ(back.value(), c.record);
    }

    // A float without a JSON number is written as null: optional, it comes back absent; required,
    // it no longer reads.
    Outer odd;
    odd.maybe = nan;
    // An infinity goes to the required member and a NaN to the optional one, so both non-finite
    // kinds pass through the writer.
    odd.ratio = std::numeric_limits<double>::infinity();
    const nlohmann::json written = nlohmann::json::parse(write_record(odd, OUTER).dump());
    EXPECT_TRUE(written["maybe"].is_null());
    EXPECT_TRUE(written["ratio"].is_null());
    // Members are read by ascending key: "maybe" comes before "ratio" and takes its null as none,
    // so the null of "ratio" is the first value to fail and gives the error.
    auto back = fields::record<OUTER>(written, Context::Direct);
    ASSERT_FALSE(back);
    EXPECT_EQ(back.error().display(), "invalid type: null, expected f64");

    // The wire names are the reader's too, with its list of the expected ones.
    nlohmann::json other = nlohmann::json::parse(write_record(Outer{}, OUTER).dump());
    // "colour" is the first key in ascending order, so no other member is read before the failure.
    other["colour"] = "blue";
    back = fields::record<OUTER>(other, Context::Direct);
    ASSERT_FALSE(back);
    EXPECT_EQ(back.error().display(), "unknown variant `blue`, expected `red` or `deep_blue`");
}

// What the command table shows of a record argument: each member the description reads, in
// declared order, whether it must be given, and the members of a record it holds, alone, in a
// list or optional; a field that is only written is no member.
TEST(RecordDescription, GivesTheMembersItReadsWithThoseOfNestedRecords) {
    // A lambda cannot name itself, so it receives itself as `self` to descend into nested records;
    // the declared return type lets that call compile. Required shows as "!", while Optional and
    // Defaulted both show as "?", so `list` and `maybe` look alike here.
    const auto shape = [](std::span<const MemberShape> members, auto& self) -> std::string {
        std::string text;
        for (const MemberShape& member : members) {
            text += std::string(member.name) + (member.presence == Required ? "!" : "?");
            if (!member.members().empty())
                text += "{" + self(member.members(), self) + "}";
            text += " ";
        }
        return text;
    };
    EXPECT_EQ(shape(members_of<OUTER>, shape),
              "text! small! large! ratio! maybe? colour! inner!{name! flag? } list?{name! flag? } note? ");
    // Its field has no reader, so the count of read fields is 0 and the span is empty.
    EXPECT_TRUE(members_of<WRITTEN_ONLY>.empty());
}

// The innermost pair is empty, so the depth is exactly `levels`: 2 gives [[]]. `levels` must not
// be negative, as the cast would make it an enormous length.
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
    // Held as std::string with explicit lengths where a NUL byte occurs: built from the bare
    // literal, "{}\0x" would end at the NUL and become the valid text {}. Only the refusal is
    // checked, not which rule caused it.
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
        {"trailing text after a NUL byte", std::string("{}\0x", 4)},
        {"NUL byte inside a string", std::string("[\"a\0\"]", 6)},
    };
    for (const auto& [name, text] : cases) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(parse_strict(text).ok());
    }
}

TEST(ParseStrict, ReadsFewerThan128LevelsOfNesting) {
    EXPECT_TRUE(parse_strict(nested(127, '[', ']')).ok());
    EXPECT_FALSE(parse_strict(nested(128, '[', ']')).ok());
    // Holds just the 127 openings, so the closing braces are added at each use. The innermost 1 is
    // no container and adds no level: 127 braces around it pass, and one more object outside them
    // fails.
    std::string objects;
    for (int i = 0; i < 127; ++i)
        objects += "{\"a\":";
    EXPECT_TRUE(parse_strict(objects + "1" + std::string(127, '}')).ok());
    EXPECT_FALSE(parse_strict("{\"a\":" + objects + "1" + std::string(128, '}')).ok());
    // Far deeper input ends early instead of exhausting anything.
    EXPECT_FALSE(parse_strict(nested(1'000'000, '[', ']')).ok());
}

// One bound for every reader of outside JSON: 127 levels pass, 128 do not, and brackets inside
// strings (escaped quotes included) do not count.
TEST(JsonNesting, EveryReaderRefuses128Levels) {
    struct Case {
        std::string name;
        std::string text;
        bool within;
    };
    std::string objects_127;
    for (int i = 0; i < 127; ++i)
        objects_127 += "{\"a\":";
    objects_127 += "1" + std::string(127, '}');
    // Objects and arrays share one count: the case named "128 objects" is 127 objects inside one
    // array. The unclosed case is not valid JSON at all, yet it must fail with the nesting text,
    // which shows that the depth is checked before the parser sees a syntax error.
    const Case cases[] = {
        {"127 arrays", nested(127, '[', ']'), true},
        {"128 arrays", nested(128, '[', ']'), false},
        {"127 objects", objects_127, true},
        {"128 objects", "[" + objects_127 + "]", false},
        {"brackets inside a string", "[\"" + std::string(500, '[') + "\"]", true},
        {"escaped quote keeps the string open", "[\"\\\"" + std::string(500, '{') + "\"]", true},
        {"38,000 levels", nested(38'000, '[', ']'), false},
        {"unclosed 10,000,000 levels", std::string(10'000'000, '['), false},
    };
    for (const auto& [name, text, within] : cases) {
        SCOPED_TRACE(name);
        EXPECT_EQ(check_nesting(text).ok(), within);
        EXPECT_EQ(parse_bounded(text).ok(), within);
        // The ordered type is a separate instantiation of the template and must keep the same
        // bound.
        EXPECT_EQ(parse_bounded<nlohmann::ordered_json>(text).ok(), within);
        EXPECT_EQ(parse_strict(text).ok(), within);
        if (within) {
            EXPECT_NO_THROW((void)parse_arguments(text));
        } else {
            EXPECT_EQ(check_nesting(text).error().message, "nested more than 127 levels deep");
            EXPECT_EQ(parse_bounded(text).error().message, "nested more than 127 levels deep");
            // Caught by hand because the text and the byte position are both checked; an exception
            // of another type would escape and fail the test.
            try {
                (void)parse_arguments(text);
                ADD_FAILURE() << "parse_arguments took it";
            } catch (const nlohmann::json::parse_error& error) {
                // Searched for rather than compared whole, since the library puts its own prefix
                // before the message.
                EXPECT_NE(std::string(error.what()).find("nested more than 127 levels deep"), std::string::npos);
                // The position is 128 only when each level opens with a single byte. In the object
                // case the opening of level 128 is byte 632: the outer bracket, 126 openings of 5
                // bytes each, then the brace itself.
                if (text.starts_with(std::string(128, '['))) {
                    EXPECT_EQ(error.byte, 128u);  // the bracket that opens level 128
                }
            }
        }
    }
}

TEST(JsonNesting, ParseBoundedKeepsTheLibrarysLenientRules) {
    auto value = parse_bounded(R"({"a":1,"a":2})");
    ASSERT_TRUE(value.ok());
    // The later of the two values wins; parse_strict refuses a repeated name.
    EXPECT_EQ((*value)["a"], 2);
    EXPECT_TRUE(parse_bounded("\xEF\xBB\xBF{}").ok());
    EXPECT_FALSE(parse_bounded("{} x").ok());
    EXPECT_FALSE(parse_bounded("").ok());
    // Its syntax errors never quote the input either.
    const auto unterminated = parse_bounded(R"({"a": "legal winner thank year)");
    ASSERT_FALSE(unterminated.ok());
    EXPECT_EQ(unterminated.error().message.find("legal"), std::string::npos) << unterminated.error().message;
}

TEST(ReaderTexts, QuotedValuesLongerThanAPublicKeyAreShownByTheirLength) {
    const std::string key44(44, 'k');
    const std::string long_text(88, '5');
    // A string of 44 characters is still quoted whole and one of 88 is given by its length; the
    // cases do not fix where between them the change happens. The same shortening must hold for a
    // value, a variant and a repeated key.
    const std::pair<Error, std::string> cases[] = {
        {invalid_type(nlohmann::json("abc"), "u8"), "invalid type: string \"abc\", expected u8"},
        {invalid_type(nlohmann::json(key44), "u8"), "invalid type: string \"" + key44 + "\", expected u8"},
        {invalid_value(nlohmann::json(long_text), "u8"), "invalid value: string (88 characters), expected u8"},
        {unknown_variant(long_text, "`a` or `b`"), "unknown variant (88 characters), expected `a` or `b`"},
        {unknown_variant("c", "`a` or `b`"), "unknown variant `c`, expected `a` or `b`"},
        {duplicate_field(long_text), "duplicate field (88 characters)"},
        {missing_field("seedPhrase"), "missing field `seedPhrase`"},
    };
    for (const auto& [error, text] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(error.message, text);
    }
    // Reaches the same shortening through a real parse, where the long key comes from the text
    // itself.
    EXPECT_EQ(parse_strict("{\"" + long_text + "\":1,\"" + long_text + "\":2}").error().message,
              "duplicate field (88 characters)");
}

TEST(ParseErrorText, NeverQuotesTheInput) {
    const std::string secret = "legal winner thank year wave sausage worth useful legal winner thank yellow";
    for (const std::string& line : {"{\"cmd\": \"" + secret, "{\"cmd\": \"" + secret + "\"", "[\"" + secret + "\",",
                                    "{\"a\": \"x\x01" + secret + "\"}", "tru" + secret}) {
        SCOPED_TRACE(line.size());
        try {
            (void)parse_arguments(line);
            ADD_FAILURE() << "parsed";
        } catch (const nlohmann::json::exception& error) {
            const std::string text = parse_error_text(error);
            // rfind from position 0 succeeds only if the text starts with the prefix.
            EXPECT_EQ(text.rfind("[json.exception.parse_error.101] parse error at line 1, column ", 0), 0u) << text;
            EXPECT_EQ(text.find("legal"), std::string::npos) << text;
            EXPECT_EQ(text.find("last read"), std::string::npos) << text;
        }
    }
    EXPECT_FALSE(parse_strict("{\"a\": \"" + secret).ok());
    EXPECT_EQ(parse_strict("{\"a\": \"" + secret).error().message.find("legal"), std::string::npos);
}

// The estimate is what nlohmann::json takes for the text: documents of many small containers cost
// more than PARSED_BYTES_PER_TEXT_BYTE times their size, real answers less.
TEST(EstimateParsedBytes, DenseDocumentsCostManyTimesTheirTextAndRealAnswersFew) {
    // Joins `count` copies of `item` with commas between `open` and `close`: "[", "0", 3, "]"
    // gives [0,0,0].
    auto repeated = [](const std::string& open, const std::string& item, size_t count, const std::string& close) {
        std::string text = open;
        for (size_t i = 0; i < count; ++i)
            text += (i == 0 ? "" : ",") + item;
        return text + close;
    };
    const std::string token_account =
        R"({"account":{"data":{"parsed":{"info":{"isNative":false,"mint":"EPjFWdd5AufqSSqeM2qN1xzybapC8G4wEGGkZwyTDt1v",)"
        R"("owner":"9WzDXwBbmkg8ZTbNMqUxvQRAyrZzDsGYdLVL9zYtAWWM","state":"initialized","tokenAmount":{"amount":"1000",)"
        R"("decimals":6,"uiAmount":0.001,"uiAmountString":"0.001"}},"type":"account"},"program":"spl-token","space":165},)"
        R"("executable":false,"lamports":2039280,"owner":"TokenkegQfeZyiNwAJbNbGKPFXCWuBvf9Ss623VQ5DA",)"
        R"("rentEpoch":18446744073709551615,"space":165},"pubkey":"7UX2i7SucgLMQcfZ75s3VXmZZY4YRUyJN9X1RgfMoDUi"})";
    struct Case {
        const char* name;
        std::string text;
        // Whether the estimate exceeds 8 times the text. The floor for short texts is left out, so
        // this is not the same as being refused by parse_strict.
        bool denser_than_bound;
    };
    const Case cases[] = {
        {"empty arrays", repeated("[", "[]", 100'000, "]"), true},
        {"empty objects", repeated("[", "{}", 100'000, "]"), true},
        {"empty strings", repeated("[", "\"\"", 100'000, "]"), true},
        {"one-member objects", repeated("[", R"({"a":1})", 100'000, "]"), true},
        // An array's storage doubles as it grows: at that moment it holds three slots a value.
        {"zeros", repeated("[", "0", 100'000, "]"), true},
        {"literals", repeated("[", "true", 100'000, "]"), true},
        {"a page of token accounts", repeated(R"({"jsonrpc":"2.0","result":{"context":{"slot":1},"value":[)", token_account, 1'000, "]},\"id\":1}"), false},
        {"base64 account data", repeated("[", "[\"" + std::string(87'384, 'A') + "\",\"base64\"]", 20, "]"), false},
        {"one long message", R"({"error":{"code":-32000,"message":")" + std::string(1'000'000, 'm') + "\"}}", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The literals come closest to the limit: 100,000 of them make 500,001 bytes of text, so 8
        // times that is 4,000,008, while their slots alone take 4,800,000.
        EXPECT_EQ(estimate_parsed_bytes(c.text) > PARSED_BYTES_PER_TEXT_BYTE * c.text.size(), c.denser_than_bound);
    }
    // Each inner array costs its slot of 48 and its own 32, which gives 208 in total. The exact
    // sums here and below must be worked out again if the estimate's costs change.
    EXPECT_EQ(estimate_parsed_bytes("[[],[]]"), 16u + 32u + 2 * (48u + 32u));
    EXPECT_EQ(estimate_parsed_bytes(R"({"a":"b","c":[1]})"), 16u + 64u + 96u + 48u + 96u + 32u + 48u);

    // A strict reading refuses what would cost more than the bound before it parses.
    const std::string dense = repeated("[", "[]", 400'000, "]");
    EXPECT_EQ(parse_strict(dense).error().message, "more than 8 times its size once parsed");
    EXPECT_TRUE(parse_strict(repeated("[", "[]", 1'000, "]")).ok());  // short texts have their floor
}

}  // namespace
}  // namespace pelmor::json_reader
