// The mint commands through build/pelmor-invoke, as the page drives them: encrypted database
// files, a wallet imported with its secret, a mint created on chain and minted to with their
// events, and the mint list carried into a fresh database by its export text. The driver's
// output holds the wallet's secret nowhere; it is compared here, never printed.

#include <unistd.h>

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "invoke_driver.h"
#include "test_chain.h"

namespace pelmor::testing {
namespace {

using nlohmann::ordered_json;

// Sixty-four hex digits, so 32 bytes. create() makes a file with this key and unseal() opens it
// again with the same one, so both must go on using the one constant.
constexpr const char* KEY = "f00dfacef00dfacef00dfacef00dfacef00dfacef00dfacef00dfacef00dface";

// The default is an empty object, not null, so a command without arguments still sends "args": {}.
ordered_json call(const std::string& name, ordered_json arguments = ordered_json::object()) {
    return ordered_json{{"cmd", name}, {"args", std::move(arguments)}};
}
ordered_json unseal() { return call("unseal_database_with_encryption_key", {{"encryptionKey", KEY}}); }
ordered_json event(const std::string& name, const std::string& stage) {
    return ordered_json{{"event", name}, {"payload", stage}};
}

// One database folder (store.json naming its file) on the chain's devnet URL.
class Database {
public:
    // The process id keeps parallel test processes apart, and remove_all clears what an earlier
    // process with the same id may have left. Within one process each name must be different, or
    // the second constructor would delete the first database's folder.
    Database(const std::string& name, const std::string& chain_url) {
        m_dir = std::filesystem::temp_directory_path() / ("pelmor-mint-" + name + "-" + std::to_string(::getpid()));
        std::filesystem::remove_all(m_dir);
        std::filesystem::create_directories(m_dir);
        // The temporary stream is closed at the end of this statement, so store.json is complete
        // on disk before the driver first reads it.
        std::ofstream(m_dir / "store.json") << ordered_json{{"db_path", (m_dir / "pelmor.db").string()}}.dump();
        // Only devnet leads to the test chain. The other two networks point at a loopback port, so
        // a command that chose the wrong network could not reach a public node.
        m_environment = "PELMOR_DATA_DIR='" + m_dir.string() + "' PELMOR_RPC_DEVNET='" + chain_url +
                        "' PELMOR_RPC_TESTNET=http://127.0.0.1:9/testnet PELMOR_RPC_MAINNET=http://127.0.0.1:9/mainnet";
    }
    ~Database() { std::filesystem::remove_all(m_dir); }

