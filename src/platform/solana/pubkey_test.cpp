/*
 * Pins down the parsing, curve and address code by fixed examples and by comparison with
 * libsodium. The parse tables fix which error wins when a text has several faults. The curve tests
 * compare is_on_curve with libsodium on generated keys and on random bytes, and the address tests
 * compare derived addresses with known ones. The random inputs come from a fixed seed, so each run
 * sees the same bytes.
 */
#include "platform/solana/pubkey.h"

#include <gtest/gtest.h>
#include <sodium.h>

#include <random>

#include "platform/solana/curve.h"
#include "platform/solana/instruction.h"

namespace pelmor::solana {
namespace {

TEST(Pubkey, ParseTable) {
    struct Case {
        std::string text;
        const char* error;  // nullptr: parses
    };
    // The valid token program address has 43 characters, which places the neighbouring cases
    // around the limit of 44. One leading space makes 44, so the alphabet is checked and refuses
    // it; two make 45, so the size error comes first. An added 'A' also makes 44, all valid
    // characters, but the number no longer fits 32 bytes.
    const Case cases[] = {
        {"11111111111111111111111111111111", nullptr},
        {"TokenkegQfeZyiNwAJbNbGKPFXCWuBvf9Ss623VQ5DA", nullptr},
        {"9C6hybhQ6Aycep9jaUnP6uL9ZYvDjUp1aSkFWPUFJtpj", nullptr},
        // Size is checked before the alphabet: 45 characters with a bad one is a size error.
        {std::string(45, '0'), "String is the wrong size"},
        {std::string(256 * 1024, 'z'), "String is the wrong size"},  // refused unread, not decoded
        {"TokenkegQfeZyiNwAJbNbGKPFXCWuBvf9Ss623VQ5DAA", "String is the wrong size"},
        {"TokenkegQfeZyiNwAJbNbGKPFXCWuBvf9Ss623VQ5D0", "Invalid Base58 string"},
        {"  TokenkegQfeZyiNwAJbNbGKPFXCWuBvf9Ss623VQ5DA", "String is the wrong size"},
        {" TokenkegQfeZyiNwAJbNbGKPFXCWuBvf9Ss623VQ5DA", "Invalid Base58 string"},
        {" TokenkegQfeZyiNwAJbNbGKPFXCWuBvf9Ss623VQ5D", "Invalid Base58 string"},
        {"", "String is the wrong size"},
        {"abc", "String is the wrong size"},
        {"1111111111111111111111111111111", "String is the wrong size"},
        {"TokenkegQfeZyiNwAJbNbGKPFXCWuBvf9Ss623VQ5Dl", "Invalid Base58 string"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        auto parsed = Pubkey::parse(c.text);
        if (c.error == nullptr) {
            ASSERT_TRUE(parsed.ok()) << parsed.error().message;
            // Encoding must give back the same text, leading '1' characters included, each of
            // which stands for a zero byte.
            EXPECT_EQ(parsed->to_base58(), c.text);
        } else {
            ASSERT_FALSE(parsed.ok());
            EXPECT_EQ(parsed.error().message, c.error);
        }
    }
}

// Shows that short text is echoed in backticks while 88 characters, the longest base58 form of a
// 64-byte keypair, are replaced by their count.
TEST(Pubkey, LabelledErrorNamesFieldAndText) {
    const std::pair<std::string, std::string> cases[] = {
        {"abc", "recipient: invalid pubkey `abc`: String is the wrong size"},
        {std::string(44, '0'), "recipient: invalid pubkey `" + std::string(44, '0') + "`: Invalid Base58 string"},
        // A secret key pasted into the field is not shown back.
        {std::string(88, '5'), "recipient: invalid pubkey (88 characters): String is the wrong size"},
    };
    for (const auto& [text, expected] : cases) {
        SCOPED_TRACE(text);
        auto parsed = Pubkey::parse_labelled("recipient", text);
        ASSERT_FALSE(parsed.ok());
        EXPECT_EQ(parsed.error().message, expected);
    }
}

TEST(Curve, AgreesWithLibsodiumOnSubgroupPoints) {
    // sodium_init answers 1 when another test has already initialised the library, so only a
    // negative result is a failure.
    ASSERT_GE(sodium_init(), 0);
    // Every point libsodium accepts is on the curve; real public keys are.
    std::mt19937_64 random(7);
    for (int i = 0; i < 200; ++i) {
        std::array<uint8_t, 32> seed{};
        for (auto& b : seed)
            b = static_cast<uint8_t>(random());
        std::array<uint8_t, 32> pk{};
        std::array<uint8_t, 64> sk{};
        crypto_sign_seed_keypair(pk.data(), sk.data(), seed.data());
        EXPECT_TRUE(is_on_curve(pk));
    }
    size_t on_curve = 0, valid_points = 0;
    for (int i = 0; i < 4000; ++i) {
        std::array<uint8_t, 32> bytes{};
        for (auto& b : bytes)
            b = static_cast<uint8_t>(random());
        const bool ours = is_on_curve(bytes);
        const bool sodium = crypto_core_ed25519_is_valid_point(bytes.data()) == 1;
        // The check runs one way only: libsodium also refuses points outside the main subgroup,
        // which is_on_curve may rightly accept.
        if (sodium) {
            EXPECT_TRUE(ours);
        }
        on_curve += ours;
        valid_points += sodium;
    }
    // About half of all y values have a root; libsodium's subgroup test keeps about 1 in 8 of them.
    EXPECT_GT(on_curve, 1700u);
    // Half of 4000 is 2000, with a standard deviation of about 32, so the bounds of 1700 and 2300
    // leave ample room.
    EXPECT_LT(on_curve, 2300u);
    // One in 8 of about 2000 is some 250 points, well under the limit of a quarter, about 500.
    EXPECT_LT(valid_points, on_curve / 4);
}

TEST(Curve, RefusesNonCanonicalY) {
    // Bytes are little-endian: 2^255 - 1 would be 0xff throughout with 0x7f on top, and taking
    // away 18 turns the lowest byte into 0xed. Reduced modulo p this y is 0, which does have a
    // root, so only the check for a canonical encoding can refuse it.
    std::array<uint8_t, 32> p{};  // p = 2^255 - 19 itself
    p.fill(0xff);
    p[0] = 0xed;
    p[31] = 0x7f;
    EXPECT_FALSE(is_on_curve(p));
    std::array<uint8_t, 32> one{};  // y = 1: the neutral point
    one[0] = 1;
    EXPECT_TRUE(is_on_curve(one));
}

// Expected values computed with @solana/web3.js and @solana/spl-token.
TEST(ProgramAddress, KnownAnswers) {
    const auto owner = Pubkey::parse("9C6hybhQ6Aycep9jaUnP6uL9ZYvDjUp1aSkFWPUFJtpj").value();
    EXPECT_EQ(associated_token::address(owner, native_mint_id(), spl_token_program_id()).to_base58(),
              "5Q1oy6XSWGgHQFpFC2zRTPhuYpnbuxVHkPbNMj6XXRhq");
    // Same owner and mint as above: the token program is part of the derivation, so the address
    // differs.
    EXPECT_EQ(associated_token::address(owner, native_mint_id(), token_2022_program_id()).to_base58(),
              "AtaCcxG3KmKSfBDdoif3ZAH1bju9Y4saoEYdQaovpUui");
    const std::string_view label = "amm_config";
    const uint8_t index[2] = {0, 0};
    // The seeds are views, so `label` and `index` must outlive them. The label counts 10 bytes,
    // without a terminating zero.
    const Seeds seeds{std::span(reinterpret_cast<const uint8_t*>(label.data()), label.size()), index};
    auto found = find_program_address(seeds, Pubkey::parse("CPMMoo8L3F4NbTegBCKVNunggL7H1ZpdTHKxQB5qKP1C").value());
    ASSERT_TRUE(found);
    EXPECT_EQ(found->address.to_base58(), "D4FPEruKEHrG5TenZ2mpDGEfu1iUvTiqBxvpU8HLBvC2");
    // 255 is the first bump tried, so this case does not exercise a second attempt.
    EXPECT_EQ(found->bump, 255);
}

TEST(ProgramAddress, RefusesOversizedSeeds) {
    // One byte over the limit of 32 for a seed; below, 17 seeds are one over the limit of 16.
    const std::array<uint8_t, 33> long_seed{};
    EXPECT_EQ(create_program_address({long_seed}, system_program_id()).error().message,
              "Length of the seed is too long for address generation");
    const std::array<uint8_t, 1> seed{};
    const Seeds seventeen(17, std::span<const uint8_t>(seed));
    EXPECT_EQ(create_program_address(seventeen, system_program_id()).error().message,
              "Provided seeds exceed the maximum");
}

TEST(SignatureAndHash, RoundTripAndSizes) {
    Signature signature;
    signature.bytes.fill(7);
    EXPECT_EQ(Signature::parse(signature.to_base58()).value(), signature);
    // These 32 characters decode to 32 zero bytes: too short for a signature, but exactly the
    // all-zero Hash of the next check.
    EXPECT_EQ(Signature::parse("11111111111111111111111111111111").error().message, "String is the wrong size");
    EXPECT_EQ(Hash::parse("11111111111111111111111111111111").value(), Hash{});
}

}  // namespace
}  // namespace pelmor::solana
