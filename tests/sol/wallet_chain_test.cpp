// SOL balance snapshots of every wallet against the local test chain.
#include <gtest/gtest.h>

#include "chain_fixture.h"

namespace pelmor::testing {
namespace {

using nlohmann::ordered_json;
using solana::Keypair;
using solana::Pubkey;

class BalanceSnapshotTest : public ChainSessionTest {
protected:
    struct Snapshot {
        std::string id;
        int64_t raw_balance = 0;
        int64_t decimals = 0;
        std::string asset;
        int64_t updated_at = 0;
    };
    std::optional<Snapshot> snapshot(const std::string& wallet_id) const {
        return m_db
            ->query_optional("SELECT id, raw_balance, decimals, asset, updated_at FROM wallet_balances "
                             "WHERE wallet_id = ?1",
                             {wallet_id},
                             [](const sqlite::Row& row) -> Result<Snapshot, DbError> {
                                 return Snapshot{TRY(row.text(0)), TRY(row.int64(1)), TRY(row.int64(2)),
                                                 TRY(row.text(3)), TRY(row.int64(4))};
                             })
            .value();
    }
    // Runs the command; answers its answer and what it wrote to standard error.
    static std::pair<ordered_json, std::string> sync_all() {
        ::testing::internal::CaptureStderr();
        ordered_json answer = answer_of(invoke_and_wait("wallet_sync_all_sol_balances", "{}"));
        return {answer, ::testing::internal::GetCapturedStderr()};
    }
};

TEST_F(BalanceSnapshotTest, EveryReadableWalletGetsOneRowAndTheOthersAWarning) {
    const Keypair funded = test_chain::funded_keypair(m_url, 3 * SOL);
    const std::string funded_id = add_wallet(funded);
    const std::string watch_id = add_wallet(test_chain::funded_keypair(m_url, SOL).pubkey().to_base58(), std::nullopt);
    const Pubkey spaced = test_chain::funded_keypair(m_url, 2 * SOL).pubkey();
    const std::string spaced_id = add_wallet("\u00a0 " + spaced.to_base58() + "\n", std::nullopt);
    const std::string empty_id = add_wallet(Keypair::generate());
    const std::string evm_id = add_wallet("0x" + std::string(40, 'b'), "0x" + std::string(64, '2'), "evm_secp256k1");

    auto [answer, warnings] = sync_all();
    EXPECT_EQ(answer, nullptr);
    EXPECT_EQ(warnings, "warning: sync_wallet_sol_balance_to_db(" + evm_id +
                            ") failed: Internal error: Invalid public key\n");

    const std::pair<std::string, int64_t> expected[] = {
        {funded_id, 3 * SOL}, {watch_id, SOL}, {spaced_id, 2 * SOL}, {empty_id, 0}};
    for (const auto& [id, lamports] : expected) {
        SCOPED_TRACE(id);
        auto row = snapshot(id);
        ASSERT_TRUE(row);
        EXPECT_EQ(row->id, id + ":SOL");
        EXPECT_EQ(row->asset, "SOL");
        EXPECT_EQ(row->raw_balance, lamports);
        EXPECT_EQ(row->decimals, 9);
    }
    EXPECT_FALSE(snapshot(evm_id));
    EXPECT_EQ(count("SELECT COUNT(*) FROM wallet_balances WHERE raw_balance_text IS NULL"), 4);

    // A second run replaces the balance and time in the same row.
    ASSERT_TRUE(m_db->execute("UPDATE wallet_balances SET updated_at = 1"));
    test_chain::airdrop(m_url, funded.pubkey(), SOL);
    EXPECT_EQ(sync_all().first, nullptr);
    auto again = snapshot(funded_id);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->id, funded_id + ":SOL");
    EXPECT_EQ(again->raw_balance, 4 * static_cast<int64_t>(SOL));
    EXPECT_GT(again->updated_at, 1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM wallet_balances"), 4);
}

TEST_F(BalanceSnapshotTest, FailedRequestWarnsAndKeepsThatWalletsPreviousSnapshot) {
    const std::string first = add_wallet(test_chain::funded_keypair(m_url, SOL));
    const std::string second = add_wallet(test_chain::funded_keypair(m_url, 2 * SOL));
    ASSERT_EQ(sync_all().first, nullptr);
    ASSERT_TRUE(m_db->execute("UPDATE wallet_balances SET raw_balance = 7"));

    // The engine's order decides which wallet meets the failure; the warning names that one.
    test_chain::fail_next(m_url, 1, "http");
    auto [answer, warnings] = sync_all();
    EXPECT_EQ(answer, nullptr);
    const bool first_failed = snapshot(first)->raw_balance == 7;
    const std::string failed_id = first_failed ? first : second;
    EXPECT_EQ(warnings, "warning: sync_wallet_sol_balance_to_db(" + failed_id +
                            ") failed: Internal error: RPC error: HTTP status 500\n");
    EXPECT_EQ(snapshot(failed_id)->raw_balance, 7);
    EXPECT_EQ(snapshot(first_failed ? second : first)->raw_balance, (first_failed ? 2 : 1) * static_cast<int64_t>(SOL));
}

TEST_F(BalanceSnapshotTest, WithoutWalletsNothingIsAskedAndWithoutDatabaseTheSessionTextIsAnswered) {
    EXPECT_EQ(sync_all(), std::make_pair(ordered_json(nullptr), std::string()));
    EXPECT_TRUE(test_chain::request_log(m_url).empty());
    session::clear_session();
    EXPECT_EQ(sync_all().first, "This App hasn't been unsealed yet. ??????");
}

TEST_F(BalanceSnapshotTest, WithoutSessionUrlTheDevnetSettingIsAsked) {
    const std::string devnet = test_chain::new_url("devnet");
    ScopedEnv setting("PELMOR_RPC_DEVNET", devnet);
    const Keypair funded = test_chain::funded_keypair(devnet, SOL);
    const std::string id = add_wallet(funded);
    reopen_without_rpc_url();
    EXPECT_EQ(sync_all().first, nullptr);
    EXPECT_EQ(snapshot(id)->raw_balance, static_cast<int64_t>(SOL));
    EXPECT_EQ(methods(test_chain::request_log(devnet)), std::vector<std::string>{"getBalance"});
}

}  // namespace
}  // namespace pelmor::testing
