// Boxes and wallets through build/pelmor-invoke, as the page drives them. The driver's output
// holds keys and phrases: it is compared here, never printed.

#include <unistd.h>

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "domains/keys/bip39.h"
#include "domains/keys/derivation.h"
#include "platform/crypto/base58.h"
#include "invoke_driver.h"

namespace pelmor::testing {
namespace {

using nlohmann::ordered_json;

// Drives the wallet commands end to end by starting the driver as a separate process and comparing
// its JSON answers. The fixture gives each test an empty data directory, and every run within a
// test reuses it, so whatever one process stored must be readable by the next. An id returned by
// one run is fed into the requests of a later one, which fixes the order of the runs. Expected
// keys are computed in the test process from the returned phrase, not taken from constants.
constexpr const char* KEY = "c0ffee00c0ffee00c0ffee00c0ffee00c0ffee00c0ffee00c0ffee00c0ffee00";

class WalletInvoke : public ::testing::Test {
protected:
    void SetUp() override {
        m_dir = std::filesystem::temp_directory_path() / ("pelmor-wallet-invoke-" + std::to_string(::getpid()));
        // A run that was killed skips TearDown, and process ids are reused, so leftovers of the
        // same name are cleared before the directory is made.
        std::filesystem::remove_all(m_dir);
        std::filesystem::create_directories(m_dir);
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement, before a driver can read it.
        std::ofstream(m_dir / "store.json") << ordered_json{{"db_path", (m_dir / "pelmor.db").string()}}.dump();
        m_environment = "PELMOR_DATA_DIR='" + m_dir.string() +
                        "' PELMOR_RPC_DEVNET=http://127.0.0.1:9/devnet PELMOR_RPC_TESTNET=http://127.0.0.1:9/testnet "
                        "PELMOR_RPC_MAINNET=http://127.0.0.1:9/mainnet";
    }
    void TearDown() override { std::filesystem::remove_all(m_dir); }

    // Starts one process per call. Without --concurrent each answer is awaited before the next
    // request is read, so lines[i] answers requests[i] as long as no event is printed in between;
    // the size checks in the tests catch extra lines.
    InvokeRun run(const std::vector<ordered_json>& requests, const std::string& flags = "") const {
        std::vector<std::string> lines;
        for (const auto& request : requests)
            lines.push_back(request.dump());
        return run_pelmor_invoke(lines, m_environment, flags);
    }
    // With the default, call("wallet_list_all") gives {"cmd":"wallet_list_all","args":{}}.
    static ordered_json call(const std::string& name, ordered_json arguments = ordered_json::object()) {
        return ordered_json{{"cmd", name}, {"args", std::move(arguments)}};
    }
    // Unsealing does not outlive the process, so every run needs this before its first wallet
    // command.
    static ordered_json unseal() { return call("unseal_database_with_encryption_key", {{"encryptionKey", KEY}}); }

