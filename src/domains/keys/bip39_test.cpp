/*
 * Tests the mnemonic functions against published vectors, the exact error texts, equivalent
 * spellings of a phrase, the accepted entropy lengths and the ends of the word list. The vectors
 * check entropy to words and words to seed separately, while generated phrases go through a round
 * trip of encoding and checking. Most phrase tests enter through seed_from_phrase, so they also
 * show that errors from the checks beneath it arrive unchanged.
 */
#include "domains/keys/bip39.h"

#include <gtest/gtest.h>

#include "testing/hex.h"

#include <string>
#include <vector>

#include "platform/crypto/random.h"

namespace pelmor::keys {

using namespace crypto;
namespace {

using testing::hex;

// The sizes are compared first, so std::equal never reads past the end of `a`.
bool same_bytes(const SecretBytes& a, const std::vector<uint8_t>& b) {
    return a.size() == b.size() && std::equal(b.begin(), b.end(), a.data());
}

// The English vectors of the BIP-39 reference implementation (trezor/python-mnemonic,
// vectors.json): entropy, mnemonic, and the seed with the passphrase "TREZOR".
struct Vector {
    // Hex text of 16, 24 or 32 bytes, which makes phrases of 12, 18 or 24 words.
    const char* entropy;
    // Serves twice: as the expected output for the entropy and as the input for the seed.
    const char* mnemonic;
    // Hex text of the 64-byte seed.
    const char* seed;
};

// Four byte patterns at three lengths, then three irregular values. The patterns are easy to
// follow by hand: 80 80 begins with the bits 10000000 100, index 1028, which is "letter"; 7f 7f
// begins with 01111111 011, index 1019, "legal". For sixteen zero bytes the last word takes the 7
// remaining zero bits and the checksum bits 0011, index 3, "about". The last word therefore
// differs between lengths even where the pattern is the same.
const Vector VECTORS[] = {
    {"00000000000000000000000000000000",
     "abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon about",
     "c55257c360c07c72029aebc1b53c05ed0362ada38ead3e3e9efa3708e53495531f09a6987599d18264c1e1c92f2cf141630c7a3c4ab7c81b2f001698e7463b04"},
    {"7f7f7f7f7f7f7f7f7f7f7f7f7f7f7f7f",
     "legal winner thank year wave sausage worth useful legal winner thank yellow",
     "2e8905819b8723fe2c1d161860e5ee1830318dbf49a83bd451cfb8440c28bd6fa457fe1296106559a3c80937a1c1069be3a3a5bd381ee6260e8d9739fce1f607"},
    {"80808080808080808080808080808080",
     "letter advice cage absurd amount doctor acoustic avoid letter advice cage above",
     "d71de856f81a8acc65e6fc851a38d4d7ec216fd0796d0a6827a3ad6ed5511a30fa280f12eb2e47ed2ac03b5c462a0358d18d69fe4f985ec81778c1b370b652a8"},
    {"ffffffffffffffffffffffffffffffff",
     "zoo zoo zoo zoo zoo zoo zoo zoo zoo zoo zoo wrong",
     "ac27495480225222079d7be181583751e86f571027b0497b5b5d11218e0a8a13332572917f0f8e5a589620c6f15b11c61dee327651a14c34e18231052e48c069"},
    {"000000000000000000000000000000000000000000000000",
     "abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon agent",
     "035895f2f481b1b0f01fcf8c289c794660b289981a78f8106447707fdd9666ca06da5a9a565181599b79f53b844d8a71dd9f439c52a3d7b3e8a79c906ac845fa"},
    {"7f7f7f7f7f7f7f7f7f7f7f7f7f7f7f7f7f7f7f7f7f7f7f7f",
     "legal winner thank year wave sausage worth useful legal winner thank year wave sausage worth useful legal will",
     "f2b94508732bcbacbcc020faefecfc89feafa6649a5491b8c952cede496c214a0c7b3c392d168748f2d4a612bada0753b52a1c7ac53c1e93abd5c6320b9e95dd"},
    {"808080808080808080808080808080808080808080808080",
     "letter advice cage absurd amount doctor acoustic avoid letter advice cage absurd amount doctor acoustic avoid letter always",
     "107d7c02a5aa6f38c58083ff74f04c607c2d2c0ecc55501dadd72d025b751bc27fe913ffb796f841c49b1d33b610cf0e91d3aa239027f5e99fe4ce9e5088cd65"},
    {"ffffffffffffffffffffffffffffffffffffffffffffffff",
     "zoo zoo zoo zoo zoo zoo zoo zoo zoo zoo zoo zoo zoo zoo zoo zoo zoo when",
     "0cd6e5d827bb62eb8fc1e262254223817fd068a74b5b449cc2f667c3f1f985a76379b43348d952e2265b4cd129090758b3e3c2c49103b5051aac2eaeb890a528"},
    {"0000000000000000000000000000000000000000000000000000000000000000",
     "abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon art",
     "bda85446c68413707090a52022edd26a1c9462295029f2e60cd7c4f2bbd3097170af7a4d73245cafa9c3cca8d561a7c3de6f5d4a10be8ed2a5e608d68f92fcc8"},
    {"7f7f7f7f7f7f7f7f7f7f7f7f7f7f7f7f7f7f7f7f7f7f7f7f7f7f7f7f7f7f7f7f",
     "legal winner thank year wave sausage worth useful legal winner thank year wave sausage worth useful legal winner thank year wave sausage worth title",
     "bc09fca1804f7e69da93c2f2028eb238c227f2e9dda30cd63699232578480a4021b146ad717fbb7e451ce9eb835f43620bf5c514db0f8add49f5d121449d3e87"},
    {"8080808080808080808080808080808080808080808080808080808080808080",
     "letter advice cage absurd amount doctor acoustic avoid letter advice cage absurd amount doctor acoustic avoid letter advice cage absurd amount doctor acoustic bless",
     "c0c519bd0e91a2ed54357d9d1ebef6f5af218a153624cf4f2da911a0ed8f7a09e2ef61af0aca007096df430022f7a2b6fb91661a9589097069720d015e4e982f"},
    {"ffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff",
     "zoo zoo zoo zoo zoo zoo zoo zoo zoo zoo zoo zoo zoo zoo zoo zoo zoo zoo zoo zoo zoo zoo zoo vote",
     "dd48c104698c30cfe2b6142103248622fb7bb0ff692eebb00089b32d22484e1613912f0a5b694407be899ffd31ed3992c456cdf60f5d4564b8ba3f05a69890ad"},
    {"9e885d952ad362caeb4efe34a8e91bd2",
     "ozone drill grab fiber curtain grace pudding thank cruise elder eight picnic",
     "274ddc525802f7c828d8ef7ddbcdc5304e87ac3535913611fbbfa986d0c9e5476c91689f9c8a54fd55bd38606aa6a8595ad213d4c9c9f9aca3fb217069a41028"},
    {"6610b25967cdcca9d59875f5cb50b0ea75433311869e930b",
     "gravity machine north sort system female filter attitude volume fold club stay feature office ecology stable narrow fog",
     "628c3827a8823298ee685db84f55caa34b5cc195a778e52d45f59bcf75aba68e4d7590e101dc414bc1bbd5737666fbbef35d1f1903953b66624f910feef245ac"},
    {"68a79eaca2324873eacc50cb9c6eca8cc68ea5d936f98787c60c7ebc74e6ce7c",
     "hamster diagram private dutch cause delay private meat slide toddler razor book happy fancy gospel tennis maple dilemma loan word shrug inflict delay length",
     "64c87cde7e12ecf6704ab95bb1408bef047c22db4cc7491c4271d170a1b213d20b385bc1588d9c7b38f1b39d415665b8a9030c9ec653d75e65f847d8fc1fc440"},
};

TEST(Bip39, ReferenceVectors) {
    for (const Vector& v : VECTORS) {
        SCOPED_TRACE(v.entropy);  // published test data, not a user's secret
        auto mnemonic = mnemonic_from_entropy(hex(v.entropy));
        ASSERT_TRUE(mnemonic);
        EXPECT_EQ(mnemonic->view(), v.mnemonic);
        // The seed is computed from the published phrase and not from the one generated above, so
        // a fault in one direction does not disturb the check of the other.
        auto seed = mnemonic_to_seed(v.mnemonic, "TREZOR");
        ASSERT_TRUE(seed);
        EXPECT_TRUE(same_bytes(*seed, hex(v.seed)));
    }
}

// The seed the program uses has the empty passphrase. Value from the same reference code.
TEST(Bip39, SeedFromPhraseUsesTheEmptyPassphrase) {
    // The same phrase as the first vector, yet a different seed: the passphrase is part of the
    // salt, so nothing carries over from the "TREZOR" value.
    auto seed = seed_from_phrase(
        "abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon about");
    ASSERT_TRUE(seed);
    EXPECT_TRUE(same_bytes(*seed, hex("5eb00bbddcf069084889a8ab9155568165f5c453ccb85e70811aaed6f6da5fc19a5ac40b389cd370"
                                      "d086206dec8aa6c43daea6690f20ad3d8d48b2d2ce9e38e4")));
}

TEST(Bip39, InvalidPhrasesFailWithTheirTexts) {
    // Ten times "abandon" plus "about": one word short of the smallest allowed count, with every
    // word in the list, so only the count can be at fault.
    const std::string eleven = "abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon about";
    // Each phrase is built to fail at one particular check. Twelve times "abandon" passes count
    // and lookup, but its checksum bits are 0000 where the hash asks for 0011. Changed capitals at
    // the first and last positions show that lookup is case-sensitive and that positions run from
    // 0 to 11. The literal with the diaeresis is split in two because a hex escape would otherwise
    // swallow the "aba" that follows it.
    const std::pair<std::string, const char*> cases[] = {
        {eleven, "invalid mnemonic: mnemonic has an invalid word count: 11. Word count must be 12, 15, 18, 21, or 24"},
        {"", "invalid mnemonic: mnemonic has an invalid word count: 0. Word count must be 12, 15, 18, 21, or 24"},
        // The count comes before any word is looked up.
        {"x y z", "invalid mnemonic: mnemonic has an invalid word count: 3. Word count must be 12, 15, 18, 21, or 24"},
        {"ABANDON abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon about",
         "invalid mnemonic: mnemonic contains an unknown word (word 0)"},
        {"abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon Zoo",
         "invalid mnemonic: mnemonic contains an unknown word (word 11)"},
        {"abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon",
         "invalid mnemonic: the mnemonic has an invalid checksum"},
        {"zoo zoo zoo zoo zoo zoo zoo zoo zoo zoo zoo zoo zoo zoo zoo",
         "invalid mnemonic: the mnemonic has an invalid checksum"},
        // A diaeresis decomposes into a space and a combining mark: two words, the second unknown.
        {"abandon\xC2\xA8" "abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon about",
         "invalid mnemonic: mnemonic contains an unknown word (word 1)"},
    };
    for (const auto& [phrase, text] : cases) {
        // The trace shows the expected text, not the phrase, which keeps the empty phrase
        // recognisable in a failure report.
        SCOPED_TRACE(text);
        auto seed = seed_from_phrase(phrase);
        ASSERT_FALSE(seed);
        EXPECT_EQ(seed.error().display(), text);
    }
}

TEST(Bip39, WhitespaceAndCompatibilityFormsGiveTheSameSeed) {
    const std::string plain = "legal winner thank year wave sausage worth useful legal winner thank yellow";
    // The plain phrase sets the reference; the test compares seeds with each other and needs no
    // published value.
    auto expected = seed_from_phrase(plain);
    ASSERT_TRUE(expected);
    // Covers blanks at the ends, runs of mixed ASCII white space, and Unicode spaces. NFKD turns
    // U+3000 and U+00A0 into ordinary spaces but leaves U+2028 as it is, so that one depends on
    // the splitter's own white space test. Fullwidth letters become ASCII through NFKD before the
    // lookup.
    const std::string variants[] = {
        "  legal winner thank year wave sausage worth useful legal winner thank yellow\n",
        "legal\twinner  thank\nyear\r\nwave sausage worth useful legal winner thank yellow",
        "legal\xE3\x80\x80winner\xC2\xA0thank\xE2\x80\xA8year wave sausage worth useful legal winner thank yellow",
        "\xEF\xBD\x8C\xEF\xBD\x85\xEF\xBD\x87\xEF\xBD\x81\xEF\xBD\x8C winner thank year wave sausage worth useful legal "
        "winner thank yellow",  // "legal" in fullwidth letters
    };
    for (const std::string& variant : variants) {
        auto seed = seed_from_phrase(variant);
        ASSERT_TRUE(seed) << seed.error().display();
        EXPECT_TRUE(constant_time_equal(seed->span(), expected->span()));
    }
}

TEST(Bip39, EntropyLengthsAndGeneratedPhrases) {
    // 0, 12 and 36 are multiples of four outside the range 16 to 32, so only the range test stops
    // them; 15 and 17 lie next to a valid length and are stopped by the lower bound and by the
    // multiple-of-four test.
    for (size_t size : {0u, 12u, 15u, 17u, 36u}) {
        std::vector<uint8_t> entropy(size, 7);
        auto mnemonic = mnemonic_from_entropy(entropy);
        ASSERT_FALSE(mnemonic);
        EXPECT_EQ(mnemonic.error().display(), "failed to create mnemonic from entropy");
    }
    // Random entropy differs on each run, so the loop checks properties that hold for any value
    // and not fixed words.
    for (int i = 0; i < 20; ++i) {
        SecretBytes entropy = random_secret(16);
        auto mnemonic = mnemonic_from_entropy(entropy.span());
        ASSERT_TRUE(mnemonic);
        // A generated phrase must pass the full check, checksum included, which ties the bit order
        // of the encoder to that of the checker.
        auto normalized = normalize_mnemonic(mnemonic->view());
        ASSERT_TRUE(normalized);
        // Generated phrases are already in normal form: lower-case ASCII words with single spaces,
        // so normalising changes nothing.
        EXPECT_TRUE(normalized->view() == mnemonic->view());
        // 16 bytes make 12 words, hence 11 separators and none at either end.
        EXPECT_EQ(std::count(mnemonic->view().begin(), mnemonic->view().end(), ' '), 11);
    }
}

TEST(Bip39, WordListIsTheEnglishList) {
    auto words = bip39_english_words();
    EXPECT_EQ(words.front(), "abandon");
    EXPECT_EQ(words.back(), "zoo");
    // The first and last indexes pin the numbering to 0 through 2047, the full range of 11 bits.
    EXPECT_EQ(bip39_word_index("abandon"), 0);
    EXPECT_EQ(bip39_word_index("zoo"), 2047);
    // "Z" sorts before "a" in byte order, so the search lands on the first entry and the equality
    // test turns it away.
    EXPECT_EQ(bip39_word_index("Zoo"), std::nullopt);
    EXPECT_EQ(bip39_word_index(""), std::nullopt);
}

}  // namespace
}  // namespace pelmor::keys
