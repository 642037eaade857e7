// Synchronization of token accounts from the local test chain into the `accounts` table.
#include <algorithm>

#include "account_fixture.h"
#include "domains/account/sync.h"
#include "domains/token/mint_supply.h"
#include "session/rpc_client.h"

namespace pelmor::account::testing {
namespace {

using solana::Keypair;
using solana::Pubkey;

class AccountSyncTest : public AccountChainTest {};

TEST_F(AccountSyncTest, ClassicToken2022FrozenAndClosedAccounts) {
    const Keypair authority = test_chain::funded_keypair(m_url);
    const Keypair owner = test_chain::funded_keypair(m_url);
    add_wallet("w1", owner.pubkey().to_base58());

    const auto classic = test_chain::create_mint(m_url, authority, 6, solana::spl_token_program_id());
    const auto token_2022 = test_chain::create_mint(m_url, authority, 2, solana::token_2022_program_id());
    const auto freezable =
        test_chain::create_mint(m_url, authority, 0, solana::spl_token_program_id(), authority.pubkey());
    const auto closable = test_chain::create_mint(m_url, authority, 0, solana::spl_token_program_id());
    const Pubkey classic_ata = test_chain::mint_to_owner(m_url, authority, classic, owner.pubkey(), 1'500'000);
    const Pubkey ata_2022 = test_chain::mint_to_owner(m_url, authority, token_2022, owner.pubkey(), 250);
    const Pubkey frozen_ata = test_chain::mint_to_owner(m_url, authority, freezable, owner.pubkey(), 9);
    const Pubkey closed_ata = test_chain::mint_to_owner(m_url, authority, closable, owner.pubkey(), 0);
    send({solana::token::freeze_account(solana::spl_token_program_id(), frozen_ata, freezable.mint,
                                        authority.pubkey())},
         authority);
    // Listed under other decimals than the chain's: the chain's are written (the list's 4 would
    // show the balance a hundred times too large), the list's symbol names it.
    add_mint("USDX", classic.mint, 4);

    // A row the account creation recorded keeps its id and created_at, and takes the chain's values.
    exec("INSERT INTO accounts (id, wallet_id, ata_address, mint_address, program, raw_balance, decimals, is_frozen, "
         "origin, created_at) VALUES ('kept', 'w1', ?1, ?2, ?3, 0, 0, 0, 'local-create', 100)",
         {classic_ata.to_base58(), classic.mint.to_base58(), solana::spl_token_program_id().to_base58()});

    const auto first = invoke("sync_all_accounts", "{}");
    ASSERT_EQ(first.answer, "null");
    EXPECT_EQ(first.stderr_text, "");
    EXPECT_TRUE(first.stages.empty());

    const auto row = stored("w1", classic_ata).value();
    EXPECT_EQ(row.id, "kept");
    EXPECT_EQ(row.created_at, 100);
    EXPECT_EQ(row.origin, "transfer-sync");
    EXPECT_EQ(row.mint_address, classic.mint.to_base58());
    EXPECT_EQ(row.program, "classic");
    EXPECT_EQ(row.raw_balance, 1'500'000);
    EXPECT_EQ(row.decimals, 6);

    const auto row_2022 = stored("w1", ata_2022).value();
    EXPECT_EQ(row_2022.program, "2022");
    EXPECT_EQ(row_2022.raw_balance, 250);
    EXPECT_EQ(row_2022.decimals, 2);
    EXPECT_EQ(stored("w1", frozen_ata)->is_frozen, 1);
    EXPECT_EQ(stored("w1", closed_ata)->raw_balance, 0);  // a zero balance is written like any other
    EXPECT_EQ(count("SELECT COUNT(*) FROM accounts"), 4);

    // The empty account is closed on chain: the next synchronization leaves its row as it was.
    send({solana::token::close_account(solana::spl_token_program_id(), closed_ata, owner.pubkey(), owner.pubkey())},
         owner);
    ASSERT_EQ(invoke("sync_all_accounts", "{}").answer, "null");
    EXPECT_TRUE(stored("w1", closed_ata).has_value());
    EXPECT_EQ(count("SELECT COUNT(*) FROM accounts"), 4);

    // The listing shows the same accounts with the list's symbol.
    const auto listed = invoke("get_accounts", R"({"walletId": "w1", "filter": "mint"})");
    const auto rows = nlohmann::json::parse(listed.answer);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0]["token_symbol"], "USDX");
    EXPECT_EQ(rows[0]["balance"], 1.5);
}

