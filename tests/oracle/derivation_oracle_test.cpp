// Runs derivation_oracle.mjs (bip39, ed25519-hd-key + @noble/ed25519, ethers) and checks that
// the C++ derivation gives the same words, seeds, keys, addresses and Keccak digests for many
// random phrases and indexes. Keys are compared, never printed: a failure names the record's
// line and field only.

#include <gtest/gtest.h>

#include "testing/hex.h"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "domains/keys/bip39.h"
#include "domains/keys/derivation.h"
#include "platform/crypto/hash.h"

namespace pelmor::keys {

using namespace crypto;
namespace {

// Both the script's argument and the exact number of "phrase" records expected below, so a fixture
// made with another count fails the test.
constexpr int PHRASE_COUNT = 120;  // as tests/oracle/CMakeLists.txt asks of the fixture

using testing::hex;

// The fixture's output when CTest ran it; otherwise (a test run by hand) the script itself.
std::string oracle_output() {
    {
        // A missing file reads as empty text, just like an empty one, and both fall through to
        // running the script.
        std::ifstream in(PELMOR_ORACLE_OUTPUT);
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (!text.empty())
            return text;
    }
    // With neither the file nor this variable there are no records, and the tests then fail on
    // their record counts instead of passing with nothing compared.
    const char* dir = std::getenv("PELMOR_ORACLE_DIR");
    if (dir == nullptr)
        return {};
    std::string command = "node '" + std::string(dir) + "/derivation_oracle.mjs' " + std::to_string(PHRASE_COUNT);
    // pclose runs on every way out of the function; unique_ptr does not call it when popen
    // returned null.
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    if (!pipe)
        return {};
    std::string output;
    std::array<char, 65536> buffer{};
    size_t got = 0;
    // Appends exactly the bytes read, so a record split between two reads is whole again before it
    // is parsed.
    while ((got = fread(buffer.data(), 1, buffer.size(), pipe.get())) > 0)
        output.append(buffer.data(), got);
    return output;
}

std::vector<nlohmann::json> run_oracle() {
    const std::string output = oracle_output();
    std::vector<nlohmann::json> records;
    size_t start = 0;
    while (start < output.size()) {
        size_t end = output.find('\n', start);
        // A last line without a newline ends at the end of the text; start then becomes size + 1
        // and the loop stops. Empty lines give no record.
        if (end == std::string::npos)
            end = output.size();
        if (end > start)
            records.push_back(nlohmann::json::parse(output.substr(start, end - start)));
        start = end + 1;
    }
    return records;
}

class DerivationOracle : public ::testing::Test {
protected:
    // Runs once for the whole suite, so the tests share one run of the oracle and its parsed
    // records.
    static void SetUpTestSuite() { s_records = new std::vector<nlohmann::json>(run_oracle()); }
    static void TearDownTestSuite() {
        delete s_records;
        s_records = nullptr;
    }
    // Pairs each record with its 1-based position, which is its output line as long as no empty
    // line came before it. The pointers go into s_records and hold until the suite is torn down,
    // as nothing is added after setup.
    static std::vector<std::pair<size_t, const nlohmann::json*>> of_kind(std::string_view kind) {
        std::vector<std::pair<size_t, const nlohmann::json*>> found;
        for (size_t i = 0; i < s_records->size(); ++i) {
            if ((*s_records)[i]["kind"] == kind)
                found.emplace_back(i + 1, &(*s_records)[i]);
        }
        return found;
    }
    static std::vector<nlohmann::json>* s_records;
};

std::vector<nlohmann::json>* DerivationOracle::s_records = nullptr;

TEST_F(DerivationOracle, WordListMatches) {
    auto lists = of_kind("wordlist");
    ASSERT_EQ(lists.size(), 1u) << "the oracle did not run: is node installed and `npm ci` done in tests/oracle?";
    std::string ours;
    // Joins with single spaces and none in front, so the comparison covers the order of the words
    // as well as their spelling. The order matters because BIP-39 encodes bits as positions in the
    // list.
    for (std::string_view word : bip39_english_words())
        ours.append(ours.empty() ? "" : " ").append(word);
    EXPECT_EQ(ours, (*lists[0].second)["words"].get<std::string>());
}

TEST_F(DerivationOracle, PhrasesSeedsAndKeysMatch) {
    auto phrases = of_kind("phrase");
    ASSERT_EQ(phrases.size(), static_cast<size_t>(PHRASE_COUNT));
    size_t keys_compared = 0;
    for (const auto& [line, record] : phrases) {
        SCOPED_TRACE("oracle line " + std::to_string(line));
        const std::string phrase = (*record)["phrase"].get<std::string>();
        auto mnemonic = mnemonic_from_entropy(hex((*record)["entropy"].get<std::string>()));
        ASSERT_TRUE(mnemonic);
        // EXPECT_TRUE on a comparison, here and for seeds and secrets, because EXPECT_EQ would
        // print both values when they differ.
        EXPECT_TRUE(mnemonic->view() == phrase) << "mnemonic from entropy differs";
        // Starts from the oracle's phrase, not from the mnemonic built above, so a fault in the
        // entropy step does not also show up as wrong seeds and keys.
        auto seed = seed_from_phrase(phrase);
        ASSERT_TRUE(seed);
        auto expected_seed = hex((*record)["seed"].get<std::string>());
        EXPECT_TRUE(constant_time_equal(seed->span(), expected_seed)) << "seed differs";

        // Each index both on its own and from one object per phrase, as a scan derives them.
        auto solana_wallets = SolanaWallets::from_phrase(phrase);
        auto evm_wallets = EvmWallets::from_phrase(phrase);
        ASSERT_TRUE(solana_wallets && evm_wallets);
        for (const auto& derived : (*record)["derived"]) {
            auto index = derived["index"].get<uint32_t>();
            SCOPED_TRACE("index " + std::to_string(index));
            // The ASSERT returns from the lambda alone: a failed derivation is never dereferenced,
            // and the remaining keys are still compared. Public keys may be printed, so they use
            // EXPECT_EQ.
            auto expect_key = [&](const Result<DerivedKey>& key, const char* public_name, const char* secret_name) {
                ASSERT_TRUE(key);
                EXPECT_EQ(key->public_key, derived[public_name].get<std::string>());
                EXPECT_TRUE(key->secret_key.view() == derived[secret_name].get<std::string>())
                    << secret_name << " differs";
            };
            expect_key(derive_solana_keypair(phrase, index), "sol_public", "sol_secret");
            expect_key(solana_wallets->derive(index), "sol_public", "sol_secret");
            expect_key(derive_evm_key(phrase, index), "evm_public", "evm_secret");
            expect_key(evm_wallets->derive(index), "evm_public", "evm_secret");
            // Counts derived indexes, not the four checks made for each. The floor below, 2 * 120
            // = 240, keeps records with empty "derived" lists from passing unnoticed.
            ++keys_compared;
        }
    }
    EXPECT_GE(keys_compared, 2u * PHRASE_COUNT);
}

TEST_F(DerivationOracle, ChecksumValidationAgrees) {
    auto cases = of_kind("validate");
    ASSERT_FALSE(cases.empty());
    size_t valid = 0;
    for (const auto& [line, record] : cases) {
        SCOPED_TRACE("oracle line " + std::to_string(line));
        bool expected = (*record)["valid"].get<bool>();
        auto normalized = normalize_mnemonic((*record)["phrase"].get<std::string>());
        EXPECT_EQ(normalized.ok(), expected);
        if (!normalized) {
            // Each refused phrase must fail on its checksum, so the oracle's invalid cases need
            // known words and an accepted length.
            EXPECT_EQ(normalized.error().display(), "invalid mnemonic: the mnemonic has an invalid checksum");
        }
        valid += expected ? 1 : 0;
    }
    // Requires at least one invalid phrase; otherwise a normalizer that accepts everything would
    // pass.
    EXPECT_LT(valid, cases.size());
}

TEST_F(DerivationOracle, Keccak256Agrees) {
    auto cases = of_kind("keccak");
    ASSERT_FALSE(cases.empty());
    for (const auto& [line, record] : cases) {
        SCOPED_TRACE("oracle line " + std::to_string(line));
        auto data = hex((*record)["data"].get<std::string>());
        std::array<uint8_t, KECCAK256_SIZE> digest{};
        keccak256(digest, data);
        // The oracle's digest has no prefix, so the leading "0x" is cut off. SHA3-256 has the same
        // length but other padding, so mixing the two up would show here.
        EXPECT_EQ(to_prefixed_hex(digest).substr(2), (*record)["digest"].get<std::string>());
    }
}

}  // namespace
}  // namespace pelmor::keys
