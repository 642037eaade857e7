/*
 * Pins down the argument decoder and its exact error texts, then the reading of decoded values,
 * the wiping of JSON strings and the display of floats. Most cases parse a small JSON text with
 * the program's own parser and decode it by a declared list, so the parser's number handling is
 * tested along with the decoder. Other cases go through a command table entry or open the
 * protected readers in a derived type. The messages are compared whole, so a change of wording in
 * the readers fails here.
 */
#include "command/args.h"

#include <gtest/gtest.h>

#include "command/command.h"
#include "core/json_reader.h"

namespace pelmor::command {
namespace {

using enum ArgType;

// One argument `k` of the given type, decoded from the JSON text of the arguments object.
struct Case {
    ArgType type;
    const char* arguments;
    // An empty string stands for the missing-key error; any other text is the reason that follows
    // the common beginning.
    const char* error;  // nullptr when the argument decodes
};

// A record whose check accepts every value, so the Record cases test the decoder and not a
// particular record.
constexpr json_reader::RecordArgument ANY_RECORD{[](const nlohmann::json&) -> Status<Error> { return {}; }, {}};

// Gives an empty string when the argument decodes, otherwise the full error message.
std::string decode_one(ArgType type, const char* arguments) {
    // The two-argument form with a bare type throws for Record, so that type has to take the
    // constructor that names a record.
    const ArgSpec specs[] = {type == Record ? ArgSpec("k", ANY_RECORD) : ArgSpec("k", type)};
    auto decoded = decode_args("test_cmd", specs, json_reader::parse_arguments(arguments));
    return decoded ? std::string() : decoded.error().message;
}

TEST(ArgumentDecoding, AcceptsAndRefusesByType) {
    const std::string missing = "invalid args `k` for command `test_cmd`: command test_cmd missing required key k";
    // The rows sit on the edges of each type: 255 decodes as U8 and 256 does not, and 4294967295
    // is the last OptionalU32. A number written with a fraction or an exponent is a float even
    // when it is whole, so 1e3 is refused as an integer and shown as `1000.0`. Null is refused by
    // the required scalar types, accepted by the optional ones and kept as a value by AnyJson.
    const Case cases[] = {
        {Text, R"({"k": "abc"})", nullptr},
        {Text, R"({"k": ""})", nullptr},
        {Text, R"({"k": 5})", "invalid type: integer `5`, expected a string"},
        {Text, R"({"k": null})", "invalid type: null, expected a string"},
        {Text, R"({"k": ["a"]})", "invalid type: sequence, expected a string"},
        {Text, R"({})", ""},
        {U64, R"({"k": 0})", nullptr},
        {U64, R"({"k": 18446744073709551615})", nullptr},
        {U64, R"({"k": -1})", "invalid value: integer `-1`, expected u64"},
        {U64, R"({"k": 1.5})", "invalid type: floating point `1.5`, expected u64"},
        {U64, R"({"k": 1000000.0})", "invalid type: floating point `1000000.0`, expected u64"},
        {U64, R"({"k": 1e3})", "invalid type: floating point `1000.0`, expected u64"},
        {U64, R"({"k": -0})", "invalid type: floating point `-0.0`, expected u64"},
        {U64, R"({"k": "5"})", "invalid type: string \"5\", expected u64"},
        {U64, R"({"k": true})", "invalid type: boolean `true`, expected u64"},
        {U64, R"({"k": {}})", "invalid type: map, expected u64"},
        {U64, R"({"k": null})", "invalid type: null, expected u64"},
        {U64, R"({})", ""},
        {U8, R"({"k": 255})", nullptr},
        {U8, R"({"k": 256})", "invalid value: integer `256`, expected u8"},
        {U8, R"({"k": -1})", "invalid value: integer `-1`, expected u8"},
        {F64, R"({"k": 1})", nullptr},
        {F64, R"({"k": -2.5e-3})", nullptr},
        {F64, R"({"k": "1"})", "invalid type: string \"1\", expected f64"},
        {F64, R"({})", ""},
        {OptionalText, R"({})", nullptr},
        {OptionalText, R"({"k": null})", nullptr},
        {OptionalText, R"({"k": "x"})", nullptr},
        {OptionalText, R"({"k": 1})", "invalid type: integer `1`, expected a string"},
        {OptionalU32, R"({"k": 4294967295})", nullptr},
        {OptionalU32, R"({"k": 4294967296})", "invalid value: integer `4294967296`, expected u32"},
        {OptionalU32, R"({"k": -1})", "invalid value: integer `-1`, expected u32"},
        {OptionalU32, R"({"k": 1.5})", "invalid type: floating point `1.5`, expected u32"},
        {OptionalU32, R"({"k": null})", nullptr},
        {OptionalU16, R"({"k": 65535})", nullptr},
        {OptionalU16, R"({"k": 65536})", "invalid value: integer `65536`, expected u16"},
        {AnyJson, R"({"k": null})", nullptr},
        {AnyJson, R"({"k": [1, {"a": 2}]})", nullptr},
        {AnyJson, R"({})", ""},
        {OptionalKeyScheme, R"({"k": "solana_ed25519"})", nullptr},
        {OptionalKeyScheme, R"({"k": "evm_secp256k1"})", nullptr},
        {OptionalKeyScheme, R"({"k": {"evm_secp256k1": null}})", nullptr},
        {OptionalKeyScheme, R"({"k": null})", nullptr},
        {OptionalKeyScheme, R"({"k": "Solana_ed25519"})",
         "unknown variant `Solana_ed25519`, expected `solana_ed25519` or `evm_secp256k1`"},
        {OptionalKeyScheme, R"({"k": 5})", "invalid type: integer `5`, expected enum WalletKeyScheme"},
        {Record, R"({"k": {"a": 1}})", nullptr},
        {Record, R"({})", ""},
    };
    for (const Case& c : cases) {
        // Names the failing row in the test output, since all rows share the same assertions.
        SCOPED_TRACE(c.arguments);
        std::string error = decode_one(c.type, c.arguments);
        // The null test comes first because the next branch dereferences the pointer.
        if (c.error == nullptr)
            EXPECT_EQ(error, "");
        else if (*c.error == '\0')
            EXPECT_EQ(error, missing);
        else
            EXPECT_EQ(error, std::string("invalid args `k` for command `test_cmd`: ") + c.error);
    }
}

// Has static storage because the list is a template argument of Call, which binds to the object
// itself.
constexpr ArgSpec READ_ARGS[] = {{"t", Text}, {"n", U64}, {"f", F64}, {"o", OptionalText}, {"l", OptionalU32}};

// Copies the three required values into the answer, but for the two optional ones only whether
// they hold something.
CommandResult read_every_argument(const Call<READ_ARGS>& call) {
    OrderedJson read;
    read["t"] = call.args.text("t");
    read["n"] = call.args.u64("n");
    read["f"] = call.args.f64("f");
    read["o"] = call.args.optional_text("o").has_value();
    read["l"] = call.args.optional_u32("l").has_value();
    return read;
}

// A body reads its arguments through its table entry, which takes them from the body's type.
TEST(ArgumentDecoding, ABodyReadsTheValuesAndNonesItsTypeDeclares) {
    constexpr CommandDef entry = CommandDef::of<read_every_argument>("c", RunMode::Task);
    // The entry points at the very list the body's type names, not at a copy of it.
    static_assert(entry.args.data() == READ_ARGS && entry.args.size() == 5);
    // Covers four rules at once: "o" is absent and "l" is null, both giving none; the integer 2 is
    // taken as a float; "extra" is declared nowhere and is ignored; the spaces in " a " are kept.
    auto args = decode_args("c", entry.args, json_reader::parse_arguments(R"({"t":" a ","n":7,"f":2,"l":null,"extra":1})"));
    ASSERT_TRUE(args);
    const AppHandle app;
    // CommandCall holds references, so args and app must live until the body returns.
    auto read = entry.body(CommandCall{"c", *args, app});
    ASSERT_TRUE(read);
    EXPECT_EQ(read.value(), OrderedJson::parse(R"({"t":" a ","n":7,"f":2.0,"o":false,"l":false})"));
}

// The shell's plugin calls read by key at run time: a key that was not decoded for the call, or
// a value of another kind, throws in every build rather than reading as absent.
TEST(ArgumentDecoding, ReadingAnUndeclaredKeyThrowsInEveryBuild) {
    // The readers are protected in Args; this type opens two of them so that a key can be passed
    // at run time, without the compile-time check of DeclaredArgs.
    struct OpenArgs : Args {
        explicit OpenArgs(Args args) : Args(std::move(args)) {}
        using Args::optional_text;
        using Args::text;
    };
    // Only "t" is declared. The JSON also holds "note", but the decoder never stores it, so both
    // reads of it below must throw, the optional one included.
    const ArgSpec specs[] = {{"t", Text}};
    auto args = decode_args("c", specs, json_reader::parse_arguments(R"({"t":"a","note":"n"})"));
    ASSERT_TRUE(args);
    const OpenArgs open(std::move(args).value());
    EXPECT_EQ(open.text("t"), "a");
    EXPECT_THROW((void)open.optional_text("note"), std::logic_error);
    EXPECT_THROW((void)open.text("note"), std::logic_error);
}

TEST(ArgumentDecoding, ARecordArgumentDeclaredWithoutItsRecordIsRefused) {
    const ArgType record = Record;
    // Evaluated at run time, the constructor's refusal shows as an exception; in a table evaluated
    // at compile time the same call would stop the build.
    EXPECT_THROW(ArgSpec("input", record), std::logic_error);
}

TEST(ArgumentDecoding, FirstFailingArgumentInParameterOrderWins) {
    const ArgSpec specs[] = {
        {"senderWalletId", Text}, {"recipientPubkey", Text}, {"amountSol", F64}, {"note", OptionalText}};
    // Two arguments are bad: senderWalletId is missing and amountSol is a string. The error names
    // the first in declaration order, although the missing key appears nowhere in the JSON.
    auto args = decode_args("transfer_sol_to_sol", specs,
                            json_reader::parse_arguments(R"({"recipientPubkey": "x", "amountSol": "wrong"})"));
    ASSERT_FALSE(args);
    EXPECT_EQ(args.error().message,
              "invalid args `senderWalletId` for command `transfer_sol_to_sol`: "
              "command transfer_sol_to_sol missing required key senderWalletId");
}

TEST(ArgumentDecoding, RecordReaderTextBecomesTheReason) {
    // ArgSpec stores only the record's address, so the record must outlive the specs; static
    // storage ensures that.
    static constexpr json_reader::RecordArgument NEEDS_MINT{[](const nlohmann::json& value) -> Status<Error> {
                                                                if (!value.contains("mint"))
                                                                    return fail(json_reader::missing_field("mint"));
                                                                return {};
                                                            },
                                                            {}};
    const ArgSpec specs[] = {{"input", NEEDS_MINT}};
    // The empty object is present and so passes the missing-key test; the refusal comes from the
    // record's check, whose text becomes the reason unchanged.
    auto args = decode_args("create_account", specs, json_reader::parse_arguments(R"({"input": {}})"));
    ASSERT_FALSE(args);
    EXPECT_EQ(args.error().message, "invalid args `input` for command `create_account`: missing field `mint`");
}

// A bare -0 is parsed as a float, at the top level and inside an array, which keeps its sign and
// makes the integer readers refuse it. The same characters inside a string are left alone.
TEST(ArgumentDecoding, NegativeZeroIsNotAnIntegerAnywhere) {
    auto value = json_reader::parse_arguments(R"({"a": -0, "b": "-0", "c": [-0.5, -0e1, -0]})");
    EXPECT_TRUE(value["a"].is_number_float());
    EXPECT_EQ(value["b"], "-0");
    EXPECT_DOUBLE_EQ(value["c"][0].get<double>(), -0.5);
    EXPECT_TRUE(value["c"][2].is_number_float());
}

// A value built in memory can nest far deeper than any parser lets through; the wipe must still
// reach every string without running out of stack.
TEST(WipeJsonStrings, ReachesStringsAtAnyDepth) {
    // Deep enough that a wipe using one call frame per level would be likely to exhaust the stack.
    constexpr int LEVELS = 1'000'000;
    nlohmann::json value = "secret";
    for (int i = 0; i < LEVELS; ++i) {
        // Levels alternate between array and object, so the walk must pass through both kinds. The
        // last index, 999999, is odd, which makes the outermost level an object.
        nlohmann::json wrapper = i % 2 == 0 ? nlohmann::json::array() : nlohmann::json::object();
        if (i % 2 == 0)
            wrapper.push_back(std::move(value));
        else
            wrapper["k"] = std::move(value);
        // Moving the value at each level avoids copying the whole nesting built so far.
        value = std::move(wrapper);
    }
    wipe_json_strings(value);
    const nlohmann::json* leaf = &value;
    // Goes down in a loop for the same reason as the wipe: a recursive walk would meet the depth
    // limit itself.
    while (leaf->is_structured())
        leaf = leaf->is_array() ? &leaf->front() : &leaf->at("k");
    // "secret" has six characters, and the wipe keeps the length, so six zero bytes remain rather
    // than an empty string.
    EXPECT_EQ(leaf->get_ref<const std::string&>(), std::string(6, '\0'));
}

}  // namespace
}  // namespace pelmor::command

namespace pelmor::json_reader {
namespace {

TEST(JsonReader, FloatsAreShownInTheirShortestForm) {
    // Whole numbers keep a ".0" so that they read as floats. The rows lie on both sides of the
    // switch to exponent form: 0.001234 is written out and 1e-7 is not; 1.8446744073709552e19 is
    // padded with zeros to its full length, while 1e21 keeps its exponent.
    const std::pair<double, const char*> cases[] = {
        {1.0, "1.0"},        {1.5, "1.5"},     {-0.0, "-0.0"},   {1000000.0, "1000000.0"}, {0.001234, "0.001234"},
        {1e21, "1e21"},      {1.5e22, "1.5e22"}, {1e-7, "1e-7"}, {0.1, "0.1"},             {123.456, "123.456"},
        {1.8446744073709552e19, "18446744073709552000.0"},
    };
    for (const auto& [value, text] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(format_float(value), text);
    }
}

}  // namespace
}  // namespace pelmor::json_reader