TEST_F(AccountSyncTest, FailingWalletIsAWarningTheNextGoesOnAndTheAnswerCountsIt) {
    const Keypair authority = test_chain::funded_keypair(m_url);
    const Keypair owner = test_chain::funded_keypair(m_url);
    const auto mint = test_chain::create_mint(m_url, authority, 0, solana::spl_token_program_id());
    const Pubkey ata = test_chain::mint_to_owner(m_url, authority, mint, owner.pubkey(), 5);
    // An EVM wallet's address is no Solana key; the same Solana key in two boxes writes the row
    // under each of its wallets.
    add_wallet("evm", "0x52908400098527886e0f7030069857d2e4169ee7");
    add_wallet("w1", owner.pubkey().to_base58(), nullptr, "box1");
    add_wallet("w2", owner.pubkey().to_base58(), nullptr, "box2");

    const auto outcome = invoke("sync_all_accounts", "{}");
    EXPECT_EQ(outcome.answer, "null");
    EXPECT_EQ(outcome.stderr_text,
              "warning: sync_wallet_accounts_to_db(wallet 0x52908400098527886e0f7030069857d2e4169ee7) failed: "
              "Internal error: owner: invalid pubkey `0x52908400098527886e0f7030069857d2e4169ee7`: "
              "Invalid Base58 string\n");
    EXPECT_EQ(count("SELECT COUNT(*) FROM accounts WHERE ata_address = ?1", {ata.to_base58()}), 2);
    EXPECT_EQ(count("SELECT COUNT(DISTINCT wallet_id) FROM accounts WHERE ata_address = ?1", {ata.to_base58()}), 2);

    // The node failing one wallet's account request: its warning names the request, the next wallet
    // is still written, and the answer is a failure that counts the wallets with a Solana key.
    test_chain::mint_to_owner(m_url, authority, mint, owner.pubkey(), 4);
    test_chain::fail_next(m_url, 1, "rpc");
    const auto failed = invoke("sync_all_accounts", "{}");
    EXPECT_FALSE(failed.ok);
    EXPECT_EQ(failed.answer.rfind("1 of 2 wallets could not be synchronized: Internal error: "
                                  "get_token_accounts_by_owner: ",
                                  0),
              0u)
        << failed.answer;
    EXPECT_NE(failed.stderr_text.find("failed: Internal error: get_token_accounts_by_owner: "), std::string::npos)
        << failed.stderr_text;
    EXPECT_EQ(count("SELECT raw_balance FROM accounts WHERE ata_address = ?1", {ata.to_base58()}), 9);

    session::clear_session();
    EXPECT_EQ(invoke("sync_all_accounts", "{}").answer, "This App hasn't been unsealed yet. ??????");
}

// A node's amount that is no whole number of raw units fitting 64 bits is no balance: the wallet's
// reading fails with its warning line, and its stored row keeps the balance it had.
TEST_F(AccountSyncTest, AnAmountThatIsNoWholeNumberFailsTheWalletAndKeepsItsRow) {
    const Keypair authority = test_chain::funded_keypair(m_url);
    const Keypair owner = test_chain::funded_keypair(m_url);
    add_wallet("w1", owner.pubkey().to_base58());
    const auto mint = test_chain::create_mint(m_url, authority, 0, solana::spl_token_program_id());
    const Pubkey ata = test_chain::mint_to_owner(m_url, authority, mint, owner.pubkey(), 1000);
    ASSERT_EQ(invoke("sync_all_accounts", "{}").answer, "null");
    ASSERT_EQ(stored("w1", ata)->raw_balance, 1000);

    for (const std::string amount : {"abc", "18446744073709551616", "-5", "1e3", "\u0661\u0662\u0663"}) {
        SCOPED_TRACE(amount);
        test_chain::set_token_amount(m_url, ata, amount);
        const auto outcome = invoke("sync_all_accounts", "{}");
        const std::string failure = "Internal error: token account `" + ata.to_base58() + "`: tokenAmount.amount `" +
                                    amount + "` is no whole number of raw units";
        EXPECT_FALSE(outcome.ok);
        EXPECT_EQ(outcome.answer, "1 of 1 wallets could not be synchronized: " + failure);
        EXPECT_EQ(outcome.stderr_text,
                  "warning: sync_wallet_accounts_to_db(wallet " + owner.pubkey().to_base58() + ") failed: " + failure + "\n");
        EXPECT_EQ(stored("w1", ata)->raw_balance, 1000);
    }
    test_chain::set_token_amount(m_url, ata, nullptr);
    ASSERT_EQ(invoke("sync_all_accounts", "{}").answer, "null");
}

