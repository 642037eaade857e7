// The pool commands through dispatch against the local test chain: planning, plans without pool
// creation executed for real, and a pool creation captured by the chain (the pool program's
// binary is not available here: its id holds an executable placeholder, and the chain verifies,
// records and answers the transaction without running it).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testing/dispatch.h"
#include "platform/crypto/base64.h"
#include "platform/solana/instruction.h"
#include "platform/solana/transaction.h"
#include "session/global_session.h"
#include "test_chain.h"
#include "testing/memory_session.h"

namespace pelmor {
namespace {

using nlohmann::json;
using solana::Instruction;
using solana::Keypair;
using solana::Pubkey;
using Strings = std::vector<std::string>;

constexpr uint64_t SOL = 1'000'000'000;
constexpr const char* DEVNET_PROGRAM = "DRaycpLY18LhpbydsBWbVJtxpNv9oXPgjRSfpF2bWpYb";
constexpr const char* DEVNET_CONFIG = "5MxLgy9oPdTC3YgkiePHqr3EoCRD9uLVYRQS2ANAs7wy";
constexpr const char* DEVNET_FEE_RECEIVER = "3oE58BKVt8KuYkGxx8zBojugnymWmBiyafWgMrnb6eYy";

Pubkey key(std::string_view text) { return Pubkey::parse(text).value(); }

// Instructions as a message carries them: a key's flags are merged over the whole message (the
// fee payer signs and is writable everywhere), so expected instructions are compared that way.
std::vector<Instruction> as_sent(const std::vector<Instruction>& instructions, const Pubkey& fee_payer) {
    return solana::Message::compile(instructions, fee_payer, solana::Hash{}).value().decompile();
}

std::span<const uint8_t> bytes_of(std::string_view text) {
    return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

struct Outcome {
    bool ok = false;
    json answer;  // the value, or the error text as a string
    Strings stages;          // "EVENT:stage" of the command's own event
    Strings pool_progress;   // "stage|message" of "pool-progress"
};

Outcome invoke(const std::string& name, const json& arguments) {
    const auto outcome = testing::invoke_and_wait(name, arguments.dump());
    Outcome result;
    if (!outcome.answer)
        return result;
    result.ok = outcome.answer->ok;
    result.answer = outcome.answer->ok ? json::parse(outcome.answer->value.dump()) : json(outcome.answer->error);
    for (const auto& [event, payload] : outcome.events) {
        if (event == "pool-progress")
            result.pool_progress.push_back(payload["stage"].get<std::string>() + "|" +
                                           payload["message"].get<std::string>());
        else
            result.stages.push_back(event + ":" + payload.get<std::string>());
    }
    return result;
}

class PoolChainTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_db = testing::install_memory_session();
        ASSERT_NE(m_db, nullptr);
        m_url = test_chain::new_url("devnet");
        session::set_session_rpc_url(m_url);
        exec("INSERT INTO boxes (id, title) VALUES ('box1', 'One')");
        m_wallet = test_chain::funded_keypair(m_url, 10 * SOL);
        add_wallet("w1", m_wallet);
        m_mint = test_chain::create_mint(m_url, m_wallet, 6, solana::spl_token_program_id()).mint;
    }
    void TearDown() override { session::clear_session(); }

    void exec(std::string_view sql, sqlite::Params params = {}) const {
        ASSERT_TRUE(m_db->execute(sql, params).ok());
    }
    void add_wallet(const std::string& id, const Keypair& keys) const {
        exec("INSERT INTO wallets (id, box_id, public_key, title) VALUES (?1, 'box1', ?2, ?1)",
             {id, keys.pubkey().to_base58()});
        exec("INSERT INTO wallet_vault (id, wallet_id, derivation_path, secret_key) VALUES (?1, ?1, '', ?2)",
             {id, pelmor::testing::secret_base58(keys)});
    }
    // Wallet "w1" becomes a new funded key with no token accounts yet.
    void use_new_wallet() {
        m_wallet = test_chain::funded_keypair(m_url, 10 * SOL);
        exec("UPDATE wallets SET public_key = ?1 WHERE id = 'w1'", {m_wallet.pubkey().to_base58()});
        exec("UPDATE wallet_vault SET secret_key = ?1 WHERE id = 'w1'", {pelmor::testing::secret_base58(m_wallet)});
    }

