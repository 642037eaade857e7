// The inputs of the on-chain mint commands: argument errors, the signer rule, and the refusals
// that come before any network request, in their order. The endpoint is a closed port, so a
// request that got out would answer a "rent: " or "blockhash: " text instead.
#include <gtest/gtest.h>

#include "testing/dispatch.h"
#include "domains/mint/net.h"
#include "platform/crypto/base58.h"
#include "session/global_session.h"
#include "testing/keys.h"

namespace pelmor::mint {
namespace {

using pelmor::testing::invoke_and_wait;
using nlohmann::json;
using solana::Keypair;

// What one command leaves behind, flattened to texts that a test can compare directly.
struct Outcome {
    std::string text;  // the answer's JSON text, or the error text
    // Each entry is "event:payload", in the order the events were recorded.
    std::vector<std::string> stages;
};

// Runs a command by name and waits for it. A command that never answers yields "no answer" without
// stages, so the comparison in the test fails instead of an empty optional being read.
Outcome call(const std::string& name, const json& arguments) {
    auto outcome = invoke_and_wait(name, arguments.dump());
    Outcome result;
    if (!outcome.answer)
        return {"no answer", {}};
    // Success and error share one field: a command that succeeds where a refusal is expected shows
    // its JSON in the failed comparison.
    result.text = outcome.answer->ok ? outcome.answer->value.dump() : outcome.answer->error;
    for (const auto& [event, payload] : outcome.events)
        result.stages.push_back(event + ":" + payload.get<std::string>());
    return result;
}

// Gives each test fresh random keys and a session whose endpoint refuses connections. Nothing
// exists on a chain, so a command that passes its input checks ends at its first request.
class MintInputTest : public ::testing::Test {
protected:
    void SetUp() override { session::set_session_rpc_url("http://127.0.0.1:9/devnet"); }
    // The session is global to the process, so the URL would otherwise carry over into the next
    // test.
    void TearDown() override { session::clear_session(); }