    // Runs the requests after an unseal; answers the lines after the unseal's.
    std::vector<ordered_json> run(std::vector<ordered_json> requests) const {
        // The unseal goes first because every run has to open the encrypted file anew. The vector
        // is a by-value copy, so the caller's requests stay as they were.
        requests.insert(requests.begin(), unseal());
        std::vector<std::string> lines;
        for (const auto& request : requests)
            lines.push_back(request.dump());
        InvokeRun result = run_pelmor_invoke(lines, m_environment);
        EXPECT_EQ(result.exit_code, 0);
        EXPECT_FALSE(result.lines.empty());
        // EXPECT_FALSE does not stop the method, so this return keeps front() from being called on
        // an empty vector.
        if (result.lines.empty())
            return {};
        EXPECT_EQ(result.lines.front(), (ordered_json{{"ok", nullptr}}));
        return {result.lines.begin() + 1, result.lines.end()};
    }
    // Goes to the driver directly instead of through run(), since there is no database to unseal
    // yet. A failed ASSERT leaves only this method, not the calling test.
    void create(const std::string& cluster) const {
        const std::vector<std::string> lines = {
            call("db_init_with_encryption_key_cmd", {{"encryptionKey", KEY}, {"cluster", cluster}}).dump()};
        ASSERT_EQ(run_pelmor_invoke(lines, m_environment).lines, (std::vector<ordered_json>{{{"ok", nullptr}}}));
    }

private:
    std::filesystem::path m_dir;
    std::string m_environment;
};

// The answer of a line that must be one.
const ordered_json& ok(const ordered_json& line) {
    // Returns a reference into the given line, or to a static null when there is no answer.
    // Callers copy what they need before they reassign their lines.
    EXPECT_TRUE(line.contains("ok")) << line.dump();
    static const ordered_json s_null;
    return line.contains("ok") ? line["ok"] : s_null;
}

TEST(MintInvoke, MintOnChainThenCarryTheListIntoAFreshDatabase) {
    const std::string url = test_chain::new_url("devnet");
    const solana::Keypair owner = test_chain::funded_keypair(url);
    const std::string secret = secret_base58(owner);

    Database first("first", url);
    first.create("devnet");
    auto lines = first.run({call("wallet_box_create", {{"title", "Main"}, {"description", ""}})});
    ASSERT_EQ(lines.size(), 1u);
    const std::string box = ok(lines[0])["id"];

    lines = first.run({
        call("wallet_import_with_secret",
             {{"boxId", box}, {"title", "minter"}, {"description", ""}, {"base58Secret", secret}}),
        call("mint_create_onchain", {{"input", {{"base58_secret", secret}, {"decimals", 2}, {"initial_supply", 1000}}}}),
    });
    // One answer for the import, three events and one answer for the mint: a command's events come
    // before its answer.
    ASSERT_EQ(lines.size(), 5u);
    const std::string wallet = ok(lines[0])["id"];
    EXPECT_EQ(lines[1], event("mint-create-progress", "starting"));
    EXPECT_EQ(lines[2], event("mint-create-progress", "db_upsert"));
    EXPECT_EQ(lines[3], event("mint-create-progress", "done"));
    const std::string mint = ok(lines[4])["mint"];
    const std::string ata = ok(lines[4])["recipient_ata"];

    // The mint input is given as a positional array here, not by field names as in the creation
    // above. Its two events move each later answer by two: request 1 answers at lines[3], request
    // 6 at lines[8].
    lines = first.run({
        call("mint_mint_to_existing", {{"input", {secret, mint, 500, nullptr, nullptr}}}),
        call("get_accounts", {{"walletId", wallet}, {"filter", nullptr}}),
        call("mint_create", {{"symbol", "TOK"}, {"address", mint}, {"decimals", 2}}),
        call("mint_create", {{"symbol", "abc"}, {"address", "not-a-key"}, {"decimals", 18}}),
        call("mints_load_with_supply"),
        call("mint_get_onchain_info", {{"mintAddress", mint}}),
        call("mint_export_json"),
    });
    ASSERT_EQ(lines.size(), 9u);
    EXPECT_EQ(lines[0], event("mint-more-progress", "starting"));
    EXPECT_EQ(lines[1], event("mint-more-progress", "done"));
    // With the last two inputs null, the 500 units go to the token account the creation used,
    // which is why get_accounts finds just one.
    EXPECT_EQ(ok(lines[2])["recipient_ata"], ata);
    ASSERT_EQ(ok(lines[3]).size(), 1u);
    EXPECT_EQ(ok(lines[3])[0]["address"], ata);
    EXPECT_EQ(ok(lines[3])[0]["mint"], mint);
    const ordered_json listed = ok(lines[6]);
    ASSERT_EQ(listed.size(), 2u);
    // The order is neither that of creation nor plain byte order, in which "TOK" would come before
    // "abc".
    EXPECT_EQ(listed[0]["symbol"], "abc");
    // An address that is no key gives a null supply and does not make the whole list fail.
    EXPECT_TRUE(listed[0]["supply"].is_null());
    // The list gives raw units, 1000 + 500 = 1500, while ui_amount below is scaled by the two
    // decimals: 1500 / 100 = 15.
    EXPECT_EQ(listed[1]["supply"], 1500.0);
    EXPECT_EQ(ok(lines[7]), (ordered_json{{"mint", mint}, {"supply_raw", "1500"}, {"decimals", 2}, {"ui_amount", 15.0}}));
    const std::string exported = ok(lines[8]);
    for (const auto& line : lines)
        EXPECT_EQ(line.dump().find(secret), std::string::npos);

    // A fresh database of the same network takes the whole list under new ids.
    Database second("second", url);
    second.create("devnet");
    lines = second.run({
        call("mint_import_json", {{"payload", ordered_json::parse(exported)}}),
        call("mints_load_with_supply"),
        call("mint_export_json"),
    });
    ASSERT_EQ(lines.size(), 3u);
    // Both entries count as inserted, so the import also takes the one whose address is not a key.
    EXPECT_EQ(ok(lines[0]), (ordered_json{{"inserted", 2}, {"skipped", 0}, {"errors", ordered_json::array()}}));
    ordered_json copied = ok(lines[1]);
    ASSERT_EQ(copied.size(), listed.size());
    // The ids must differ, then are overwritten so that one comparison covers every other field,
    // supplies included, as both databases read the same chain.
    for (size_t i = 0; i < copied.size(); ++i) {
        EXPECT_NE(copied[i]["id"], listed[i]["id"]);
        copied[i]["id"] = listed[i]["id"];
    }
    EXPECT_EQ(copied, listed);
    // The export answers JSON as a string, hence the second parse. Only the export time may differ
    // between the two files; ordered_json also compares the order of the keys.
    ordered_json file = ordered_json::parse(ok(lines[2]).get<std::string>());
    ordered_json original = ordered_json::parse(exported);
    file["exported_at"] = original["exported_at"];
    EXPECT_EQ(file, original);

    // A database of another network refuses the file whole.
    Database third("third", url);
    third.create("testnet");
    lines = third.run({call("mint_import_json", {{"payload", original}}), call("mints_load_with_supply")});
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], (ordered_json{{"err", "Internal error: cluster mismatch: import=devnet db=testnet"}}));
    // The empty list shows that the refusal came before any row was stored.
    EXPECT_EQ(ok(lines[1]), ordered_json::array());
}

}  // namespace
}  // namespace pelmor::testing