    // Side a is native SOL, named by the wrapped-SOL mint unless `native_mint` says otherwise.
    json prepare_input(bool create, bool wrap, uint64_t lamports = SOL, const std::string& native_mint = "") const {
        return {{"walletId", "w1"},
                {"provider", "raydium_cpmm"},
                {"pair",
                 {{"a",
                   {{"mint", native_mint.empty() ? solana::native_mint_id().to_base58() : native_mint},
                    {"decimals", 9},
                    {"program", "classic"},
                    {"symbol", "SOL"}}},
                  {"b", {{"mint", m_mint.to_base58()}, {"decimals", 6}, {"program", "classic"}, {"symbol", "TOK"}}}}},
                {"amount_a", {{"ui", 1.0}, {"raw", lamports}}},
                {"amount_b", {{"ui", 5.0}, {"raw", 5'000'000}}},
                {"safety", {{"slippage_bps", 100}, {"allow_create_pool", create}, {"allow_wrap_sol", wrap}}}};
    }
    json prepare(bool create, bool wrap, uint64_t lamports = SOL, const std::string& native_mint = "") const {
        const Outcome outcome =
            invoke("pool_prepare", {{"input", prepare_input(create, wrap, lamports, native_mint)}});
        EXPECT_TRUE(outcome.ok) << outcome.answer;
        EXPECT_EQ(outcome.stages, (Strings{"pool-prepare-progress:starting", "pool-prepare-progress:planning",
                                           "pool-prepare-progress:done"}));
        return outcome.answer;
    }
    static Outcome execute(const json& plan, const std::string& wallet = "w1") {
        return invoke("pool_execute", {{"input", {{"walletId", wallet}, {"plan", plan}}}});
    }

    std::optional<solana::AccountInfo> account(const Pubkey& address) const {
        return test_chain::client(m_url).get_account_info(address).value();
    }
    Pubkey wsol_account() const {
        return solana::associated_token::address(m_wallet.pubkey(), solana::native_mint_id(),
                                                 solana::spl_token_program_id());
    }
    Pubkey token_account() const {
        return solana::associated_token::address(m_wallet.pubkey(), m_mint, solana::spl_token_program_id());
    }
    static uint64_t token_amount(const solana::AccountInfo& info) {
        uint64_t amount = 0;
        for (int i = 7; i >= 0; --i)
            amount = (amount << 8) | info.data.at(64 + i);
        return amount;
    }
    Strings methods() const {
        Strings out;
        for (const auto& entry : test_chain::request_log(m_url))
            out.push_back(entry["method"]);
        return out;
    }
    // The transactions sent on this test's path, decoded.
    std::vector<solana::Transaction> sent_transactions() const {
        std::vector<solana::Transaction> out;
        for (const auto& entry : test_chain::request_log(m_url)) {
            if (entry["method"] != "sendTransaction")
                continue;
            const auto wire = crypto::base64_decode(entry["params"][0].get<std::string>()).value();
            out.push_back(solana::Transaction::deserialize(wire).value());
        }
        return out;
    }

