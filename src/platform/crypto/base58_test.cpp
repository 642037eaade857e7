#include "platform/crypto/base58.h"

#include <gtest/gtest.h>

#include "testing/hex.h"

#include <random>

namespace pelmor::crypto {
namespace {

using testing::hex;

// Vectors from the base58 test set of the Bitcoin Core repository (base58_encode_decode.json).
TEST(Base58, KnownAnswers) {
    const std::pair<const char*, const char*> cases[] = {
        {"", ""},
        {"61", "2g"},
        {"626262", "a3gV"},
        {"636363", "aPEr"},
        {"73696d706c792061206c6f6e6720737472696e67", "2cFupjhnEsSn59qHXstmK2ffpLv2"},
        {"00eb15231dfceb60925886b67d065299925915aeb172c06647", "1NS17iag9jJgTHD1VXjvLCEnZuQ3rJDE9L"},
        {"516b6fcd0f", "ABnLTmg"},
        {"bf4f89001e670274dd", "3SEo3LWLoPntC"},
        {"572e4794", "3EFU7m"},
        {"ecac89cad93923c02321", "EJDM8drfXA6uyA"},
        {"10c8511e", "Rt5zm"},
        {"00000000000000000000", "1111111111"},
    };
    for (const auto& [bytes, text] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(base58_encode(hex(bytes)), text);
        auto decoded = base58_decode(text, hex(bytes).size());
        ASSERT_TRUE(decoded);
        EXPECT_EQ(*decoded, hex(bytes));
    }
}

TEST(Base58, RefusesCharactersOutsideTheAlphabet) {
    for (const char* text : {"0", "O", "I", "l", "abc!", " 2g", "2g "}) {
        SCOPED_TRACE(text);
        auto decoded = base58_decode(text, 32);
        ASSERT_FALSE(decoded);
        EXPECT_EQ(decoded.error().display(), "Invalid Base58 string");
    }
}

TEST(Base58, RoundTripsRandomBytes) {
    std::mt19937 rng(7);
    for (int i = 0; i < 500; ++i) {
        std::vector<uint8_t> bytes(rng() % 70);
        for (auto& b : bytes)
            b = static_cast<uint8_t>(rng() % 4 == 0 ? 0 : rng());
        auto decoded = base58_decode(base58_encode(bytes), bytes.size());
        ASSERT_TRUE(decoded);
        EXPECT_EQ(*decoded, bytes);
    }
}

// The largest value of each length carries the most between limbs; zero bytes in front become
// leading '1's.
TEST(Base58, RoundTripsTheLargestValueOfEveryLength) {
    for (size_t length = 1; length <= 130; ++length) {
        for (size_t zeros : {size_t{0}, size_t{1}, length / 2}) {
            if (zeros == length)
                continue;
            SCOPED_TRACE(std::to_string(length) + " bytes, " + std::to_string(zeros) + " zeros");
            std::vector<uint8_t> bytes(length, 0xFF);
            std::fill_n(bytes.begin(), zeros, 0);
            std::string text = base58_encode(bytes);
            EXPECT_EQ(text.find_first_not_of('1'), zeros);
            // The longest text of a length, which callers refuse longer texts by.
            EXPECT_LE(text.size(), base58_max_length(length));
            if (zeros == 0) {
                EXPECT_EQ(text.size(), base58_max_length(length));
            }
            auto decoded = base58_decode(text, length);
            ASSERT_TRUE(decoded);
            EXPECT_EQ(*decoded, bytes);
        }
    }
}

// Decoding takes time quadratic in the length (a quarter of a megabyte took half a minute): a
// text longer than any of the bytes asked for is refused unread, by both decoders, and a secret's
// wrong character is still named first.
TEST(Base58, RefusesATextLongerThanTheBytesAskedForUnread) {
    const std::string huge(256 * 1024, 'z');
    struct Case {
        std::string text;
        size_t max_bytes;
        bool too_long;
    };
    const Case cases[] = {
        {std::string(44, 'z'), 32, false},  // 33 bytes: the caller checks the size it needs
        {std::string(45, '2'), 32, true},
        {std::string(88, 'z'), 64, false},
        {std::string(89, '1'), 64, true},
        {huge, 64, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.text.size()) + " characters, " + std::to_string(c.max_bytes) + " bytes");
        auto decoded = base58_decode(c.text, c.max_bytes);
        auto secret = base58_decode_secret(c.text, c.max_bytes);
        EXPECT_EQ(!decoded && decoded.error().kind == Base58Error::Kind::TooLong, c.too_long);
        EXPECT_EQ(!secret && secret.error().kind == Base58Error::Kind::TooLong, c.too_long);
    }
    // A key parser refuses a long text by its length whatever its characters; the secret
    // decoder names the wrong character.
    EXPECT_EQ(base58_decode(std::string(45, '0'), 32).error().kind, Base58Error::Kind::TooLong);
    auto secret = base58_decode_secret(huge + "l", 64);
    ASSERT_FALSE(secret);
    EXPECT_EQ(secret.error().kind, Base58Error::Kind::Alphabet);
    EXPECT_EQ(secret.error().display(), "provided string contained invalid character 'l' at byte 262144");
}

}  // namespace
}  // namespace pelmor::crypto
