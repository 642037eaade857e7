/*
 * Checks key derivation at two depths: single child steps of ed25519 and secp256k1 against
 * published vectors, then the phrase-level functions against known accounts, exact error texts and
 * one another. The vector tests carry one `ExtendedKey` down a chain, so each step starts from the
 * key the step before produced. The phrase-level tests start from one test phrase and compare
 * finished texts, including a `SolanaWallets` range against single derivations. The last tests
 * cover the path texts, the index read back out of them, and the hex writer. The tests share only
 * constants, so they can run in any order.
 */
#include "domains/keys/derivation.h"

#include <gtest/gtest.h>

#include "testing/hex.h"

#include <string>
#include <vector>

#include "platform/crypto/base58.h"

namespace pelmor::keys {

using namespace crypto;
namespace {

// Added to an index, it selects the hardened child: `0 + H` is 2147483648, and the largest sum in
// the tables, `2147483647 + H`, is 4294967295, which still fits uint32_t.
constexpr uint32_t H = HARDENED_OFFSET;

using testing::hex;

// The sizes are compared first because this form of std::equal takes no end for its second range:
// with a shorter `a` it would read past it. A wrong length therefore counts as a mismatch.
bool same(std::span<const uint8_t> a, std::string_view expected_hex) {
    auto expected = hex(expected_hex);
    return a.size() == expected.size() && std::equal(expected.begin(), expected.end(), a.begin());
}

// Both values are hex text of 32 bytes. The index is relative to the row before, so dropping or
// reordering a row breaks the rows after it.
struct Step {
    uint32_t index;  // the child index; the first step of a chain is the master key (index unused)
    const char* chain_code;
    const char* private_key;
};

// The rows are one line of descent from `seed`: row i is a child of row i-1. In the first ed25519
// chain, row 2 is therefore m/0'/1'.
struct Chain {
    const char* seed;
    std::vector<Step> steps;
};

// 16 bytes once decoded. Both curves start from it, and their different HMAC keys give different
// masters.
const char SEED1[] = "000102030405060708090a0b0c0d0e0f";
// The two literals join into one string of 128 digits, 64 bytes.
const char SEED2[] =
    "fffcf9f6f3f0edeae7e4e1dedbd8d5d2cfccc9c6c3c0bdbab7b4b1aeaba8a5a29f9c999693908d8a8784817e7b7875726f6c696663605d5a5754"
    "514e4b484542";

// SLIP-0010, "Test vector 1 for ed25519" and "Test vector 2 for ed25519".
const Chain ED25519[] = {
    {SEED1,
     {{0, "90046a93de5380a72b5e45010748567d5ea02bbf6522f979e05c0d8d8ca9fffb",
       "2b4be7f19ee27bbf30c667b642d5f4aa69fd169872f8fc3059c08ebae2eb19e7"},
      {0 + H, "8b59aa11380b624e81507a27fedda59fea6d0b779a778918a2fd3590e16e9c69",
       "68e0fe46dfb67e368c75379acec591dad19df3cde26e63b93a8e704f1dade7a3"},
      {1 + H, "a320425f77d1b5c2505a6b1b27382b37368ee640e3557c315416801243552f14",
       "b1d0bad404bf35da785a64ca1ac54b2617211d2777696fbffaf208f746ae84f2"},
      {2 + H, "2e69929e00b5ab250f49c3fb1c12f252de4fed2c1db88387094a0f8c4c9ccd6c",
       "92a5b23c0b8a99e37d07df3fb9966917f5d06e02ddbd909c7e184371463e9fc9"},
      {2 + H, "8f6d87f93d750e0efccda017d662a1b31a266e4a6f5993b15f5c1f07f74dd5cc",
       "30d1dc7e5fc04c31219ab25a27ae00b50f6fd66622f6e9c913253d6511d1e662"},
      {1000000000 + H, "68789923a0cac2cd5a29172a475fe9e0fb14cd6adb5ad98a3fa70333e7afa230",
       "8f94d394a8e8fd6b1bc2f3f49f5c47e385281d5c17e65324b0f62483e37e8793"}}},
    {SEED2,
     {{0, "ef70a74db9c3a5af931b5fe73ed8e1a53464133654fd55e7a66f8570b8e33c3b",
       "171cb88b1b3c1db25add599712e36245d75bc65a1a5c9e18d76f9f2b1eab4012"},
      {0 + H, "0b78a3226f915c082bf118f83618a618ab6dec793752624cbeb622acb562862d",
       "1559eb2bbec5790b0c65d8693e4d0875b1747f4970ae8b650486ed7470845635"},
      {2147483647 + H, "138f0b2551bcafeca6ff2aa88ba8ed0ed8de070841f0c4ef0165df8181eaad7f",
       "ea4f5bfe8694d8bb74b7b59404632fd5968b774ed545e810de9c32a4fb4192f4"},
      {1 + H, "73bd9fff1cfbde33a1b846c27085f711c0fe2d66fd32e139d3ebc28e5a4a6b90",
       "3757c7577170179c7868353ada796c839135b3d30554bbb74a4b1e4a5a58505c"},
      {2147483646 + H, "0902fe8a29f9140480a00ef244bd183e8a13288e4412d8389d140aac1794825a",
       "5837736c89570de861ebc173b1086da4f505d4adb387c6a1b1342d5e4ac9ec72"},
      {2 + H, "5d70af781f3a37b829f0d060924d5e960bdc02e85423494afc0b1a41bbe196d4",
       "551d333177df541ad876a60ea71f00447931c0a9da16f227c11ea080d7391b8d"}}},
};

// BIP-32 test vectors 1 and 2, in the hex form of SLIP-0010 ("Test vector 1/2 for secp256k1").
const Chain SECP256K1[] = {
    {SEED1,
     {{0, "873dff81c02f525623fd1fe5167eac3a55a049de3d314bb42ee227ffed37d508",
       "e8f32e723decf4051aefac8e2c93c9c5b214313817cdb01a1494b917c8436b35"},
      {0 + H, "47fdacbd0f1097043b78c63c20c34ef4ed9a111d980047ad16282c7ae6236141",
       "edb2e14f9ee77d26dd93b4ecede8d16ed408ce149b6cd80b0715a2d911a0afea"},
      {1, "2a7857631386ba23dacac34180dd1983734e444fdbf774041578e9b6adb37c19",
       "3c6cb8d0f6a264c91ea8b5030fadaa8e538b020f0a387421a12de9319dc93368"},
      {2 + H, "04466b9cc8e161e966409ca52986c584f07e9dc81f735db683c3ff6ec7b1503f",
       "cbce0d719ecf7431d88e6a89fa1483e02e35092af60c042b1df2ff59fa424dca"},
      {2, "cfb71883f01676f587d023cc53a35bc7f88f724b1f8c2892ac1275ac822a3edd",
       "0f479245fb19a38a1954c5c7c0ebab2f9bdfd96a17563ef28a6a4b1a2a764ef4"},
      {1000000000, "c783e67b921d2beb8f6b389cc646d7263b4145701dadd2161548a8b078e65e9e",
       "471b76e389e528d6de6d816857e012c5455051cad6660850e58372a6c3e6e7c8"}}},
    {SEED2,
     {{0, "60499f801b896d83179a4374aeb7822aaeaceaa0db1f85ee3e904c4defbd9689",
       "4b03d6fc340455b363f51020ad3ecca4f0850280cf436c70c727923f6db46c3e"},
      {0, "f0909affaa7ee7abe5dd4e100598d4dc53cd709d5a5c2cac40e7412f232f7c9c",
       "abe74a98f6c7eabee0428f53798f0ab8aa1bd37873999041703c742f15ac7e1e"},
      {2147483647 + H, "be17a268474a6bb9c61e1d720cf6215e2a88c5406c4aee7b38547f585c9a37d9",
       "877c779ad9687164e9c2f4f0f4ff0340814392330693ce95a58fe18fd52e6e93"},
      {1, "f366f48f1ea9f2d1d3fe958c95ca84ea18e4c4ddb9366c336c927eb246fb38cb",
       "704addf544a06e5ee4bea37098463c23613da32020d604506da8c0518e1da4b7"},
      {2147483646 + H, "637807030d55d01f9a0cb3a7839515d796bd07706386a6eddf06cc29a65a0e29",
       "f1c7c871a54a804afe328b4c83a1c33b8e5ff48f5087273f04efa83b247d6a2d"},
      {2, "9452b549be8cea3ecb7a84bec10dcfd94afe4d129ebfd3b3cb58eedf394ed271",
       "bb7d39bdb83ecf58f2fd82b6d918341cbef428661ef01ab97c28a4842125ac23"}}},
};

TEST(Slip10, Ed25519PublishedVectors) {
    for (const Chain& chain : ED25519) {
        auto seed = hex(chain.seed);
        ExtendedKey key = slip10::ed25519_master(seed);
        for (size_t i = 0; i < chain.steps.size(); ++i) {
            SCOPED_TRACE(chain.steps[i].chain_code);
            // Row 0 checks the master as it is; from row 1 on the key is first replaced by its
            // child. A wrong step also spoils the rows below it, so the first failing trace is the
            // one to look at.
            if (i > 0) {
                auto next = slip10::ed25519_child(key, chain.steps[i].index);
                // ASSERT ends the test here, because the line below needs a value and the chain
                // cannot go on without its parent.
                ASSERT_TRUE(next);
                key = std::move(next).value();
            }
            // The chain code is checked as well as the key because it keys the HMAC of the next
            // step: an error in it would leave this key right and the next one wrong.
            EXPECT_TRUE(same(key.chain_code(), chain.steps[i].chain_code));
            EXPECT_TRUE(same(key.key(), chain.steps[i].private_key));
        }
    }
    ExtendedKey master = slip10::ed25519_master(hex(SEED1));
    // An index below 2^31 must come back as an error, not be hardened silently: 0 is refused here,
    // while `0 + H` in the table gives a child.
    EXPECT_FALSE(slip10::ed25519_child(master, 0));
}

// The same walk as for ed25519, but these rows mix hardened and normal children, such as `0 + H`
// followed by 1. That covers both forms of HMAC input: the parent private key for a hardened
// child, the compressed parent public key for a normal one.
TEST(Bip32, PublishedVectors) {
    for (const Chain& chain : SECP256K1) {
        auto seed = hex(chain.seed);
        auto master = bip32::master(seed);
        // Unlike the ed25519 master, this one is a Result: BIP-32 rejects a master key that is
        // zero or not below the curve order.
        ASSERT_TRUE(master);
        ExtendedKey key = std::move(master).value();
        for (size_t i = 0; i < chain.steps.size(); ++i) {
            SCOPED_TRACE(chain.steps[i].chain_code);
            if (i > 0) {
                auto next = bip32::child(key, chain.steps[i].index);
                ASSERT_TRUE(next);
                key = std::move(next).value();
            }
            EXPECT_TRUE(same(key.chain_code(), chain.steps[i].chain_code));
            EXPECT_TRUE(same(key.key(), chain.steps[i].private_key));
        }
    }
}

// Twelve words, the last of which carries the checksum, so the phrase passes validation.
const char TEST_PHRASE[] = "abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon about";

// The first Solana and EVM accounts of the BIP-39 test phrase, as wallets and ethers publish them.
TEST(Derivation, KnownAccountsOfTheTestPhrase) {
    auto solana = derive_solana_keypair(TEST_PHRASE, 0);
    ASSERT_TRUE(solana);
    EXPECT_EQ(solana->public_key, "HAgk14JpMQLgt6rVgv7cBQFJWFto5Dqxi472uT3DKpqk");
    // The keypair holds the private half first and the public key in its last 32 bytes. Comparing
    // that tail with the decoded public text shows that both texts belong to the same wallet.
    auto keypair = base58_decode(solana->secret_key.view(), 64);
    ASSERT_TRUE(keypair);
    ASSERT_EQ(keypair->size(), 64u);
    auto public_key = base58_decode(solana->public_key, 32);
    ASSERT_TRUE(public_key);
    EXPECT_TRUE(std::equal(public_key->begin(), public_key->end(), keypair->begin() + 32));

    auto evm = derive_evm_key(TEST_PHRASE, 0);
    ASSERT_TRUE(evm);
    EXPECT_EQ(evm->public_key, "0x9858effd232b4033e47d90003d41ec34ecaeda94");
    // Comparing inside EXPECT_TRUE makes a mismatch report only a false condition, where EXPECT_EQ
    // would print both texts.
    EXPECT_TRUE(evm->secret_key.view() == "0x117e13ce84f3e1bd644f621f87f6b4bff11321978daa4f8d7bc38765c2f93acc");
}

TEST(Derivation, DeterministicPerIndexAndScheme) {
    auto a0 = derive_solana_keypair(TEST_PHRASE, 0);
    // The same twelve words with leading, trailing and doubled whitespace, a tab and newlines: the
    // spacing must not reach the seed, or every key would change.
    auto a0_again = derive_solana_keypair("  abandon abandon abandon abandon abandon abandon\tabandon abandon abandon "
                                          "abandon\n\nabandon about \n",
                                          0);
    auto a1 = derive_solana_keypair(TEST_PHRASE, 1);
    auto e0 = derive_evm_key(TEST_PHRASE, 0);
    auto e1 = derive_evm_key(TEST_PHRASE, 1);
    ASSERT_TRUE(a0 && a0_again && a1 && e0 && e1);
    EXPECT_EQ(a0->public_key, a0_again->public_key);
    EXPECT_TRUE(a0->secret_key.view() == a0_again->secret_key.view());
    EXPECT_NE(a0->public_key, a1->public_key);
    EXPECT_FALSE(a0->secret_key.view() == a1->secret_key.view());
    EXPECT_NE(e0->public_key, e1->public_key);
    // Each EVM text has its fixed length and no upper-case letter.
    for (const DerivedKey* key : {&*e0, &*e1}) {
        // 42 is "0x" plus 40 digits for a 20-byte address, 66 is "0x" plus 64 digits for a 32-byte
        // key; a dropped leading zero would shorten the text. The case checks below also rule out
        // the mixed-case checksum form of an address.
        EXPECT_EQ(key->public_key.size(), 42u);
        EXPECT_EQ(key->secret_key.size(), 66u);
        EXPECT_TRUE(std::none_of(key->public_key.begin(), key->public_key.end(), ::isupper));
        EXPECT_TRUE(std::none_of(key->secret_key.view().begin(), key->secret_key.view().end(), ::isupper));
    }
    // The Solana and EVM keys of one phrase and index are unrelated.
    auto solana_secret = base58_decode(a0->secret_key.view(), 64);
    ASSERT_TRUE(solana_secret);
    // The first 32 bytes are the private half. Written as prefixed hex they have the same form as
    // the EVM secret, so the comparison is between keys and not between encodings.
    std::string solana_hex = to_prefixed_hex(std::span<const uint8_t>(*solana_secret).first(32));
    EXPECT_FALSE(solana_hex == e0->secret_key.view());
}

TEST(Derivation, FailuresAreThePhraseTextsOrTheIndexRange) {
    const std::string eleven = "abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon about";
    // Both functions have the same signature, so one loop holds them to the same texts. The list
    // deduces a single pointer type and would no longer compile if one signature changed.
    for (auto derive : {&derive_solana_keypair, &derive_evm_key}) {
        auto short_phrase = derive(eleven, 0);
        ASSERT_FALSE(short_phrase);
        EXPECT_EQ(short_phrase.error().display(),
                  "invalid mnemonic: mnemonic has an invalid word count: 11. Word count must be 12, 15, 18, 21, or 24");
        // 2^31 is the first index refused, and 2^31 - 1 below is the last one that must still
        // derive.
        auto big_index = derive(TEST_PHRASE, 2147483648u);
        ASSERT_FALSE(big_index);
        EXPECT_EQ(big_index.error().display(), "account index 2147483648 is out of range (must be below 2147483648)");
        EXPECT_TRUE(derive(TEST_PHRASE, 2147483647u));
    }
}

// A range is the indexes' own derivations, in order, whatever share of it each thread took;
// indexes out of range fail in their own places.
TEST(Derivation, ARangeIsEachIndexDerivedOnItsOwn) {
    auto wallets = SolanaWallets::from_phrase(TEST_PHRASE);
    ASSERT_TRUE(wallets);
    struct Case {
        uint32_t first;
        uint32_t count;
        size_t expected_size;
    };
    // The cases are an empty range, one index, many indexes, a range across the limit and one cut
    // short. From H - 3, six indexes give three wallets (up to 2147483647) and three errors. From
    // 0xFFFFFFF0, only 15 of 100 fit before `first + count` would pass 0xFFFFFFFF, and all 15 are
    // errors.
    for (const Case& c : {Case{0, 0, 0}, Case{5, 1, 1}, Case{0, 100, 100}, Case{H - 3, 6, 6},
                          Case{0xFFFFFFF0u, 100, 15}}) {
        SCOPED_TRACE(c.first);
        auto range = wallets->derive_range(c.first, c.count);
        ASSERT_EQ(range.size(), c.expected_size);
        for (uint32_t i = 0; i < range.size(); ++i) {
            auto single = wallets->derive(c.first + i);
            // Both sides must agree on success before either is read, so the branches below can
            // use value or error of both.
            ASSERT_EQ(bool(range[i]), bool(single)) << i;
            if (single) {
                EXPECT_EQ(range[i]->public_key, single->public_key);
                EXPECT_TRUE(range[i]->secret_key.view() == single->secret_key.view());
            } else {
                // The error text names its index, so equal texts also show that the failure sits
                // in its own place in the range.
                EXPECT_EQ(range[i].error().display(), single.error().display());
            }
        }
    }
}

TEST(Derivation, PathsAndTheirIndexes) {
    EXPECT_EQ(solana_derivation_path(7), "m/44'/501'/7'/0'");
    EXPECT_EQ(evm_derivation_path(7), "m/44'/60'/0'/0/7");
    // Reading is looser than writing: a leading plus, leading zeros, repeated slashes and a
    // missing tail are accepted in the Solana form. It is bounded by uint32_t and not by the
    // derivation limit, so 4294967295 is read although no wallet derives from it, and 4294967296
    // gives none instead of wrapping to 0. The EVM index takes no apostrophe.
    const std::pair<const char*, std::optional<uint32_t>> cases[] = {
        {"m/44'/501'/7'/0'", 7},
        {"m/44'/60'/0'/0/7", 7},
        {"m/44'/501'/0'/0'", 0},
        {"m/44'/501'/4294967295'/0'", 4294967295u},
        {"m/44'/501'/+12'/0'", 12},
        {"m/44'/501'/007'/0'", 7},
        {"m/44'/501'//9//'/0'", 9},
        {"m/44'/501'/9", 9},
        {"m/44'/60'/0'/0/+3", 3},
        {"imported", std::nullopt},
        {"m/44'/501'", std::nullopt},
        {"m/44'/501'/x'/0'", std::nullopt},
        {"m/44'/501'/4294967296'/0'", std::nullopt},
        {"m/44'/501'/-1'/0'", std::nullopt},
        {"m/44'/501'/'/0'", std::nullopt},
        {"m/44'/501'/+'/0'", std::nullopt},
        {"m/44'/501'/ 7'/0'", std::nullopt},
        {"m/44'/60'/0'/0/", std::nullopt},
        {"m/44'/60'/0'/0/7'", std::nullopt},
        {"m/44'/60'/0'/0/4294967296", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [path, index] : cases) {
        SCOPED_TRACE(path);
        // The optionals are compared whole, so an index of 0 and no index at all stay distinct.
        EXPECT_EQ(derivation_index_of_path(path), index);
    }
}

TEST(Derivation, PrefixedHex) {
    // No bytes still give the prefix, not an empty text.
    EXPECT_EQ(to_prefixed_hex({}), "0x");
    const uint8_t bytes[] = {0x00, 0x0f, 0xab, 0xff};
    // 0x00 and 0x0f keep their leading zeros, so the text has two digits per byte.
    EXPECT_EQ(to_prefixed_hex(bytes), "0x000fabff");
}

}  // namespace
}  // namespace pelmor::keys