TEST_F(AccountSyncTest, OwnerTextIsTrimmedForTheNetworkButMatchedExactlyForWriting) {
    const Keypair authority = test_chain::funded_keypair(m_url);
    const Keypair owner = test_chain::funded_keypair(m_url);
    const auto mint = test_chain::create_mint(m_url, authority, 0, solana::spl_token_program_id());
    test_chain::mint_to_owner(m_url, authority, mint, owner.pubkey(), 5);
    add_wallet("w1", owner.pubkey().to_base58());

    const auto client = test_chain::client(m_url);
    auto rows = fetch_owner_token_accounts(*m_db, client, " " + owner.pubkey().to_base58() + "\u3000");
    ASSERT_TRUE(rows.ok());
    EXPECT_EQ(rows->size(), 1u);
    ASSERT_TRUE(sync_wallet_accounts_to_db(*m_db, client, " " + owner.pubkey().to_base58()).ok());
    EXPECT_EQ(count("SELECT COUNT(*) FROM accounts"), 0);
    ASSERT_TRUE(sync_wallet_accounts_to_db(*m_db, client, owner.pubkey().to_base58()).ok());
    EXPECT_EQ(count("SELECT COUNT(*) FROM accounts"), 1);
}

TEST_F(AccountSyncTest, MintListTakesSuppliesFromTheChain) {
    const Keypair authority = test_chain::funded_keypair(m_url);
    const auto mint = test_chain::create_mint(m_url, authority, 6, solana::spl_token_program_id());
    test_chain::mint_to_owner(m_url, authority, mint, authority.pubkey(), 1'000'000);
    const auto mint_2022 = test_chain::create_mint(m_url, authority, 2, solana::token_2022_program_id());
    test_chain::mint_to_owner(m_url, authority, mint_2022, authority.pubkey(), 42);
    add_mint("real", mint.mint, 6);
    add_mint("t22", mint_2022.mint, 2);
    add_mint("nomint", Keypair::generate().pubkey(), 0);  // no account there: the node has no supply
    add_mint("wallet", authority.pubkey(), 0);             // an account that is no mint
    exec("INSERT INTO mints (id, symbol, address, decimals) VALUES ('x', 'bad', ' not a key', 0)");

    const auto supplies = [](const std::vector<token::MintWithSupply>& mints) {
        std::vector<std::pair<std::string, std::optional<double>>> result;
        for (const auto& listed : mints)
            result.emplace_back(listed.symbol, listed.supply);
        return result;
    };
    // Raw units, not scaled by the decimals.
    const std::vector<std::pair<std::string, std::optional<double>>> expected = {
        {"bad", std::nullopt}, {"nomint", std::nullopt}, {"real", 1'000'000.0}, {"t22", 42.0}, {"wallet", std::nullopt}};

    // One request for the mints with a valid address, none for the text that is no key; only the
    // account whose reading is not the node's own asks the node for its supply.
    (void)test_chain::request_log(m_url, /*clear=*/true);
    auto mints = token::list_mints_with_supply(*m_db, session::session_rpc_client());
    ASSERT_TRUE(mints.ok());
    EXPECT_EQ(supplies(*mints), expected);
    auto log = test_chain::request_log(m_url, /*clear=*/true);
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0]["method"], "getMultipleAccounts");
    EXPECT_EQ(log[0]["params"][0].size(), 4u);
    EXPECT_EQ(log[1]["method"], "getTokenSupply");
    EXPECT_EQ(log[1]["params"][0], authority.pubkey().to_base58());

    // A failed batch: every mint is asked on its own, with the same supplies.
    test_chain::fail_next(m_url, 1, "rpc");
    mints = token::list_mints_with_supply(*m_db, session::session_rpc_client());
    ASSERT_TRUE(mints.ok());
    EXPECT_EQ(supplies(*mints), expected);
    log = test_chain::request_log(m_url, /*clear=*/true);
    ASSERT_EQ(log.size(), 5u);
    for (size_t i = 1; i < log.size(); ++i)
        EXPECT_EQ(log[i]["method"], "getTokenSupply");
}