    // Must stay above m_secret, which is initialised from it: members are initialised in declared
    // order.
    const Keypair m_signer = Keypair::generate();
    const std::string m_secret = testing::secret_base58(m_signer);
    const std::string m_mint = Keypair::generate().pubkey().to_base58();
};

// A public key whose base58 text has `length` characters (43 or 44): with a blank in front, the
// first is refused for its character, the second for its size.
std::string key_of_length(size_t length) {
    // Draws random keys until one has the wanted length. A 32-byte key never takes more than 44
    // characters, so a greater length would loop for ever.
    std::string key;
    while (key.size() != length)
        key = Keypair::generate().pubkey().to_base58();
    return key;
}

// Base58 texts that are not a 64-byte keypair whose public half belongs to its secret half.
std::vector<std::pair<std::string, std::string>> bad_secrets(const Keypair& keys) {
    std::vector<uint8_t> bytes(keys.secret_bytes().begin(), keys.secret_bytes().end());
    std::vector<uint8_t> mismatched = bytes;
    // A keypair is 32 secret bytes followed by 32 public ones. Byte 40 lies in the public half, so
    // the size stays right and only the match between the halves breaks.
    mismatched[40] ^= 1;
    std::vector<uint8_t> longer = bytes;
    // One byte too many, 65 in all.
    longer.push_back(7);
    std::string bad_character = testing::secret_base58(keys);
    // Base58 has no character 0, so this text fails in decoding, before its size can matter.
    bad_character.back() = '0';
    const std::string prefix = "base58_secret is not a base58 Solana keypair: ";
    // Each text is paired with its full error message. The first is the secret half alone; the
    // last two hold no characters once trimmed, decode to nothing and so fail on size.
    return {
        {crypto::base58_encode(std::span(bytes).first(32)), prefix + "keypair must be 64 bytes"},
        {crypto::base58_encode(mismatched), prefix + "keypair public key does not match its secret key"},
        {bad_character, prefix + "Invalid Base58 string"},
        {crypto::base58_encode(longer), prefix + "keypair must be 64 bytes"},
        {"", prefix + "keypair must be 64 bytes"},
        {" \n", prefix + "keypair must be 64 bytes"},
    };
}

TEST_F(MintInputTest, SignerIsATrimmedSixtyFourByteKeypair) {
    // U+3000 and U+2029 are white space outside ASCII, so trimming only ASCII blanks would fail
    // the third text.
    for (const std::string& text : {m_secret, " " + m_secret + "\n", "\u3000" + m_secret + "\u2029"}) {
        auto signer = signer_from_base58_secret(text);
        ASSERT_TRUE(signer.ok()) << signer.error().message;
        // Equal public keys show that the blanks were dropped and the same keypair was decoded.
        EXPECT_EQ(signer->pubkey(), m_signer.pubkey());
    }
    for (const auto& [text, expected] : bad_secrets(m_signer)) {
        SCOPED_TRACE(expected);
        auto signer = signer_from_base58_secret(text);
        // ASSERT rather than EXPECT, because the next line reads the error, which a success does
        // not have.
        ASSERT_FALSE(signer.ok());
        EXPECT_EQ(signer.error().message, expected);
    }
}

// The comparisons are on whole texts, so an error that quoted the secret anywhere would fail them.
TEST_F(MintInputTest, BadSignerEndsEachCommandWithoutEchoingTheSecret) {
    for (const auto& [secret, expected] : bad_secrets(m_signer)) {
        SCOPED_TRACE(expected);
        ::testing::internal::CaptureStderr();
        // Decimals are valid here, which leaves the signer as the only thing to refuse.
        const Outcome created = call("mint_create_onchain", {{"input", {{"base58_secret", secret}, {"decimals", 6}}}});
        const Outcome more = call("mint_mint_to_existing",
                                  {{"input", {{"base58_secret", secret}, {"mint", m_mint}, {"amount", 1}}}});
        // Mint and authority type are bad as well; getting the signer's error shows that the
        // signer is checked before both.
        const Outcome authority = call("mint_set_mint_authority", {{"input",
                                                                    {{"base58_secret", secret},
                                                                     {"mint", "bad mint"},
                                                                     {"authority_type", "bad"}}}});
        // The capture spans all three commands, so a warning line from any of them, with or
        // without the secret, fails here.
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
        EXPECT_EQ(created.text, expected);
        EXPECT_EQ(created.stages, (std::vector<std::string>{"mint-create-progress:starting", "mint-create-progress:error"}));
        EXPECT_EQ(more.text, expected);
        EXPECT_EQ(more.stages, (std::vector<std::string>{"mint-more-progress:starting", "mint-more-progress:error"}));
        EXPECT_EQ(authority.text, expected);
        // The authority change reports no stages, not even on failure.
        EXPECT_TRUE(authority.stages.empty());
    }
}

TEST_F(MintInputTest, CreationRefusesBadKeysBeforeTheNetwork) {
    // With a blank in front it makes 44 characters, still a possible key length, so the message
    // quotes it whole.
    const std::string key = key_of_length(43);
    // Valid base58 that decodes to 33 bytes, one more than a key has, so it is refused for size
    // and not for a character.
    const std::string thirty_three = crypto::base58_encode(std::vector<uint8_t>(33, 1));
    // Optional keys are not trimmed: " " is refused, while the empty recipient of the last case
    // passes as not given. The third case has two bad keys and expects the recipient's error,
    // which fixes that order.
    const std::pair<json, std::string> cases[] = {
        {{{"recipient_owner", " "}}, "recipient: invalid pubkey ` `: Invalid Base58 string"},
        {{{"recipient_owner", " " + key}}, "recipient: invalid pubkey ` " + key + "`: Invalid Base58 string"},
        {{{"recipient_owner", thirty_three}, {"freeze_authority", "x"}},
         "recipient: invalid pubkey `" + thirty_three + "`: String is the wrong size"},
        {{{"freeze_authority", "abc"}}, "freeze_authority: invalid pubkey `abc`: String is the wrong size"},
        // Every key well-formed: the first request fails on the closed port.
        {{{"recipient_owner", ""}, {"freeze_authority", key}, {"program", "2022"}}, "rent: "},
    };
    for (const auto& [fields, expected] : cases) {
        SCOPED_TRACE(fields.dump());
        json input = {{"base58_secret", m_secret}, {"decimals", 0}};
        // Lays the case's fields over a valid base input, so each refusal comes from those fields
        // alone.
        input.update(fields);
        const Outcome outcome = call("mint_create_onchain", {{"input", input}});
        // Only the beginning is compared, because what follows "rent: " is the connection's own
        // error text.
        EXPECT_EQ(outcome.text.substr(0, expected.size()), expected);
        EXPECT_EQ(outcome.stages, (std::vector<std::string>{"mint-create-progress:starting", "mint-create-progress:error"}));
    }
}

TEST_F(MintInputTest, MintingMoreChecksTheAmountFirst) {
    const std::string key = key_of_length(43);
    const std::pair<json, std::string> cases[] = {
        {{{"base58_secret", "bad"}, {"mint", "bad"}, {"amount", 0}, {"recipient_owner", "bad"}}, "amount must be > 0"},
        {{{"base58_secret", m_secret}, {"mint", " 0OIl\t"}, {"amount", 1}}, "mint: invalid pubkey `0OIl`: Invalid Base58 string"},
        {{{"base58_secret", m_secret}, {"mint", m_mint}, {"amount", 1}, {"recipient_owner", " " + key}},
         "recipient_owner: invalid pubkey ` " + key + "`: Invalid Base58 string"},
        {{{"base58_secret", m_secret}, {"mint", " " + m_mint + " "}, {"amount", 1}, {"recipient_owner", ""}},
         "blockhash: "},
    };
    for (const auto& [input, expected] : cases) {
        SCOPED_TRACE(input.dump());
        const Outcome outcome = call("mint_mint_to_existing", {{"input", input}});
        EXPECT_EQ(outcome.text.substr(0, expected.size()), expected);
        // Refusals come after "starting", so even a bad amount ends with an "error" stage.
        EXPECT_EQ(outcome.stages, (std::vector<std::string>{"mint-more-progress:starting", "mint-more-progress:error"}));
    }
}

TEST_F(MintInputTest, AuthorityChangeRefusalsInTheirOrder) {
    const std::string key = Keypair::generate().pubkey().to_base58();
    // Two lengths are needed because the blank put in front moves one to 44 characters and the
    // other to 45, on either side of the longest key text.
    const std::string long_key = key_of_length(44);
    const std::string short_key = key_of_length(43);
    // new_authority is JSON so that a case can send null as well as a text.
    struct Case {
        std::string mint, type;
        json new_authority;
        std::string expected;
    };
    // The first case has a bad mint and a bad type and expects the mint's error. The type must
    // match exactly: neither "Mint" nor " mint" is taken. In the last two cases a blank new
    // authority and a valid key both pass the checks and reach the first request.
    const Case cases[] = {
        {"bad mint", "bad", nullptr, "mint: invalid pubkey `bad mint`: Invalid Base58 string"},
        {m_mint, "Mint", nullptr, "invalid authority_type `Mint`"},
        {m_mint, " mint", nullptr, "invalid authority_type ` mint`"},
        {m_mint, std::string(56, 'k'), nullptr, "invalid authority_type (56 characters)"},
        {m_mint, "freeze", " " + short_key, "new_authority: invalid pubkey ` " + short_key + "`: Invalid Base58 string"},
        // With its blank, 45 characters: longer than any public key, so shown by its length.
        {m_mint, "freeze", " " + long_key, "new_authority: invalid pubkey (45 characters): String is the wrong size"},
        {" " + m_mint, "mint", "   ", "blockhash: "},
        {m_mint, "freeze", key, "blockhash: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        const Outcome outcome = call("mint_set_mint_authority", {{"input",
                                                                  {{"base58_secret", m_secret},
                                                                   {"mint", c.mint},
                                                                   {"authority_type", c.type},
                                                                   {"new_authority", c.new_authority}}}});
        EXPECT_EQ(outcome.text.substr(0, c.expected.size()), c.expected);
        EXPECT_TRUE(outcome.stages.empty());
    }
}

