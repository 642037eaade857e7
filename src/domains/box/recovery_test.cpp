/*
 * Checks how a recovery payload is read, first by calling the reader directly and then through the
 * command's dispatch. The second test works on a cleared session, so a bad payload and a good one
 * must fail with different texts, which shows that arguments are judged first.
 */
#include <gtest/gtest.h>

#include "testing/dispatch.h"
#include "domains/box/recovery.h"
#include "session/global_session.h"

namespace pelmor::box {
namespace {

TEST(SeedRecoverRequestReader, ReadsObjectsAndArraysWithOptionalMembers) {
    // The null passphrase must read as absent, the unknown key must be ignored, and 4294967295 is
    // the largest value a uint32_t holds.
    auto object = read_seed_recover_request(nlohmann::json::parse(
        R"({"title": "T", "description": "", "seedPhrase": " a b ", "passphrase": null, "max_accounts": 7,
            "gap_limit": 0, "addr_index": 4294967295, "other": [1]})"));
    ASSERT_TRUE(object) << object.error().display();
    EXPECT_EQ(object->title, "T");
    EXPECT_EQ(object->description, "");
    EXPECT_EQ(object->seed_phrase.view(), " a b ");  // trimmed only when used
    EXPECT_FALSE(object->passphrase);
    EXPECT_EQ(object->max_accounts, 7u);
    // An explicit 0 has to survive as a value: if it read as absent, the scan would use its
    // default gap limit of 5.
    EXPECT_EQ(object->gap_limit, 0u);
    EXPECT_EQ(object->addr_index, 4294967295u);

    // Three values are the shortest valid array, as the first three members are required.
    auto short_array = read_seed_recover_request(nlohmann::json::parse(R"(["T", "D", "words"])"));
    ASSERT_TRUE(short_array);
    EXPECT_FALSE(short_array->max_accounts);
    // The numbers differ so that a shifted position shows: gap_limit is the sixth value and must
    // be 2, not 1 or 3.
    auto full_array = read_seed_recover_request(nlohmann::json::parse(R"(["T", "D", "words", "p", 1, 2, 3])"));
    ASSERT_TRUE(full_array);
    EXPECT_EQ(full_array->passphrase, "p");
    EXPECT_EQ(full_array->gap_limit, 2u);
}

TEST(SeedRecoverRequestReader, BadPayloadsAnswerTheArgumentErrorBeforeTheSessionIsAsked) {
    // The session is shared by the whole process, so it is cleared here instead of relying on what
    // earlier tests left behind.
    session::clear_session();
    // Several cases sit on a boundary: 4294967296 is one past the range, 1.0 is refused although
    // it is whole, and null fails for the required seedPhrase while optional members accept it.
    const std::pair<const char*, const char*> cases[] = {
        {R"("words")", "invalid type: string \"words\", expected struct SeedRecoverRequest"},
        {R"(["T", "D"])", "invalid length 2, expected struct SeedRecoverRequest with 7 elements"},
        {R"(["T", "D", "w", null, null, null, null, null])", "invalid length 8, expected fewer elements in array"},
        // The array form reads element by element, then judges the length.
        {R"(["T", 5])", "invalid type: integer `5`, expected a string"},
        {R"([1, "D", "w", null, null, null, null, null])", "invalid type: integer `1`, expected a string"},
        {R"(["T", "D", "w", null, -1])", "invalid value: integer `-1`, expected u32"},
        // A phrase given as the payload itself is not shown back.
        {R"("legal winner thank year wave sausage worth useful legal winner thank yellow")",
         "invalid type: string (75 characters), expected struct SeedRecoverRequest"},
        {R"({"title": "T", "description": "D"})", "missing field `seedPhrase`"},
        {R"({"description": "D", "seedPhrase": "w"})", "missing field `title`"},
        {R"({"title": "T", "description": "D", "seedPhrase": null})", "invalid type: null, expected a string"},
        {R"({"title": "T", "description": "D", "seedPhrase": "w", "max_accounts": -1})",
         "invalid value: integer `-1`, expected u32"},
        {R"({"title": "T", "description": "D", "seedPhrase": "w", "gap_limit": 1.0})",
         "invalid type: floating point `1.0`, expected u32"},
        {R"({"title": "T", "description": "D", "seedPhrase": "w", "addr_index": 4294967296})",
         "invalid value: integer `4294967296`, expected u32"},
    };
    for (const auto& [payload, reason] : cases) {
        SCOPED_TRACE(payload);
        auto outcome = testing::invoke_and_wait("import_box_from_seed_cmd",
                                                     std::string(R"({"payload": )") + payload + "}");
        // Stops the test before an absent answer is dereferenced below.
        ASSERT_TRUE(outcome.answer);
        ASSERT_FALSE(outcome.answer->ok);
        EXPECT_EQ(outcome.answer->error,
                  std::string("invalid args `payload` for command `import_box_from_seed_cmd`: ") + reason);
        // The scan emits progress for index 0 before it looks at the words, so an empty list shows
        // that no scan got that far.
        EXPECT_TRUE(outcome.events.empty());
    }
    // The reader doesn't check the words themselves, so "w" passes as a phrase and the call gets
    // as far as the session check.
    auto sealed = testing::invoke_and_wait("import_box_from_seed_cmd",
                                                R"({"payload": {"title": "T", "description": "D", "seedPhrase": "w"}})");
    ASSERT_TRUE(sealed.answer);
    EXPECT_EQ(sealed.answer->error, "This App hasn't been unsealed yet. ??????");
    EXPECT_TRUE(sealed.events.empty());
}

}  // namespace
}  // namespace pelmor::box
