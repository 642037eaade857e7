// SOL balance snapshots of every wallet against the local test chain.
#include <gtest/gtest.h>

#include "chain_fixture.h"

namespace pelmor::testing {
namespace {

using nlohmann::ordered_json;
using solana::Keypair;
using solana::Pubkey;

// The tests read wallet_balances directly through snapshot(), so a sync is judged by the rows it
// leaves and not just by its answer. Some tests edit rows by hand between runs, to tell a
// rewritten row from one left alone.
class BalanceSnapshotTest : public ChainSessionTest {
protected:
    // One row of wallet_balances. raw_balance counts lamports and SOL has 9 decimals, so 3 SOL is
    // held as 3000000000.
    struct Snapshot {
        std::string id;
        int64_t raw_balance = 0;
        int64_t decimals = 0;
        std::string asset;
        int64_t updated_at = 0;
    };
    // An empty optional means that the wallet has no row; the tests use this to show that a wallet
    // was skipped or refused.
    std::optional<Snapshot> snapshot(const std::string& wallet_id) const {
        return m_db
            ->query_optional("SELECT id, raw_balance, decimals, asset, updated_at FROM wallet_balances "
                             "WHERE wallet_id = ?1",
                             {wallet_id},
                             [](const sqlite::Row& row) -> Result<Snapshot, DbError> {
                                 // The indexes follow the column order of the SELECT; a column
                                 // added in the middle would shift the ones after it.
                                 return Snapshot{TRY(row.text(0)), TRY(row.int64(1)), TRY(row.int64(2)),
                                                 TRY(row.text(3)), TRY(row.int64(4))};
                             })
            .value();
    }
    // Runs the command; answers its answer and what it wrote to standard error.
    static std::pair<ordered_json, std::string> sync_all() {
        ::testing::internal::CaptureStderr();
        // The command has to finish before GetCapturedStderr() ends the capture, so its answer is
        // kept in a local first. GoogleTest allows one stderr capture at a time, which is why both
        // calls stay inside this function.
        ordered_json answer = answer_of(invoke_and_wait("wallet_sync_all_sol_balances", "{}"));
        return {answer, ::testing::internal::GetCapturedStderr()};
    }
};

TEST_F(BalanceSnapshotTest, EveryReadableWalletGetsOneRowAndTheOthersAWarning) {
    const Keypair funded = test_chain::funded_keypair(m_url, 3 * SOL);
    const std::string funded_id = add_wallet(funded);
    const std::string watch_id = add_wallet(test_chain::funded_keypair(m_url, SOL).pubkey().to_base58(), std::nullopt);
    const Pubkey spaced = test_chain::funded_keypair(m_url, 2 * SOL).pubkey();
    // A no-break space, a plain space and a newline surround this address. The row expected below
    // requires them to be dropped before the text is read as a key.
    const std::string spaced_id = add_wallet("\u00a0 " + spaced.to_base58() + "\n", std::nullopt);
    const std::string empty_id = add_wallet(Keypair::generate());
    // A hexadecimal address cannot be read as a Solana key, so this wallet should give the one
    // warning and no row.
    const std::string evm_id = add_wallet("0x" + std::string(40, 'b'), "0x" + std::string(64, '2'), "evm_secp256k1");

    auto [answer, warnings] = sync_all();
    // An unreadable address leads to a warning only; the command still answers null.
    EXPECT_EQ(answer, nullptr);
    EXPECT_EQ(warnings, "warning: sync_wallet_sol_balance_to_db(" + evm_id +
                            ") failed: Internal error: Invalid public key\n");

    // The unfunded wallet is expected to have a row holding 0, which is different from having no
    // row.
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
    // The funded wallet goes from 3 to 4 SOL. With updated_at set back to 1 above, any current
    // time is greater, so the check need not wait for the clock to advance.
    test_chain::airdrop(m_url, funded.pubkey(), SOL);
    EXPECT_EQ(sync_all().first, nullptr);
    auto again = snapshot(funded_id);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->id, funded_id + ":SOL");
    EXPECT_EQ(again->raw_balance, 4 * static_cast<int64_t>(SOL));
    EXPECT_GT(again->updated_at, 1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM wallet_balances"), 4);
}

TEST_F(BalanceSnapshotTest, FailedRequestWarnsKeepsThatWalletsPreviousSnapshotAndFailsTheCommand) {
    const Keypair first_key = test_chain::funded_keypair(m_url, SOL);
    const Keypair second_key = test_chain::funded_keypair(m_url, 2 * SOL);
    const std::string first = add_wallet(first_key);
    const std::string second = add_wallet(second_key);
    ASSERT_EQ(sync_all().first, nullptr);
    // No wallet here holds 7 lamports, so a 7 found later marks a row that was not rewritten.
    ASSERT_TRUE(m_db->execute("UPDATE wallet_balances SET raw_balance = 7"));

    // A failed batch alone costs nothing: each wallet is then read on its own.
    clear_request_log(m_url);
    // Only the next request fails, and that is the batch; the two getBalance calls after it
    // succeed and leave no warning.
    test_chain::fail_next(m_url, 1, "rpc");
    EXPECT_EQ(sync_all(), std::make_pair(ordered_json(nullptr), std::string()));
    EXPECT_EQ(methods(test_chain::request_log(m_url)),
              (std::vector<std::string>{"getMultipleAccounts", "getBalance", "getBalance"}));
    EXPECT_EQ(snapshot(first)->raw_balance, static_cast<int64_t>(SOL));
    ASSERT_TRUE(m_db->execute("UPDATE wallet_balances SET raw_balance = 7"));

    // A wallet whose balance cannot be read fails the batch and then its own request: its warning
    // is the one-wallet path's, the other wallet is written, and the answer is a failure that
    // counts it (the other key scheme's wallet is no wallet that failed).
    add_wallet("0x" + std::string(40, 'd'), std::nullopt, "evm_secp256k1");
    test_chain::fail_account(m_url, second_key.pubkey(), "http");
    auto [answer, warnings] = sync_all();
    test_chain::fail_account(m_url, second_key.pubkey(), std::nullopt);
    // Three wallets exist by now, but the total is 2 because the one with the other key scheme is
    // left out of it. That wallet still writes its own warning, so the next check searches the
    // text instead of comparing it whole.
    EXPECT_EQ(answer, "1 of 2 wallets could not be synchronized: Internal error: RPC error: HTTP status 500");
    EXPECT_NE(warnings.find("warning: sync_wallet_sol_balance_to_db(" + second +
                            ") failed: Internal error: RPC error: HTTP status 500\n"),
              std::string::npos)
        << warnings;
    // The failed wallet keeps the 7, while the other one goes from 7 back to its real balance.
    EXPECT_EQ(snapshot(second)->raw_balance, 7);
    EXPECT_EQ(snapshot(first)->raw_balance, static_cast<int64_t>(SOL));
}

TEST_F(BalanceSnapshotTest, ARefusedRowWarnsForItsWalletAndTheOthersAreWritten) {
    const Keypair funded = test_chain::funded_keypair(m_url, SOL);
    const std::string first = add_wallet(funded);
    // Wallets are added both before and after the refused one, so the test covers rows on either
    // side of it.
    const std::string refused = add_wallet(Keypair::generate());
    const std::string last = add_wallet(Keypair::generate());
    // A refusal that ends only its statement, and one after which the engine ends the whole
    // transaction of the batch: either way the same rows are written and the same warning given.
    for (const std::string action : {"ABORT", "ROLLBACK"}) {
        SCOPED_TRACE(action);
        // With the table emptied, a row found after this round was written in this round and not
        // left by the previous action.
        ASSERT_TRUE(m_db->execute("DELETE FROM wallet_balances"));
        ASSERT_TRUE(m_db->execute_batch("CREATE TRIGGER refuse_one BEFORE INSERT ON wallet_balances WHEN "
                                        "NEW.wallet_id = '" + refused + "' BEGIN SELECT RAISE(" + action +
                                        ", 'refused'); END"));
        auto [answer, warnings] = sync_all();
        // The trigger has to go before the next round creates one of the same name.
        ASSERT_TRUE(m_db->execute_batch("DROP TRIGGER refuse_one"));
        EXPECT_EQ(answer, "1 of 3 wallets could not be synchronized: SQLite failure: `refused`");
        EXPECT_EQ(warnings,
                  "warning: sync_wallet_sol_balance_to_db(" + refused + ") failed: SQLite failure: `refused`\n");
        ASSERT_TRUE(snapshot(first));
        EXPECT_EQ(snapshot(first)->raw_balance, static_cast<int64_t>(SOL));
        EXPECT_FALSE(snapshot(refused));
        EXPECT_TRUE(snapshot(last));
    }
}

TEST_F(BalanceSnapshotTest, AHundredWalletsARequestInTheWalkOrder) {
    std::vector<std::pair<std::string, int64_t>> wallets;
    for (int i = 0; i < 230; ++i) {
        // Every 40th wallet holds SOL, the others are accounts the chain has never seen.
        if (i % 40 == 0) {
            // Six wallets are funded, at i = 0, 40, 80, 120, 160 and 200. Adding i gives each its
            // own balance, such as SOL + 40 lamports at i = 40, so a balance stored for the wrong
            // wallet shows.
            const int64_t lamports = static_cast<int64_t>(SOL) + i;
            wallets.emplace_back(add_wallet(test_chain::funded_keypair(m_url, lamports)), lamports);
        } else {
            wallets.emplace_back(add_wallet(Keypair::generate()), 0);
        }
    }
    // One wallet the node cannot be asked about does not take a key from the batch.
    const std::string evm_id = add_wallet("0x" + std::string(40, 'c'), std::nullopt, "evm_secp256k1");
    clear_request_log(m_url);
    auto [answer, warnings] = sync_all();
    EXPECT_EQ(answer, nullptr);
    EXPECT_EQ(warnings, "warning: sync_wallet_sol_balance_to_db(" + evm_id +
                            ") failed: Internal error: Invalid public key\n");
    const auto log = test_chain::request_log(m_url);
    ASSERT_EQ(methods(log), (std::vector<std::string>{"getMultipleAccounts", "getMultipleAccounts",
                                                       "getMultipleAccounts"}));
    EXPECT_EQ(log[0]["params"][0].size(), 100u);
    // The 230 readable keys make batches of 100, 100 and 30. Had the unreadable wallet taken a
    // place, the last would hold 31.
    EXPECT_EQ(log[2]["params"][0].size(), 30u);
    for (const auto& [id, lamports] : wallets) {
        SCOPED_TRACE(id);
        auto row = snapshot(id);
        ASSERT_TRUE(row);
        EXPECT_EQ(row->raw_balance, lamports);
    }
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
    // The session is reopened without an RPC URL, which leaves the environment setting to name the
    // endpoint. The request log of the node at that URL then shows where the sync went.
    reopen_without_rpc_url();
    EXPECT_EQ(sync_all().first, nullptr);
    EXPECT_EQ(snapshot(id)->raw_balance, static_cast<int64_t>(SOL));
    EXPECT_EQ(methods(test_chain::request_log(devnet)), std::vector<std::string>{"getMultipleAccounts"});
}

}  // namespace
}  // namespace pelmor::testing