TEST_F(AccountSyncTest, OneSynchronizationReadsTheMintListOnce) {
    const Keypair authority = test_chain::funded_keypair(m_url);
    for (int i = 0; i < 3; ++i) {
        const Keypair owner = test_chain::funded_keypair(m_url);
        add_wallet("w" + std::to_string(i), owner.pubkey().to_base58());
    }
    // More mints than one request takes.
    for (int i = 0; i < 120; ++i)
        add_mint("M" + std::to_string(i), Keypair::generate().pubkey(), 0);

    (void)test_chain::request_log(m_url, /*clear=*/true);
    const auto outcome = invoke("sync_all_accounts", "{}");
    EXPECT_EQ(outcome.answer, "null");
    EXPECT_EQ(outcome.stderr_text, "");
    size_t supply_reads = 0;
    size_t account_reads = 0;
    for (const auto& entry : test_chain::request_log(m_url)) {
        supply_reads += entry["method"] == "getMultipleAccounts" || entry["method"] == "getTokenSupply";
        account_reads += entry["method"] == "getTokenAccountsByOwner";
    }
    // The symbols come from the stored list: a synchronization asks the node for no supply.
    EXPECT_EQ(supply_reads, 0u);
    EXPECT_EQ(account_reads, 6u);  // both token programs for each wallet
}

// A visit of a wallet's accounts page: its two listings and nothing else, at any length of the
// mint list, and only the rows that changed are written.
TEST_F(AccountSyncTest, AWalletsSynchronizationAsksTwoListingsAndWritesOnlyWhatChanged) {
    const Keypair authority = test_chain::funded_keypair(m_url);
    const Keypair owner = test_chain::funded_keypair(m_url);
    add_wallet("w1", owner.pubkey().to_base58());
    const auto listed = test_chain::create_mint(m_url, authority, 2, solana::spl_token_program_id());
    const auto other = test_chain::create_mint(m_url, authority, 0, solana::token_2022_program_id());
    const Pubkey listed_ata = test_chain::mint_to_owner(m_url, authority, listed, owner.pubkey(), 500);
    const Pubkey other_ata = test_chain::mint_to_owner(m_url, authority, other, owner.pubkey(), 7);
    // Far more listed mints than one supply request takes, the wallet's own among them.
    for (int i = 0; i < 250; ++i)
        add_mint("M" + std::to_string(i), Keypair::generate().pubkey(), 0);
    add_mint("LST", listed.mint, 2);

    const auto sync = [&] {
        (void)test_chain::request_log(m_url, /*clear=*/true);
        const auto outcome = invoke("sync_wallet_accounts", R"({"walletId":"w1"})");
        EXPECT_EQ(outcome.answer, "null");
        EXPECT_EQ(outcome.stderr_text, "");
        std::vector<std::string> methods;
        for (const auto& entry : test_chain::request_log(m_url))
            methods.push_back(entry["method"]);
        return methods;
    };
    const std::vector<std::string> two_listings = {"getTokenAccountsByOwner", "getTokenAccountsByOwner"};
    EXPECT_EQ(sync(), two_listings);
    EXPECT_EQ(stored("w1", listed_ata)->raw_balance, 500);
    EXPECT_EQ(stored("w1", other_ata)->program, "2022");
    // The listing the page reads after the visit names the listed mint by its stored symbol.
    const auto listing = nlohmann::json::parse(invoke("get_accounts", R"({"walletId":"w1","filter":"mint"})").answer);
    ASSERT_EQ(listing.size(), 1u);
    EXPECT_EQ(listing[0]["token_symbol"], "LST");
    EXPECT_EQ(listing[0]["address"], listed_ata.to_base58());

    // Nothing changed on chain: nothing is written (updated_at stays as set here).
    exec("UPDATE accounts SET updated_at = 0");
    EXPECT_EQ(sync(), two_listings);
    EXPECT_EQ(count("SELECT COUNT(*) FROM accounts WHERE updated_at <> 0"), 0);

    // One balance moved and one row was written by the account creation: those two are written.
    send({solana::token::mint_to(listed.token_program, listed.mint, listed_ata, authority.pubkey(), 1)}, authority);
    exec("UPDATE accounts SET origin = 'local-create' WHERE ata_address = ?1", {other_ata.to_base58()});
    EXPECT_EQ(sync(), two_listings);
    EXPECT_EQ(count("SELECT COUNT(*) FROM accounts WHERE updated_at <> 0"), 2);
    EXPECT_EQ(stored("w1", listed_ata)->raw_balance, 501);
    EXPECT_EQ(stored("w1", other_ata)->origin, "transfer-sync");
}