// Decoding comes before the flow that emits "starting", so these failures leave no stage at all.
TEST_F(MintInputTest, InputsThatDoNotDecodeSendNoEvent) {
    struct Case {
        std::string command;
        json input;
        std::string reason;
    };
    // Covers, for each command, a missing field, a wrong type and a wrong array length. 256 is the
    // first value past a u8, and -1 and 1.5 cannot be a u64. Too short and too long arrays have
    // different messages: for creation's 6 fields, 5 elements name the expected count and 7 ask
    // for fewer.
    const Case cases[] = {
        {"mint_create_onchain", json::object(), "missing field `base58_secret`"},
        {"mint_create_onchain", {{"base58_secret", m_secret}}, "missing field `decimals`"},
        {"mint_create_onchain", {{"base58_secret", m_secret}, {"decimals", 256}}, "invalid value: integer `256`, expected u8"},
        {"mint_create_onchain", {{"base58_secret", m_secret}, {"decimals", 6}, {"initial_supply", -1}},
         "invalid value: integer `-1`, expected u64"},
        {"mint_create_onchain", {{"base58_secret", m_secret}, {"decimals", 6}, {"initial_supply", 1.5}},
         "invalid type: floating point `1.5`, expected u64"},
        {"mint_create_onchain", {{"base58_secret", m_secret}, {"decimals", 6}, {"program", 2022}},
         "invalid type: integer `2022`, expected a string"},
        {"mint_create_onchain", {{"base58_secret", 7}, {"decimals", 6}}, "invalid type: integer `7`, expected a string"},
        {"mint_create_onchain", json::array({m_secret, 6, nullptr, nullptr, nullptr}),
         "invalid length 5, expected struct CreateMintInput with 6 elements"},
        {"mint_create_onchain", json::array({m_secret, 6, nullptr, nullptr, nullptr, nullptr, nullptr}),
         "invalid length 7, expected fewer elements in array"},
        {"mint_create_onchain", json(true), "invalid type: boolean `true`, expected struct CreateMintInput"},
        {"mint_mint_to_existing", {{"base58_secret", m_secret}, {"mint", m_mint}}, "missing field `amount`"},
        {"mint_mint_to_existing", {{"base58_secret", m_secret}, {"mint", m_mint}, {"amount", -3}},
         "invalid value: integer `-3`, expected u64"},
        {"mint_mint_to_existing", json::array({m_secret, m_mint, 1, nullptr}),
         "invalid length 4, expected struct MintToExistingInput with 5 elements"},
        {"mint_mint_to_existing", json::array({m_secret, m_mint, 1, nullptr, nullptr, nullptr}),
         "invalid length 6, expected fewer elements in array"},
        {"mint_mint_to_existing", json("x"), "invalid type: string \"x\", expected struct MintToExistingInput"},
        {"mint_set_mint_authority", {{"base58_secret", m_secret}, {"mint", m_mint}}, "missing field `authority_type`"},
        {"mint_set_mint_authority", {{"base58_secret", m_secret}, {"mint", 5}, {"authority_type", "mint"}},
         "invalid type: integer `5`, expected a string"},
        {"mint_set_mint_authority", json::array({m_secret, m_mint, "mint"}),
         "invalid length 3, expected struct SetMintAuthorityInput with 5 elements"},
        {"mint_set_mint_authority", json(nullptr), "invalid type: null, expected struct SetMintAuthorityInput"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command + " " + c.reason);
        const Outcome outcome = call(c.command, {{"input", c.input}});
        // The whole text is compared, so both the argument and the command must be named.
        EXPECT_EQ(outcome.text, "invalid args `input` for command `" + c.command + "`: " + c.reason);
        EXPECT_TRUE(outcome.stages.empty());
        // Many of these inputs carry the real secret beside the faulty field, and the message must
        // not contain it.
        EXPECT_EQ(outcome.text.find(m_secret), std::string::npos);
    }
    // The array forms are read in declared order.
    const Outcome array_form =
        call("mint_mint_to_existing", {{"input", json::array({"bad", m_mint, 0, nullptr, nullptr})}});
    // The third element, 0, was read as the amount. Any other order would give a different error,
    // and the bad signer in front is not reached.
    EXPECT_EQ(array_form.text, "amount must be > 0");
}

TEST_F(MintInputTest, ArgumentTextsAreWipedAfterTheCommand) {
    // The command is run directly and not through call(), because the arguments have to be looked
    // at after it ends.
    const app::CommandDef* command = app::find_command("mint_set_mint_authority");
    ASSERT_NE(command, nullptr);
    app::Invoke invoke;
    // "m" is valid base58 but far too short for a key, so the command ends before any request
    // while still having read the secret.
    invoke.args = json{{"input", {{"base58_secret", m_secret}, {"mint", "m"}, {"authority_type", "mint"}}}};
    std::optional<command::Answer> answer;
    // The callback writes into the local `answer`, which is therefore declared before the channel
    // and read only after the run.
    invoke.answer = std::make_shared<command::AnswerChannel>([&](command::Answer a) { answer = std::move(a); });
    app::run_command(*command, invoke);
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(answer->error, "mint: invalid pubkey `m`: String is the wrong size");
    // The text keeps its length and every character is now NUL: it was overwritten in place, not
    // merely removed from the arguments.
    EXPECT_EQ(invoke.args["input"]["base58_secret"].get<std::string>(), std::string(m_secret.size(), '\0'));
}

}  // namespace
}  // namespace pelmor::mint
