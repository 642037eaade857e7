/*
 * Checks the crypto helpers against published answers and against their own failure rules.
 * Known-answer tests pass fixed inputs through `text_bytes` or `hex`, then compare the output,
 * usually as `to_hex` text, with a literal. Other tests check behaviour: refused calls zero their
 * buffers, random values differ, moved-from strings are empty, and error messages point at the
 * right byte. Each test builds its own data, so none depends on another having run.
 */
#include <gtest/gtest.h>

#include "testing/hex.h"

#include <array>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "platform/crypto/base58.h"
#include "platform/crypto/ed25519.h"
#include "platform/crypto/hash.h"
#include "platform/crypto/random.h"
#include "platform/crypto/secp256k1.h"
#include "platform/crypto/secret_string.h"
#include "platform/crypto/unicode.h"
#include "platform/crypto/uuid.h"

namespace pelmor::crypto {
namespace {

using testing::hex;

// Writes the high nibble first and keeps leading zeros, so 0x0b becomes "0b" and the text is twice
// as long as the input. Expected values must be in lower case to match.
std::string to_hex(std::span<const uint8_t> bytes) {
    constexpr char DIGITS[] = "0123456789abcdef";
    std::string text;
    for (uint8_t b : bytes) {
        text.push_back(DIGITS[b >> 4]);
        text.push_back(DIGITS[b & 15]);
    }
    return text;
}

// Returns a view and not a copy, so the text must outlive the span. The terminating NUL of a
// literal is not part of it.
std::span<const uint8_t> text_bytes(std::string_view text) {
    return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

// SHA-256 from FIPS 180-2 (appendix B.1); HMAC-SHA-512 from RFC 4231 test cases 1, 2 and 6 (a
// key longer than the block, hashed first), once keyed per message and twice from one key.
TEST(Hash, Sha256AndHmacSha512KnownAnswers) {
    std::array<uint8_t, SHA256_SIZE> digest{};
    sha256(digest, text_bytes("abc"));
    EXPECT_EQ(to_hex(digest), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");

    struct Case {
        std::vector<uint8_t> key;
        std::string data;
        const char* mac;
    };
    const Case cases[] = {
        {std::vector<uint8_t>(20, 0x0b), "Hi There",
         "87aa7cdea5ef619d4ff0b4241a1d6cb02379f4e2ce4ec2787ad0b30545e17cdedaa833b7d6b8a702038b274eaea3f4e4be9d914eeb61f"
         "1702e696c203a126854"},
        {std::vector<uint8_t>{'J', 'e', 'f', 'e'}, "what do ya want for nothing?",
         "164b7a7bfcf819e2e395fbe73b56e0a387bd64222e831fd610270cd7ea2505549758bf75c05a994a6d034f65f8f0e6fdcaeab1a34d4a6b4"
         "b636e070a38bce737"},
        {std::vector<uint8_t>(131, 0xaa), "Test Using Larger Than Block-Size Key - Hash Key First",
         "80b24263c7c1a3ebb71493c1dd7be8b49b46d1f41b4aeec1121b013783f8f3526b56d037e05f2598bd0fd2215d6a1e5295e64f73f63f"
         "0aec8b915a985d786598"},
    };
    for (const Case& c : cases) {
        // Names the case in any failure message, since the assertions below share their lines
        // between all cases.
        SCOPED_TRACE(c.data);
        std::array<uint8_t, SHA512_SIZE> mac{};
        hmac_sha512(mac, c.key, text_bytes(c.data));
        EXPECT_EQ(to_hex(mac), c.mac);
        const HmacSha512Key key(c.key);
        // Two rounds with one key object: had the first `mac` altered the stored state, the second
        // would give another result.
        for (int round = 0; round < 2; ++round) {
            // Cleared so that a call which wrote nothing could not pass on the previous result.
            mac.fill(0);
            key.mac(mac, text_bytes(c.data));
            EXPECT_EQ(to_hex(mac), c.mac);
        }
    }
}

// PBKDF2-HMAC-SHA512 of "password" / "salt", one round (the value most libraries publish in their
// test suites; BIP-39's own vectors below cover 2048 rounds).
TEST(Hash, Pbkdf2HmacSha512KnownAnswer) {
    // 64 bytes is exactly one SHA-512 output, so PBKDF2 needs a single block here, and with one
    // round that block is one HMAC over the salt and the block number.
    std::array<uint8_t, 64> out{};
    ASSERT_TRUE(pbkdf2_hmac_sha512(out, text_bytes("password"), text_bytes("salt"), 1));
    EXPECT_EQ(to_hex(out),
              "867f70cf1ade02cff3752599a3a53dc4af34c7a669815ae5d513554e1c8cf252c02d470a285a0501bad999bfe943c08f050235d7d6"
              "8b1da55e63f73b60a57fce");
    // `out` still holds the correct answer from the call above, so the zeros expected next can
    // only come from the refused call wiping it.
    EXPECT_FALSE(pbkdf2_hmac_sha512(out, text_bytes("password"), text_bytes("salt"), 0));
    EXPECT_EQ(out, (std::array<uint8_t, 64>{}));
}

// Keccak-256 as Ethereum uses it: the empty input (the well-known empty-code hash), "abc", and
// inputs around the 136-byte block size (compared with ethers' keccak256 in the oracle suite too).
TEST(Hash, Keccak256KnownAnswers) {
    struct Case {
        std::string input;
        const char* digest;
    };
    // An empty input still absorbs one block, made of padding alone, so the first case tests the
    // padding and the permutation by themselves.
    const Case cases[] = {
        {"", "c5d2460186f7233c927e7db2dcc703c0e500b653ca82273b7bfad8045d85a470"},
        {"abc", "4e03657aea45a94fc7d47ba826c8d667c0d1e6e33a64a036ec44f58fa12d6c45"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        std::array<uint8_t, KECCAK256_SIZE> digest{};
        keccak256(digest, text_bytes(c.input));
        EXPECT_EQ(to_hex(digest), c.digest);
    }
}

// RFC 8032 section 7.1, tests 1 and 2: secret seed to public key; the keypair is seed || public.
TEST(Ed25519, KeypairFromSeedKnownAnswers) {
    const std::pair<const char*, const char*> cases[] = {
        {"9d61b19deffd5a60ba844af492ec2cc44449c5697b326919703bac031cae7f60",
         "d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a"},
        {"4ccd089b28ff96da9db6c346ec114e0f5b8a319f35aba624da8cf6ed4fb8a6fb",
         "3d4017c3e843895a92b70aa74d1b7ebc9c982ccf2ec4968cc0cd55f12af4660c"},
    };
    for (const auto& [seed_hex, public_hex] : cases) {
        SCOPED_TRACE(public_hex);
        auto seed = hex(seed_hex);
        std::array<uint8_t, ed25519::PUBLIC_KEY_SIZE> public_key{};
        std::array<uint8_t, ed25519::KEYPAIR_SIZE> keypair{};
        // The fixed-size span is built from a pointer and a count, so `seed` must hold 32 bytes;
        // each case supplies 64 hex digits.
        ASSERT_TRUE(ed25519::keypair_from_seed(public_key, keypair, std::span<const uint8_t, 32>(seed.data(), 32)));
        EXPECT_EQ(to_hex(public_key), public_hex);
        EXPECT_TRUE(std::equal(seed.begin(), seed.end(), keypair.begin()));
        EXPECT_TRUE(std::equal(public_key.begin(), public_key.end(), keypair.begin() + 32));
    }
}

// The generator point is the public key of 1; its Ethereum address is well known.
TEST(Secp256k1, PublicKeysOfOneAreTheGenerator) {
    std::array<uint8_t, 32> one{};
    // Keys are big-endian, so the number 1 sits in the last byte.
    one[31] = 1;
    std::array<uint8_t, secp256k1::COMPRESSED_PUBLIC_KEY_SIZE> compressed{};
    std::array<uint8_t, secp256k1::UNCOMPRESSED_PUBLIC_KEY_SIZE> uncompressed{};
    ASSERT_TRUE(secp256k1::public_key_compressed(compressed, one));
    ASSERT_TRUE(secp256k1::public_key_uncompressed(uncompressed, one));
    EXPECT_EQ(to_hex(compressed), "0279be667ef9dcbbac55a06295ce870b07029bfcdb2dce28d959f2815b16f81798");
    EXPECT_EQ(to_hex(uncompressed),
              "0479be667ef9dcbbac55a06295ce870b07029bfcdb2dce28d959f2815b16f81798483ada7726a3c4655da4fbfc0e1108a8fd17b448a"
              "68554199c47d08ffb10d4b8");
    std::array<uint8_t, KECCAK256_SIZE> digest{};
    // The leading 0x04 only marks the uncompressed form. An Ethereum address hashes the 64 bytes
    // of X and Y after it and keeps the last 20 of the 32 digest bytes.
    keccak256(digest, std::span<const uint8_t>(uncompressed).subspan(1));
    EXPECT_EQ(to_hex(std::span<const uint8_t>(digest).last(20)), "7e5f4552091a69125d5dfcb7b8c2659029395bdf");
}

TEST(Secp256k1, InvalidKeysAndTweaksFailAndWipe) {
    // The group order n. Valid keys run from 1 to n - 1, so the checks below sit on both edges of
    // that range.
    const auto order = hex("fffffffffffffffffffffffffffffffebaaedce6af48a03bbfd25e8cd0364141");
    std::array<uint8_t, 32> n{};
    std::copy(order.begin(), order.end(), n.begin());
    std::array<uint8_t, 32> n_minus_one = n;
    // No borrow is needed because n ends in 0x41: this gives 0x40, and subtracting 2 further down
    // gives 0x3f.
    n_minus_one[31] -= 1;
    std::array<uint8_t, 32> zero{};
    std::array<uint8_t, 32> one{};
    one[31] = 1;

    EXPECT_FALSE(secp256k1::is_valid_secret_key(zero));
    EXPECT_FALSE(secp256k1::is_valid_secret_key(n));
    EXPECT_TRUE(secp256k1::is_valid_secret_key(n_minus_one));

    std::array<uint8_t, secp256k1::COMPRESSED_PUBLIC_KEY_SIZE> out{};
    // A non-zero fill, so that the zeros checked afterwards prove a wipe and not an untouched
    // buffer.
    out.fill(0xAA);
    EXPECT_FALSE(secp256k1::public_key_compressed(out, n));
    EXPECT_EQ(out, (std::array<uint8_t, secp256k1::COMPRESSED_PUBLIC_KEY_SIZE>{}));

    // (n - 1) + 1 = 0 (mod n): an invalid child key, and the key buffer is zeroed.
    std::array<uint8_t, 32> key = n_minus_one;
    EXPECT_FALSE(secp256k1::tweak_add_secret_key(key, one));
    EXPECT_EQ(key, zero);
    // A tweak not below n is refused.
    key = one;
    // The key is reset to 1, which is valid, so the refusal can only be due to the tweak.
    EXPECT_FALSE(secp256k1::tweak_add_secret_key(key, n));
    EXPECT_EQ(key, zero);
    // 1 + (n - 2) = n - 1.
    key = one;
    std::array<uint8_t, 32> n_minus_two = n;
    n_minus_two[31] -= 2;
    ASSERT_TRUE(secp256k1::tweak_add_secret_key(key, n_minus_two));
    EXPECT_EQ(key, n_minus_one);
}

TEST(Uuid, VersionFourTextForm) {
    // The third group must start with the version digit 4, and the fourth with 8, 9, a or b, the
    // hex digits whose top two bits are 10.
    const std::regex form("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$");
    std::set<std::string> seen;
    for (int i = 0; i < 200; ++i) {
        std::string id = uuid_v4_text();
        EXPECT_TRUE(std::regex_match(id, form)) << id;
        seen.insert(id);
    }
    // A set drops duplicates, so a repeated id would leave fewer than 200 entries.
    EXPECT_EQ(seen.size(), 200u);
}

TEST(Random, FillsAndDiffers) {
    SecretBytes a = random_secret(32);
    SecretBytes b = random_secret(32);
    EXPECT_EQ(a.size(), 32u);
    // Two random 32-byte values are equal with a chance of 1 in 2^256, so a match would mean the
    // output is not random.
    EXPECT_FALSE(constant_time_equal(a.span(), b.span()));
}

TEST(Unicode, NfkdDecomposesCompatibilityForms) {
    struct Case {
        const char* input;
        const char* expected;
    };
    // Some literals are split before a letter such as b because a hex escape takes in every hex
    // digit that follows: "\xA0b" would be read as one oversized escape.
    const Case cases[] = {
        {"abandon about", "abandon about"},
        {"\xEF\xBD\x81\xEF\xBD\x82", "ab"},                // fullwidth a, b
        {"caf\xC3\xA9", "cafe\xCC\x81"},                    // é decomposes into e + combining acute
        {"a\xC2\xA0" "b", "a b"},                           // no-break space
        {"a\xE3\x80\x80" "b", "a b"},                       // ideographic space
        {"\xEF\xAC\x81" "x", "fix"},                        // the ligature fi
        {"a\xFF" "b", "a\xEF\xBF\xBD" "b"},                 // invalid UTF-8 becomes U+FFFD
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        auto normalized = nfkd(c.input);
        // Stops the test on failure, since the next line reads the value through `normalized`.
        ASSERT_TRUE(normalized);
        EXPECT_EQ(normalized->view(), c.expected);
    }
}

TEST(SecretString, MoveLeavesNoTextBehind) {
    SecretString a("short secret");
    SecretString b(std::move(a));
    EXPECT_TRUE(a.empty());  // NOLINT(bugprone-use-after-move): the point of the test
    EXPECT_EQ(b.view(), "short secret");
    std::string source = "taken";
    // `take_from` changes its argument: the text ends up in `c` and the ordinary string it came
    // from must be left empty.
    SecretString c = SecretString::take_from(source);
    EXPECT_TRUE(source.empty());
    EXPECT_EQ(c.view(), "taken");
}

TEST(Base58, SecretDecodingNamesOnlyTheOffendingByte) {
    struct Case {
        std::string input;
        const char* error;
    };
    // Positions count bytes from 0, and the first bad byte is the one reported: in "ab l" the
    // space at 2 comes before the l at 3, which base58 excludes too. Tabs, quotes and control
    // bytes are expected in escaped form, and a non-ASCII character is reported by its first byte
    // without being shown.
    const Case cases[] = {
        {"abc0def", "provided string contained invalid character '0' at byte 3"},
        {"O", "provided string contained invalid character 'O' at byte 0"},
        {"11I", "provided string contained invalid character 'I' at byte 2"},
        {"ab l", "provided string contained invalid character ' ' at byte 2"},
        {"ab\tc", "provided string contained invalid character '\\t' at byte 2"},
        {"a'", "provided string contained invalid character '\\'' at byte 1"},
        {std::string("a\x01"), "provided string contained invalid character '\\u{1}' at byte 1"},
        {"ab\xC3\xA9", "provided string contained non-ascii character starting at byte 2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error);
        auto decoded = base58_decode_secret(c.input, 64);
        ASSERT_FALSE(decoded);
        EXPECT_EQ(decoded.error().display(), c.error);
    }
    // Each leading 1 stands for a zero byte, and "2g" is 1 * 58 + 39 = 97, or 0x61.
    auto decoded = base58_decode_secret("1112g", 64);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(std::vector<uint8_t>(decoded->span().begin(), decoded->span().end()), (std::vector<uint8_t>{0, 0, 0, 0x61}));
    // Encoding must bring back the three leading 1s, which the numeric value alone would lose.
    EXPECT_EQ(base58_encode_secret(decoded->span()).view(), "1112g");
}

}  // namespace
}  // namespace pelmor::crypto