    sqlite::Connection* m_db = nullptr;
    std::string m_url;
    Keypair m_wallet = Keypair::generate();
    Pubkey m_mint;
};

TEST_F(PoolChainTest, AccountsAndWrappingRunForReal) {
    const json plan = prepare(/*create=*/false, /*wrap=*/true);
    ASSERT_EQ(plan["steps"].size(), 3u);
    (void)test_chain::request_log(m_url, /*clear=*/true);

    const Outcome outcome = execute(plan);
    ASSERT_TRUE(outcome.ok) << outcome.answer;
    EXPECT_EQ(outcome.answer["op_id"], "raydium_cpmm:" + plan["plan_id"].get<std::string>());
    ASSERT_EQ(outcome.answer["signatures"].size(), 1u);
    EXPECT_TRUE(outcome.answer["pool_address"].is_null());
    EXPECT_TRUE(outcome.answer["lp_mint"].is_null());
    EXPECT_EQ(outcome.stages, (Strings{"pool-execute-progress:starting", "pool-execute-progress:done"}));
    EXPECT_EQ(outcome.pool_progress,
              (Strings{"start|Raydium CPMM execute started", "collect|Collecting steps and building instructions",
                       "ensure_ata|Ensuring ATA", "ensure_ata|Ensuring ATA", "wrap_sol|Preparing WSOL wrap",
                       "wrap_sol|Wrapping 1000000000 lamports into " + wsol_account().to_base58(),
                       "send|Sending transaction", "confirmed|Transaction confirmed", "done|Pool execute finished"}));

    // Both accounts exist now, and the wrapped-SOL account holds the wrapped lamports as tokens.
    const auto wsol = account(wsol_account());
    ASSERT_TRUE(wsol);
    EXPECT_EQ(token_amount(*wsol), SOL);
    EXPECT_TRUE(account(token_account()));
    const auto transactions = sent_transactions();
    ASSERT_EQ(transactions.size(), 1u);
    EXPECT_EQ(transactions[0].signature().to_base58(), outcome.answer["signatures"][0]);
    EXPECT_EQ(transactions[0].message.decompile().size(), 4u);  // two creations, transfer, sync

    // With both accounts there, a plan of the two account steps sends nothing.
    (void)test_chain::request_log(m_url, /*clear=*/true);
    const Outcome again = execute(prepare(false, false));
    ASSERT_TRUE(again.ok) << again.answer;
    EXPECT_EQ(again.answer["signatures"], json::array());
    EXPECT_EQ(again.pool_progress,
              (Strings{"start|Raydium CPMM execute started", "collect|Collecting steps and building instructions",
                       "ensure_ata|Ensuring ATA", "ensure_ata|Ensuring ATA", "done|Pool execute finished"}));
    EXPECT_EQ(methods(), (Strings{"getAccountInfo", "getAccountInfo"}));
}

// The node took the plan's transaction and a gateway answered 502 in its stead: the outcome is
// unknown, not failed (the chain ran it), and no "error" stage says otherwise.
TEST_F(PoolChainTest, AGatewayFailingAfterForwardingLeavesTheOutcomeUnknownWithoutAnErrorStage) {
    const json plan = prepare(/*create=*/false, /*wrap=*/true);
    test_chain::answer_send_with(m_url, 502, "<html>502 Bad Gateway</html>", "text/html");
    const Outcome outcome = execute(plan);
    ASSERT_FALSE(outcome.ok);
    const std::string answer = outcome.answer.get<std::string>();
    EXPECT_EQ(answer.rfind("send: outcome unknown for signature ", 0), 0u) << answer;
    EXPECT_TRUE(answer.ends_with(": HTTP status 502; look it up before sending again")) << answer;
    EXPECT_EQ(outcome.stages, (Strings{"pool-execute-progress:starting"}));
    EXPECT_EQ(outcome.pool_progress.back(), "send|Sending transaction");
    const auto wsol = account(wsol_account());
    ASSERT_TRUE(wsol);
    EXPECT_EQ(token_amount(*wsol), SOL);

    // Executed again while it may still land (it did): refused with its signature, nothing sent,
    // until a settlement finds it landed.
    const std::string head = "send: outcome unknown for signature ";
    const std::string signature = answer.substr(head.size(), answer.find(':', head.size()) - head.size());
    (void)test_chain::request_log(m_url, /*clear=*/true);
    const Outcome again = execute(prepare(/*create=*/false, /*wrap=*/true));
    ASSERT_FALSE(again.ok);
    EXPECT_EQ(again.answer.get<std::string>(),
              "an earlier send may still land (a pool execution by this wallet): its outcome is unknown (signature " +
                  signature + "); no other such send is made until that one is settled (finalized, or expired without "
                              "landing)");
    for (const std::string& method : methods())
        EXPECT_NE(method, "sendTransaction");
    EXPECT_EQ(token_amount(*account(wsol_account())), SOL);
    const Outcome settled = invoke("settle_pending_sends", json::object());
    EXPECT_EQ(settled.answer, (json{{"landed", 1}, {"dropped", 0}, {"pending", 0}}));
}

// Native SOL may be named by the wrapped-SOL mint or by the text "SOL": the plan runs the same.
TEST_F(PoolChainTest, CleanupClosesTheWrappedAccountAndReturnsItsLamports) {
    for (const std::string& native_mint : {solana::native_mint_id().to_base58(), std::string("SOL")}) {
        SCOPED_TRACE(native_mint);
        if (native_mint == "SOL")
            use_new_wallet();
        json plan = prepare(false, true, SOL / 2, native_mint);
        EXPECT_EQ(plan["steps"][0]["token"]["mint"], native_mint);
        const std::string owner = m_wallet.pubkey().to_base58();
        plan["steps"].push_back({{"kind", "cleanup_wsol"}, {"owner", owner}, {"wsol_ata", " "}});
        const uint64_t before = test_chain::client(m_url).get_balance(m_wallet.pubkey()).value();
        (void)test_chain::request_log(m_url, /*clear=*/true);

        const Outcome outcome = execute(plan);
        ASSERT_TRUE(outcome.ok) << outcome.answer;
        EXPECT_EQ(outcome.pool_progress.at(outcome.pool_progress.size() - 4), "cleanup_wsol|Closing WSOL ATA");
        EXPECT_FALSE(account(wsol_account()));
        EXPECT_TRUE(account(token_account()));
        const Pubkey& classic = solana::spl_token_program_id();
        const Pubkey& wallet = m_wallet.pubkey();
        const std::vector<Instruction> expected = {
            solana::associated_token::create_idempotent(wallet, wsol_account(), wallet, solana::native_mint_id(),
                                                        classic),
            solana::associated_token::create_idempotent(wallet, token_account(), wallet, m_mint, classic),
            solana::system::transfer(wallet, wsol_account(), SOL / 2),
            solana::token::sync_native(classic, wsol_account()),
            solana::token::close_account(classic, wsol_account(), wallet, wallet),
        };
        EXPECT_EQ(sent_transactions().at(0).message.decompile(), as_sent(expected, wallet));
        // Only the fee and the rent of the new TOK account are gone: the wrapped-SOL account's rent and
        // the wrapped half SOL came back when it closed.
        const uint64_t after = test_chain::client(m_url).get_balance(m_wallet.pubkey()).value();
        const uint64_t token_account_rent = 2'039'280;
        EXPECT_EQ(before - after, 5'000 + token_account_rent);
    }
}

TEST_F(PoolChainTest, PoolCreationIsCapturedWithTheExpectedInstructions) {
    // The pool program's id holds an executable placeholder; its configuration and fee receiver
    // exist. The chain then verifies and records the transaction without running it.
    test_chain::control(m_url, "pelmor_setAccount", {DEVNET_PROGRAM, {{"lamports", SOL}, {"executable", true}}});
    test_chain::control(m_url, "pelmor_setAccount", {DEVNET_CONFIG, {{"lamports", SOL}, {"owner", DEVNET_PROGRAM}}});
    test_chain::airdrop(m_url, key(DEVNET_FEE_RECEIVER), SOL);

    // Native SOL named by the wrapped-SOL mint or by the text "SOL": the same transaction.
    for (const std::string& native_mint : {solana::native_mint_id().to_base58(), std::string("SOL")}) {
        SCOPED_TRACE(native_mint);
        const json plan = prepare(/*create=*/true, /*wrap=*/true, SOL, native_mint);
        ASSERT_EQ(plan["steps"].size(), 6u);
        (void)test_chain::request_log(m_url, /*clear=*/true);
        const Outcome outcome = execute(plan);
        ASSERT_TRUE(outcome.ok) << outcome.answer;

        // The expected addresses, derived here from the seeds themselves.
        const Pubkey program = key(DEVNET_PROGRAM);
        const Pubkey config = key(DEVNET_CONFIG);
        const Pubkey wsol = solana::native_mint_id();
        const bool wsol_first = wsol.bytes <= m_mint.bytes;
        const Pubkey mint_0 = wsol_first ? wsol : m_mint;
        const Pubkey mint_1 = wsol_first ? m_mint : wsol;
        auto pda = [&](solana::Seeds seeds) { return solana::find_program_address(seeds, program)->address; };
        const Pubkey pool = pda({bytes_of("pool"), config.bytes, mint_0.bytes, mint_1.bytes});
        const Pubkey lp_mint = pda({bytes_of("pool_lp_mint"), pool.bytes});
        EXPECT_EQ(outcome.answer["pool_address"], pool.to_base58());
        EXPECT_EQ(outcome.answer["lp_mint"], lp_mint.to_base58());
        EXPECT_EQ(outcome.stages, (Strings{"pool-execute-progress:starting", "pool-execute-progress:done"}));
        EXPECT_EQ(outcome.pool_progress,
                  (Strings{"start|Raydium CPMM execute started", "collect|Collecting steps and building instructions",
                           "ensure_ata|Ensuring ATA", "ensure_ata|Ensuring ATA", "wrap_sol|Preparing WSOL wrap",
                           "wrap_sol|Wrapping 1000000000 lamports into " + wsol_account().to_base58(),
                           "create_pool|Preparing Raydium CPMM initialize (create+seed)",
                           "derive|Deriving Raydium CPMM PDAs and accounts",
                           "build_ix|Building Raydium CPMM initialize instruction", "cleanup_wsol|Closing WSOL ATA",
                           "send|Sending transaction", "confirmed|Transaction confirmed", "done|Pool execute finished"}));
        EXPECT_EQ(methods(), (Strings{"getAccountInfo", "getAccountInfo", "getAccountInfo", "getAccountInfo",
                                      "getAccountInfo", "getLatestBlockhash", "sendTransaction", "getBlockHeight",
                                      "getSignatureStatuses"}));

        const auto transactions = sent_transactions();
        ASSERT_EQ(transactions.size(), 1u);
        const solana::Transaction& tx = transactions[0];
        EXPECT_TRUE(tx.verify());
        EXPECT_EQ(tx.message.account_keys.at(0), m_wallet.pubkey());
        EXPECT_EQ(tx.message.header.num_required_signatures, 1);

        const Pubkey& classic = solana::spl_token_program_id();
        const Pubkey owner = m_wallet.pubkey();
        std::vector<uint8_t> data = {0xaf, 0xaf, 0x6d, 0x1f, 0x0d, 0x98, 0x9b, 0xed};
        const uint64_t amounts[] = {wsol_first ? SOL : 5'000'000, wsol_first ? 5'000'000 : SOL, 0};
        for (uint64_t amount : amounts)
            for (int i = 0; i < 8; ++i)
                data.push_back(static_cast<uint8_t>(amount >> (8 * i)));
        using solana::AccountMeta;
        auto w = [](const Pubkey& k) { return AccountMeta::writable(k); };
        auto r = [](const Pubkey& k) { return AccountMeta::readonly(k); };
        const Instruction initialize{
            program,
            {AccountMeta::writable_signer(owner), w(config), w(pda({bytes_of("vault_and_lp_mint_auth_seed")})), w(pool),
             w(mint_0), w(mint_1), w(lp_mint), w(solana::associated_token::address(owner, mint_0, classic)),
             w(solana::associated_token::address(owner, mint_1, classic)),
             w(solana::associated_token::address(owner, lp_mint, classic)),
             w(pda({bytes_of("pool_vault"), pool.bytes, mint_0.bytes})),
             w(pda({bytes_of("pool_vault"), pool.bytes, mint_1.bytes})), w(key(DEVNET_FEE_RECEIVER)),
             w(pda({bytes_of("observation"), pool.bytes})), r(classic), r(classic), r(classic),
             r(solana::associated_token_program_id()), r(solana::system_program_id()), r(solana::rent_sysvar_id())},
            data};
        const std::vector<Instruction> expected = {
            solana::associated_token::create_idempotent(owner, wsol_account(), owner, wsol, classic),
            solana::associated_token::create_idempotent(owner, token_account(), owner, m_mint, classic),
            solana::system::transfer(owner, wsol_account(), SOL),
            solana::token::sync_native(classic, wsol_account()),
            initialize,
            solana::token::close_account(classic, wsol_account(), owner, owner),
        };
        EXPECT_EQ(tx.message.decompile(), as_sent(expected, owner));

        // Captured, not executed: no account was created.
        EXPECT_FALSE(account(wsol_account()));

    }
}

TEST_F(PoolChainTest, MainnetNeedsEveryAccountOfThePoolProgram) {
    const std::string url = test_chain::new_url("mainnet");
    session::set_session_rpc_url(url);
    json plan = prepare(true, false);
    plan["steps"] = json::array({plan["steps"][2], plan["steps"][3]});  // create and seed only
    const char* program = "CPMMoo8L3F4NbTegBCKVNunggL7H1ZpdTHKxQB5qKP1C";
    const std::string config = "D4FPEruKEHrG5TenZ2mpDGEfu1iUvTiqBxvpU8HLBvC2";

    // A program account that is not executable does not count.
    test_chain::control(url, "pelmor_setAccount", {program, {{"lamports", SOL}}});
    Outcome outcome = execute(plan);
    EXPECT_EQ(outcome.answer, std::string("Internal error: cpmm program id: none of the candidate accounts exist on "
                                          "mainnet-beta: ") + program);
    EXPECT_EQ(outcome.stages, (Strings{"pool-execute-progress:starting", "pool-execute-progress:error"}));
    EXPECT_EQ(outcome.pool_progress.back(), "create_pool|Preparing Raydium CPMM initialize (create+seed)");

    test_chain::control(url, "pelmor_setAccount", {program, {{"lamports", SOL}, {"executable", true}}});
    outcome = execute(plan);
    EXPECT_EQ(outcome.answer, "Internal error: amm_config: none of the candidate accounts exist on mainnet-beta: " + config);
}

TEST_F(PoolChainTest, CommandFailuresAndTheirStages) {
    const json plan = prepare(false, false);
    const std::string start = "pool-execute-progress:starting";
    const std::string error = "pool-execute-progress:error";
    (void)test_chain::request_log(m_url, /*clear=*/true);

    // A wallet that is not the plan's: no prefix.
    Keypair other = test_chain::funded_keypair(m_url, SOL);
    add_wallet("w2", other);
    Outcome outcome = execute(plan, "w2");
    EXPECT_EQ(outcome.answer, "walletId mismatch: execute wallet does not match plan owner wallet");
    EXPECT_EQ(outcome.stages, (Strings{start, error}));

    // The same wallet id with blanks passes the comparison and is then looked up as given.
    outcome = execute(plan, " w1 ");
    EXPECT_EQ(outcome.answer, "Internal error: Wallet not found:  w1 ");
    EXPECT_EQ(outcome.stages, (Strings{start, error}));

    // A plan whose owner key is another wallet's, under the right wallet id.
    json foreign = plan;
    foreign["intent"]["owner"]["pubkey"] = other.pubkey().to_base58();
    outcome = execute(foreign);
    EXPECT_EQ(outcome.answer, "Internal error: raydium_cpmm: intent.owner.pubkey " + other.pubkey().to_base58() +
                                  " is not the signing wallet " + m_wallet.pubkey().to_base58());
    EXPECT_EQ(outcome.stages, (Strings{start, error}));

    // Another provider is refused after the key was loaded, without any executor stage.
    json orca = plan;
    orca["intent"]["provider"] = "orca_whirlpool";
    outcome = execute(orca);
    EXPECT_EQ(outcome.answer, "Internal error: pool provider orca_whirlpool not implemented yet");
    EXPECT_EQ(outcome.stages, (Strings{start, error}));
    EXPECT_TRUE(outcome.pool_progress.empty());

    // A stored key that is no Solana key pair: refused without repeating it.
    exec("INSERT INTO wallets (id, box_id, public_key, title) VALUES ('evm', 'box1', '0x5290', 'evm')");
    exec("INSERT INTO wallet_vault (id, wallet_id, derivation_path, secret_key) VALUES ('evm', 'evm', '', ?1)",
         {"0x4c0883a69102937d6231471b5dbb6204fe5129617082792ae468d01a3f362318"});
    json evm = plan;
    evm["intent"]["owner"]["wallet_id"] = "evm";
    outcome = execute(evm, "evm");
    EXPECT_EQ(outcome.answer.get<std::string>().rfind("Internal error: secret key is not a base58 Solana keypair", 0), 0u);
    EXPECT_EQ(outcome.answer.get<std::string>().find("4c0883a6"), std::string::npos);
    EXPECT_EQ(outcome.stages, (Strings{start, error}));

    // None of these reached the chain.
    EXPECT_EQ(methods(), Strings{});

    // Arguments that do not read: the shell's argument error and no event.
    outcome = invoke("pool_execute", {{"input", {{"walletId", "w1"}}}});
    EXPECT_EQ(outcome.answer, "invalid args `input` for command `pool_execute`: missing field `plan`");
    EXPECT_TRUE(outcome.stages.empty());
    outcome = invoke("pool_prepare", {{"input", json::array({"w1"})}});
    EXPECT_EQ(outcome.answer, "invalid args `input` for command `pool_prepare`: invalid length 1, expected struct "
                              "PoolPrepareFrontendInput with 8 elements");
    EXPECT_TRUE(outcome.stages.empty());

    // Planning for an unknown wallet, and both commands without a database.
    json input = prepare_input(false, false);
    input["walletId"] = "nobody";
    outcome = invoke("pool_prepare", {{"input", input}});
    EXPECT_EQ(outcome.answer, "Wallet not found: nobody");
    EXPECT_EQ(outcome.stages, (Strings{"pool-prepare-progress:starting"}));
    session::clear_session();
    outcome = invoke("pool_prepare", {{"input", prepare_input(false, false)}});
    EXPECT_EQ(outcome.answer, "This App hasn't been unsealed yet. ??????");
    EXPECT_EQ(outcome.stages, (Strings{"pool-prepare-progress:starting"}));
    outcome = execute(plan);
    EXPECT_EQ(outcome.answer, "Internal error: This App hasn't been unsealed yet. ??????");
    EXPECT_EQ(outcome.stages, (Strings{start, error}));
}

}  // namespace
}  // namespace pelmor