    std::filesystem::path m_dir;
    std::string m_environment;
};

TEST_F(WalletInvoke, BoxPhraseDerivesTheWalletsAcrossProcesses) {
    auto first = run({
        call("db_init_with_encryption_key_cmd", {{"encryptionKey", KEY}, {"cluster", "devnet"}}),
        unseal(),
        call("wallet_box_create", {{"title", "Main"}, {"description", ""}}),
    });
    ASSERT_EQ(first.exit_code, 0);
    ASSERT_EQ(first.lines.size(), 3u);
    ASSERT_TRUE(first.lines[2].contains("ok"));
    const std::string box = first.lines[2]["ok"]["id"].get<std::string>();

    // A new process: unseal again, read the phrase with the password, derive two wallets.
    auto second = run({
        unseal(),
        call("wallet_box_seed_phrase", {{"id", box}, {"password", KEY}}),
        call("wallet_create", {{"boxId", box}, {"title", "sol"}, {"description", ""}, {"keyScheme", "solana_ed25519"}}),
        call("wallet_create", {{"boxId", box}, {"title", "evm"}, {"description", ""}, {"keyScheme", "evm_secp256k1"}}),
        call("wallet_list_with_box_and_secret"),
        call("wallet_box_seed_phrase", {{"id", box}, {"password", "wrong"}}),
    });
    ASSERT_EQ(second.exit_code, 0);
    ASSERT_EQ(second.lines.size(), 6u);
    // Stops at 5 because the sixth request is meant to fail. Only the err text is shown on
    // failure, since a whole line could hold the phrase.
    for (size_t i = 0; i < 5; ++i)
        ASSERT_TRUE(second.lines[i].contains("ok")) << "line " << i << ": " << second.lines[i].value("err", "");
    const std::string phrase = second.lines[1]["ok"]["seed_phrase"].get<std::string>();
    EXPECT_TRUE(keys::normalize_mnemonic(phrase));
    // The indexes follow the order of creation in the box, across key schemes: the Solana wallet
    // came first and has 0, the EVM wallet second and has 1, not 0 again.
    auto solana = keys::derive_solana_keypair(phrase, 0);
    auto evm = keys::derive_evm_key(phrase, 1);
    ASSERT_TRUE(solana && evm);
    EXPECT_EQ(second.lines[2]["ok"]["public_key"], solana->public_key);
    EXPECT_EQ(second.lines[3]["ok"]["public_key"], evm->public_key);
    EXPECT_EQ(second.lines[4]["ok"].size(), 2u);
    // A wrong password surfaces as a failure to open the database, because the password is tried
    // as its key. The whole object is compared, so an additional member would fail too.
    EXPECT_EQ(second.lines[5], (ordered_json{{"err", "Unseal failure: migration error: SQLite failure: `file is not a database`"}}));

    auto third = run({unseal(), call("wallet_get_vault", {{"id", second.lines[2]["ok"]["id"]}})});
    ASSERT_EQ(third.lines.size(), 2u);
    ASSERT_TRUE(third.lines[1].contains("ok"));
    EXPECT_EQ(third.lines[1]["ok"]["derivation_path"], "m/44'/501'/0'/0'");
    // Compared inside EXPECT_TRUE because EXPECT_EQ would print both secret keys on a mismatch.
    EXPECT_TRUE(third.lines[1]["ok"]["secret_key"].get<std::string>() == solana->secret_key.view());
}

TEST_F(WalletInvoke, ImportedAndWatchedWalletsGoWithTheirBox) {
    // Parentheses matter: this is 32 bytes of value 42, while braces would make a vector of the
    // two bytes 32 and 42.
    const std::string secret = crypto::base58_encode(std::vector<uint8_t>(32, 42));
    auto run_one = run({
        call("db_init_with_encryption_key_cmd", {{"encryptionKey", KEY}, {"cluster", "devnet"}}),
        unseal(),
        call("wallet_box_create", {{"title", "Main"}, {"description", ""}}),
    });
    ASSERT_EQ(run_one.lines.size(), 3u);
    ASSERT_TRUE(run_one.lines[2].contains("ok"));
    const std::string box = run_one.lines[2]["ok"]["id"].get<std::string>();

    // The secret is sent with spaces before it and a newline after it, so the import has to accept
    // pasted text with blanks around it. The lists and the counts are requested before the
    // deletion, and the last list after it.
    auto run_two = run({
        unseal(),
        call("wallet_import_with_secret", {{"boxId", box}, {"title", "imported"}, {"description", ""}, {"base58Secret", "  " + secret + "\n"}}),
        call("wallet_create_watch_only", {{"boxId", box}, {"title", "watched"}, {"description", ""}, {"publicKey", "11111111111111111111111111111112"}}),
        call("wallet_list_with_box"),
        call("wallet_list_with_box_and_secret"),
        call("wallet_box_stats"),
        call("wallet_box_delete", {{"id", box}}),
        call("wallet_list_all"),
    });
    ASSERT_EQ(run_two.exit_code, 0);
    ASSERT_EQ(run_two.lines.size(), 8u);
    for (const auto& line : run_two.lines)
        ASSERT_TRUE(line.contains("ok")) << line.value("err", "");
    EXPECT_EQ(run_two.lines[3]["ok"].size(), 2u);
    // The watched wallet has only a public key, so this list holds one entry where the plain list
    // holds two.
    ASSERT_EQ(run_two.lines[4]["ok"].size(), 1u);
    EXPECT_EQ(run_two.lines[4]["ok"][0]["title"], "imported");
    EXPECT_EQ(run_two.lines[5]["ok"][0]["wallet_count"], 2);
    // Deleting the box removes both wallets with it, and the answer is then an empty array, not
    // null.
    EXPECT_EQ(run_two.lines[7]["ok"], ordered_json::array());
    // No answer of these commands carries the secret.
    for (const auto& line : run_two.lines)
        EXPECT_EQ(line.dump().find(secret), std::string::npos);
}

}  // namespace
}  // namespace pelmor::testing
