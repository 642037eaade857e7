/*
 * Checks the argument decoder through decode_plugin_args, and the fence that turns an exception
 * into an answer. A table of calls with one spec covers what each kind takes and the exact text of
 * its refusal; a call with several specs then covers the order of the checks and the typed
 * accessors. The last test needs no plugin: it throws inside run_fenced and looks at the answers
 * the channel passed on.
 */
#include "platform/shell/plugins/plugin_args.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "platform/shell/shell.h"

namespace pelmor::shell {
namespace {

using nlohmann::json;
using enum PluginArg;

TEST(PluginArgs, EachKindRefusesWhatItCannotReadWithTheArgumentText) {
    struct Case {
        PluginArg type;
        json args;
        const char* reason;  // nullptr: decodes
    };
    // The number of braces decides the JSON here: a list made up only of [string, value] pairs
    // becomes an object, any other list an array. So {{{"name", "JSON"}}} is an array holding one
    // filter, while {{"name", "JSON"}} in the last row is a bare object, refused because it is not
    // an array.
    const Case cases[] = {
        {Text, {{"k", "v"}}, nullptr},
        {Text, json::object(), "command cmd missing required key k"},
        {Text, {{"k", nullptr}}, "expected a string"},
        {Text, {{"k", 5}}, "expected a string"},
        {OptionalText, json::object(), nullptr},
        {OptionalText, {{"k", nullptr}}, nullptr},
        {OptionalText, {{"k", json::array()}}, "expected a string"},
        {OptionalFlag, {{"k", true}}, nullptr},
        {OptionalFlag, {{"k", "true"}}, "expected a boolean"},
        {Number, {{"k", 1.5}}, nullptr},
        {Number, json::object(), "expected a number"},
        {Number, {{"k", "1.5"}}, "expected a number"},
        {EventName, {{"k", "pelmor:refresh/a_b-c"}}, nullptr},
        {EventName, {{"k", "with space"}}, "an event name has only alphanumeric characters, `-`, `/`, `:` and `_`"},
        {EventName, {{"k", 5}}, "an event name has only alphanumeric characters, `-`, `/`, `:` and `_`"},
        {EventName, json::object(), "an event name has only alphanumeric characters, `-`, `/`, `:` and `_`"},
        {AnyJson, {{"k", nullptr}}, nullptr},
        {AnyJson, json::object(), "command cmd missing required key k"},
        {OptionalJson, json::object(), nullptr},
        {ResourceId, {{"k", 3}}, nullptr},
        {ResourceId, {{"k", nullptr}}, nullptr},
        {ResourceId, {{"k", -1}}, "expected a resource id"},
        {ResourceId, {{"k", 1.5}}, "expected a resource id"},
        {Bytes, {{"k", {0, 255}}}, nullptr},
        {Bytes, {{"k", {256}}}, "expected an array of bytes"},
        {Bytes, {{"k", {-1}}}, "expected an array of bytes"},
        {Bytes, {{"k", "text"}}, "expected an array of bytes"},
        {Bytes, json::object(), "command cmd missing required key k"},
        {FileFilters, {{"k", {{{"name", "JSON"}, {"extensions", {"json"}}}}}}, nullptr},
        {FileFilters, {{"k", {{{"extensions", json::array()}}}}}, nullptr},
        {FileFilters, {{"k", nullptr}}, nullptr},
        {FileFilters, {{"k", {{{"name", 5}, {"extensions", {"json"}}}}}}, "expected an array of {name, extensions}"},
        {FileFilters, {{"k", {{{"name", nullptr}, {"extensions", {"json"}}}}}}, "expected an array of {name, extensions}"},
        {FileFilters, {{"k", {{{"name", "JSON"}}}}}, "expected an array of {name, extensions}"},
        {FileFilters, {{"k", {{{"name", "JSON"}, {"extensions", {7}}}}}}, "an extension is a string"},
        {FileFilters, {{"k", {"json"}}}, "expected an array of {name, extensions}"},
        {FileFilters, {{"k", {{"name", "JSON"}}}}, "expected an array of {name, extensions}"},
    };
    for (const Case& c : cases) {
        // The kind shows as its position in PluginArg, counted from 0 for Text, so a new
        // enumerator in the middle shifts the numbers of those after it.
        SCOPED_TRACE(c.args.dump() + " as kind " + std::to_string(static_cast<int>(c.type)));
        const PluginArgSpec specs[] = {{"k", c.type}};
        auto decoded = decode_plugin_args("cmd", specs, c.args);
        if (c.reason == nullptr) {
            EXPECT_TRUE(decoded) << decoded.error().message;
        } else {
            // A row that decodes against expectation ends the whole test here, because the next
            // line needs an error to read. A wrong text only fails its own row, and the loop goes
            // on.
            ASSERT_FALSE(decoded);
            EXPECT_EQ(decoded.error().message, std::string("invalid args `k` for command `cmd`: ") + c.reason);
        }
    }
}

TEST(PluginArgs, TheFirstFailingArgumentInTableOrderIsReportedAndValuesComeOutTyped) {
    const PluginArgSpec specs[] = {{"title", OptionalText}, {"multiple", OptionalFlag}, {"filters", FileFilters},
                                   {"message", Text}};
    // Both `multiple` and `message` are wrong, and `message` comes first in the call. The specs
    // list `multiple` earlier, so that one is reported.
    auto both_bad = decode_plugin_args("open", specs, {{"message", 1}, {"multiple", "no"}});
    ASSERT_FALSE(both_bad);
    EXPECT_EQ(both_bad.error().message, "invalid args `multiple` for command `open`: expected a boolean");

    // `title` and `multiple` are left out to show what absence gives, no text and false, and
    // `other` is a member without a spec, which must not fail the call.
    auto decoded = decode_plugin_args(
        "open", specs, {{"message", "hi"}, {"filters", {{{"name", "JSON"}, {"extensions", {"json", "txt"}}}}}, {"other", 1}});
    ASSERT_TRUE(decoded) << decoded.error().message;
    EXPECT_FALSE(decoded->optional_text("title"));
    EXPECT_FALSE(decoded->flag("multiple"));
    EXPECT_EQ(decoded->text("message"), "hi");
    ASSERT_EQ(decoded->filters("filters").size(), 1u);
    EXPECT_EQ(decoded->filters("filters")[0].name, "JSON");
    EXPECT_EQ(decoded->filters("filters")[0].extensions, (std::vector<std::string>{"json", "txt"}));
}

TEST(PluginFence, AnExceptionRejectsTheCallInsteadOfLeavingIt) {
    std::vector<command::Answer> answers;
    command::AnswerChannel answer([&](command::Answer a) { answers.push_back(std::move(a)); });
    // Both calls use one channel. The parse error is answered; the 42 thrown afterwards must
    // neither escape nor add a second answer, so the count below stays at 1.
    run_fenced(answer, [] { (void)json::parse("{").get<int>(); });
    run_fenced(answer, [] { throw 42; });
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_FALSE(answers[0].ok);
    // Only the start is compared, since the rest of the message is the JSON library's own wording.
    EXPECT_TRUE(answers[0].error.starts_with("Internal error: [json.exception.parse_error")) << answers[0].error;

    // A channel that has not answered yet is needed to see the text for a thrown value that is no
    // std::exception. It appends to the same vector, hence the count of 2.
    command::AnswerChannel other([&](command::Answer a) { answers.push_back(std::move(a)); });
    run_fenced(other, [] { throw 42; });
    ASSERT_EQ(answers.size(), 2u);
    EXPECT_EQ(answers[1].error, "Internal error: unknown exception");
}

}  // namespace
}  // namespace pelmor::shell