// The token accounts of many wallets are read in few requests: both token programs of fifty
// wallets in one batch. A node that serves no batches is asked wallet by wallet, with the same
// answer, rows and warnings, those of a wallet whose reads the node fails included.
TEST_F(AccountSyncTest, WalletsAreReadInBatchesAndANodeWithoutBatchesGetsTheSameOutcome) {
    const Keypair authority = test_chain::funded_keypair(m_url);
    const auto classic = test_chain::create_mint(m_url, authority, 0, solana::spl_token_program_id());
    const auto token_2022 = test_chain::create_mint(m_url, authority, 0, solana::token_2022_program_id());
    constexpr size_t WALLETS = WALLETS_PER_ACCOUNT_BATCH + 10;
    std::vector<std::string> owners;
    for (size_t i = 0; i < WALLETS; ++i) {
        owners.push_back(Keypair::generate().pubkey().to_base58());
        add_wallet("w" + std::to_string(i), owners.back());
    }
    add_wallet("evm", "0x52908400098527886e0f7030069857d2e4169ee7");
    const Pubkey first_ata =
        test_chain::mint_to_owner(m_url, authority, classic, Pubkey::parse(owners.front()).value(), 7);
    const Pubkey last_ata =
        test_chain::mint_to_owner(m_url, authority, token_2022, Pubkey::parse(owners.back()).value(), 9);
    const std::string failing = owners[3];
    test_chain::fail_account(m_url, Pubkey::parse(failing).value(), "rpc");
    const std::string failure = "Internal error: get_token_accounts_by_owner: RPC response error -32603: Internal error";

    struct Run {
        Outcome outcome;
        nlohmann::json log;
    };
    const auto run = [&] {
        (void)test_chain::request_log(m_url, /*clear=*/true);
        Run done{invoke("sync_all_accounts", "{}"), test_chain::request_log(m_url, /*clear=*/true)};
        for (const auto& call : done.log)
            EXPECT_EQ(call["method"], "getTokenAccountsByOwner");
        return done;
    };

    const Run batched = run();
    EXPECT_EQ(batched.outcome.answer, "1 of " + std::to_string(WALLETS) + " wallets could not be synchronized: " + failure);
    EXPECT_NE(batched.outcome.stderr_text.find("warning: sync_wallet_accounts_to_db(wallet " + failing + ") failed: " +
                                               failure + "\n"),
              std::string::npos)
        << batched.outcome.stderr_text;
    EXPECT_NE(batched.outcome.stderr_text.find("(wallet 0x52908400098527886e0f7030069857d2e4169ee7) failed: "),
              std::string::npos);
    EXPECT_EQ(std::count(batched.outcome.stderr_text.begin(), batched.outcome.stderr_text.end(), '\n'), 2);
    EXPECT_EQ(batched.log.size(), 2 * WALLETS);
    EXPECT_EQ(test_chain::http_requests(batched.log), 2u);
    EXPECT_EQ(stored("w0", first_ata)->raw_balance, 7);
    EXPECT_EQ(stored("w" + std::to_string(WALLETS - 1), last_ata)->raw_balance, 9);

    // A node that refuses batches: every wallet on its own, the failing one's Token-2022 read not
    // asked after its first read failed, as before batches.
    test_chain::mint_to_owner(m_url, authority, classic, Pubkey::parse(owners.front()).value(), 5);
    test_chain::refuse_batches(m_url, true);
    const Run alone = run();
    EXPECT_EQ(alone.outcome.answer, batched.outcome.answer);
    EXPECT_EQ(alone.outcome.stderr_text, batched.outcome.stderr_text);
    EXPECT_EQ(alone.log.size(), 2 * WALLETS - 1);
    EXPECT_EQ(test_chain::http_requests(alone.log), alone.log.size());
    EXPECT_EQ(stored("w0", first_ata)->raw_balance, 12);
    EXPECT_EQ(count("SELECT COUNT(*) FROM accounts"), 2);
}

}  // namespace
}  // namespace pelmor::account::testing
