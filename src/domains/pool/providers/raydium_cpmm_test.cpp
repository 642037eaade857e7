// The constant-product executor without a chain: known addresses, instruction layouts, and the
// refusals that come before any request.
#include <gtest/gtest.h>

#include <functional>
#include <mutex>

#include "domains/pool/manager.h"
#include "domains/pool/providers/raydium_cpmm.h"
#include "domains/pool/providers/raydium_cpmm_accounts.h"
#include "domains/pool/providers/raydium_cpmm_instructions.h"
#include "session/global_session.h"
#include "session/rpc_client.h"
#include "testing/hex.h"

namespace pelmor::pool {
namespace {

using solana::Keypair;
using solana::Pubkey;

// For literals known to be valid keys: the parse result is unwrapped without a check, so a text
// that may fail belongs in a test of the error instead.
Pubkey key(std::string_view text) { return Pubkey::parse(text).value(); }

// A key whose rank is set by its first byte. All other bytes are equal, so filled(0x10) sorts
// below filled(0x90) and nothing after byte 0 can change that.
Pubkey filled(uint8_t first, uint8_t rest = 0x11) {
    Pubkey out;
    out.bytes.fill(rest);
    out.bytes[0] = first;
    return out;
}

// Known vectors: the mainnet deployment's authority and index-0 configuration as the pool
// program publishes them; devnet's configuration derived the same way under the devnet program.
TEST(RaydiumCpmm, AddressesMatchKnownVectors) {
    const Pubkey mainnet = key("CPMMoo8L3F4NbTegBCKVNunggL7H1ZpdTHKxQB5qKP1C");
    const Pubkey devnet = key("DRaycpLY18LhpbydsBWbVJtxpNv9oXPgjRSfpF2bWpYb");
    EXPECT_EQ(cpmm_amm_config_address(mainnet, 0).to_base58(), "D4FPEruKEHrG5TenZ2mpDGEfu1iUvTiqBxvpU8HLBvC2");
    // The program id stands in for the configuration and both mints, yet the published authority
    // comes out: the authority depends on the program alone, unlike the pool state and vaults.
    EXPECT_EQ(derive_cpmm_pool_addresses(mainnet, mainnet, mainnet, mainnet)->authority.to_base58(),
              "GpMZbSM2GgvTKHJirzeGfMFoaZ8UR2X7F4v8vHTvxFbL");

    // The candidate tables hold each program's own index-0 configuration.
    for (const char* cluster : {"devnet", "mainnet-beta"}) {
        SCOPED_TRACE(cluster);
        const CpmmCandidates* candidates = cpmm_candidates(cluster);
        // The pointer is dereferenced on the next lines, so a missing table must end the test
        // here.
        ASSERT_NE(candidates, nullptr);
        EXPECT_EQ(std::string(candidates->amm_config),
                  cpmm_amm_config_address(key(candidates->program_id), 0).to_base58());
    }
    EXPECT_EQ(cpmm_candidates("devnet")->program_id, devnet.to_base58());
    EXPECT_EQ(cpmm_candidates("devnet")->fee_receiver, "3oE58BKVt8KuYkGxx8zBojugnymWmBiyafWgMrnb6eYy");
    EXPECT_EQ(cpmm_candidates("mainnet-beta")->fee_receiver, "DNXgeM9EiiaAbaWvwjHj9fQQLAX5ZsfHyvmYUNRAdNC8");
    // A cluster without a table gives null, not an empty entry. Callers have to test the pointer
    // before they read a field.
    EXPECT_EQ(cpmm_candidates("testnet"), nullptr);
    EXPECT_EQ(cpmm_candidates("custom"), nullptr);
}

// Mint, token program and amount of a side must move together when the sides are reordered. The
// two sides therefore differ in all three, so a mix-up of one of them shows up in the data or the
// account list.
TEST(RaydiumCpmm, InitializeOrdersTokensByMintBytes) {
    const CpmmAccounts accounts{key("CPMMoo8L3F4NbTegBCKVNunggL7H1ZpdTHKxQB5qKP1C"),
                                key("D4FPEruKEHrG5TenZ2mpDGEfu1iUvTiqBxvpU8HLBvC2"),
                                key("DNXgeM9EiiaAbaWvwjHj9fQQLAX5ZsfHyvmYUNRAdNC8")};
    const Pubkey creator = Keypair::generate().pubkey();
    const Pubkey owner = Keypair::generate().pubkey();
    // Token a has the greater mint: token b comes first, with its own program and amount.
    const CpmmDeposit a{filled(0x90), TokenProgram::Token2022, 0x0102030405060708};
    // The first bytes 0x90 and 0x10 also show that bytes compare as unsigned: 144 is above 16,
    // whereas a signed comparison would see -112 and put token a first.
    const CpmmDeposit b{filled(0x10), TokenProgram::Classic, 42};
    const CpmmInitialize built = build_cpmm_initialize(accounts, creator, owner, a, b).value();
    const solana::Instruction& ix = built.instruction;

    EXPECT_EQ(ix.program_id, accounts.program_id);
    // Four groups of 8 bytes, 32 in all: the discriminator, b's 42 as 2a 00.., a's
    // 0x0102030405060708 with its bytes reversed, and open time 0. The eight bytes of a's amount
    // all differ, so a wrong byte order can't pass unnoticed.
    EXPECT_EQ(ix.data, testing::hex("afaf6d1f0d989bed"
                                         "2a00000000000000"
                                         "0807060504030201"
                                         "0000000000000000"));
    // The loop below indexes 20 accounts, so a shorter list has to stop the test before it.
    ASSERT_EQ(ix.accounts.size(), 20u);
    // The mints are passed in pool order, b before a, since the derivation takes mint 0 first.
    const CpmmPoolAddresses pda = derive_cpmm_pool_addresses(accounts.program_id, accounts.amm_config, b.mint, a.mint).value();
    const Pubkey& classic = solana::spl_token_program_id();
    const Pubkey& t2022 = solana::token_2022_program_id();
    // The program reads accounts by position, so the order matters as much as the content. Token
    // accounts belong to `owner` and not to `creator`, which is why the test uses two different
    // keys. Token 1's account is derived under Token-2022, its own program, while the LP account
    // stays under the classic one.
    const Pubkey expected[] = {
        creator,
        accounts.amm_config,
        pda.authority,
        pda.pool_state,
        b.mint,
        a.mint,
        pda.lp_mint,
        solana::associated_token::address(owner, b.mint, classic),
        solana::associated_token::address(owner, a.mint, t2022),
        solana::associated_token::address(owner, pda.lp_mint, classic),
        pda.vault_0,
        pda.vault_1,
        accounts.fee_receiver,
        pda.observation,
        classic,
        classic,
        t2022,
        solana::associated_token_program_id(),
        solana::system_program_id(),
        solana::rent_sysvar_id(),
    };
    for (size_t i = 0; i < 20; ++i) {
        // Counts from 1, so that a failure names the same account number as the header's "2 to
        // 14".
        SCOPED_TRACE(i + 1);
        EXPECT_EQ(ix.accounts[i].pubkey, expected[i]);
        EXPECT_EQ(ix.accounts[i].is_signer, i == 0);
        // Indexes 0 to 13 are writable: the paying creator and accounts 2 to 14. The programs and
        // the rent sysvar from index 14 on are read-only.
        EXPECT_EQ(ix.accounts[i].is_writable, i < 14);
    }
    EXPECT_EQ(built.pool_state, pda.pool_state);
    EXPECT_EQ(built.lp_mint, pda.lp_mint);

    // Swapping the sides gives the same pool; equal mints keep a first.
    EXPECT_EQ(build_cpmm_initialize(accounts, creator, owner, b, a)->instruction, ix);
    // The same mint as a, but with amount 7, so the amount tells which side became token 0 when
    // the mints tie.
    const CpmmDeposit same{a.mint, TokenProgram::Classic, 7};
    const auto same_data = build_cpmm_initialize(accounts, creator, owner, same, a)->instruction.data;
    // Bytes 8 to 15 hold amount 0, right after the discriminator. They read 7, the first
    // argument's amount; a swap on a tie would put 0x0102030405060708 there.
    EXPECT_EQ(std::vector<uint8_t>(same_data.begin() + 8, same_data.begin() + 16), testing::hex("0700000000000000"));
}

TEST(RaydiumCpmm, WrapAndCloseInstructions) {
    const Pubkey owner = Keypair::generate().pubkey();
    const Pubkey& classic = solana::spl_token_program_id();
    // The associated account depends on the token program as well as on owner and mint, so it is
    // derived under the same program that the instructions are given.
    const Pubkey wsol_ata = solana::associated_token::address(owner, solana::native_mint_id(), classic);

    // The space and the newline around the account text check that it is trimmed before it is
    // parsed.
    const auto wrap = wrap_sol_ixs(owner.to_base58(), " " + wsol_ata.to_base58() + "\n", classic.to_base58(), 5).value();
    ASSERT_EQ(wrap.size(), 2u);
    EXPECT_EQ(wrap[0], solana::system::transfer(owner, wsol_ata, 5));
    // A System transfer is 12 bytes: the instruction number 2 as a 4-byte little-endian integer,
    // then the lamports, 5, in 8 bytes.
    EXPECT_EQ(wrap[0].data, testing::hex("020000000500000000000000"));
    // 17 is SyncNative, which sets the token balance from the account's lamports. It has to follow
    // the transfer, or the 5 lamports would sit in the account without counting as wrapped SOL.
    EXPECT_EQ(wrap[1], (solana::Instruction{classic, {solana::AccountMeta::writable(wsol_ata)}, {17}}));

    // A lone no-break space counts as blank too, so the owner's associated account is used instead
    // of a parse error.
    const solana::Instruction close = close_wsol_account_ix(owner.to_base58(), "\u00a0", classic.to_base58()).value();
    // 9 is CloseAccount, with the accounts in the order closed account, destination, authority.
    // The owner is listed twice: writable to receive the lamports, and as read-only signer to
    // permit the closing.
    EXPECT_EQ(close, (solana::Instruction{classic,
                                          {solana::AccountMeta::writable(wsol_ata),
                                           solana::AccountMeta::writable(owner),
                                           solana::AccountMeta::readonly_signer(owner)},
                                          {9}}));
    // An account text that isn't blank is used as given, even where it is not the owner's
    // associated account.
    const Pubkey other = Keypair::generate().pubkey();
    EXPECT_EQ(close_wsol_account_ix(owner.to_base58(), other.to_base58(), classic.to_base58())->accounts[0].pubkey, other);

    // The digit 0 is not in the base58 alphabet, so this fails on its characters. "abc" below has
    // valid characters but decodes to fewer than 32 bytes, and is echoed without its spaces.
    EXPECT_EQ(wrap_sol_ixs("nope0", wsol_ata.to_base58(), classic.to_base58(), 1).error().display(),
              "Internal error: wsol.owner: invalid pubkey `nope0`: Invalid Base58 string");
    EXPECT_EQ(wrap_sol_ixs(owner.to_base58(), " abc ", classic.to_base58(), 1).error().display(),
              "Internal error: wsol.ata: invalid pubkey `abc`: String is the wrong size");
    // The blank account is no error here, so the first failure is the program id's.
    EXPECT_EQ(close_wsol_account_ix(owner.to_base58(), "", "x").error().display(),
              "Internal error: wsol.token_program_id: invalid pubkey `x`: String is the wrong size");
    const auto discriminator = anchor_discriminator();
    EXPECT_EQ(std::vector<uint8_t>(discriminator.begin(), discriminator.end()), testing::hex("afaf6d1f0d989bed"));
}

// --- refusals before any request ------------------------------------------------------------------

class RecordingSink final : public command::EventSink {
public:
    // Keeps "EVENT:STAGE", as in "pool-progress:start"; a payload without a stage is recorded with
    // "?", so that a missing stage shows in the comparison.
    void emit(std::string_view event, const command::OrderedJson& payload) override {
        std::lock_guard lock(m_mutex);
        m_events.push_back(std::string(event) + ":" + payload.value("stage", std::string("?")));
    }
    // Returns a copy made under the lock, so the caller can compare it without holding the mutex.
    std::vector<std::string> events() const {
        std::lock_guard lock(m_mutex);
        return m_events;
    }

private:
    mutable std::mutex m_mutex;
    std::vector<std::string> m_events;
};

class RaydiumCpmmRefusal : public ::testing::Test {
protected:
    // No request may be made: the URL names a port on loopback, and every refusal comes first.
    void SetUp() override { session::set_session_rpc_url("http://127.0.0.1:9/devnet"); }
    // The URL lives in the session and not in the fixture, so without this it would carry over
    // into the next test.
    void TearDown() override { session::clear_session(); }

    // SOL on one side and both permissions granted give the full plan of six steps, which the
    // cases below address by index.
    PoolPlan plan_for(const Pubkey& owner) const {
        PoolPrepareFrontendInput input;
        input.wallet_id = "w1";
        input.pair = PoolPair{PoolToken{"SOL", 9, TokenProgram::Classic, std::nullopt},
                              PoolToken{filled(0x42).to_base58(), 6, TokenProgram::Classic, "TOK"}};
        input.amount_a = {1.0, 1000};
        input.amount_b = {1.0, 2000};
        input.safety = {50, true, true};
        return build_pool_plan(input, owner.to_base58(), 1);
    }
    // An accepted plan yields "ok", so a refusal that fails to come shows as a plain mismatch of
    // texts.
    std::string refusal(PoolPlan plan) {
        auto result = execute_raydium_cpmm(m_app, session::session_rpc_client(), Keypair::from_seed(m_seed), std::move(plan));
        return result ? "ok" : result.error().display();
    }

    std::array<uint8_t, 32> m_seed{7};
    // Initialized from m_seed, so it must stay declared after it. The same holds for m_app, which
    // takes m_events.
    Pubkey m_signer = Keypair::from_seed(m_seed).pubkey();
    std::shared_ptr<RecordingSink> m_events = std::make_shared<RecordingSink>();
    command::AppHandle m_app{m_events, {}};
};

// The recorded stages show how far each plan got. A wrong provider is refused before "start";
// unsupported steps and foreign or unreadable owners after "start" but before "collect"; a bad
// mint or a missing partner step after "collect". Moving a check in the executor changes the
// expected list.
TEST_F(RaydiumCpmmRefusal, PlansThatCannotRunAreRefusedBeforeAnyRequest) {
    const std::string blocked = "Internal error: raydium_cpmm execute blocked: plan contains steps not implemented yet: ";
    struct Case {
        const char* name;
        std::function<void(PoolPlan&)> change;
        std::string error;
        std::vector<std::string> events;
    };
    const std::vector<std::string> started = {"pool-progress:start"};
    // The indexes follow the planned order: 0 and 1 ensure_ata, 2 wrap_sol, 3 create_pool, 4
    // seed_liquidity. std::get throws if a step of another type stands there, so a new planning
    // order needs new indexes.
    const Case cases[] = {
        {"another provider", [](PoolPlan& p) { p.intent.provider = PoolProvider::OrcaWhirlpool; },
         "Internal error: raydium_cpmm executor called with provider OrcaWhirlpool", {}},
        {"two init_pool steps",
         [](PoolPlan& p) {
             p.steps.push_back(InitPoolStep{PoolProvider::RaydiumCpmm, "", 1.0, {}, {}});
             // The second init_pool step must not repeat the name: the message lists the kind
             // once.
             p.steps.push_back(InitPoolStep{PoolProvider::RaydiumCpmm, "", 2.0, {}, {}});
         },
         blocked + "init_pool", started},
        {"owner that does not parse", [](PoolPlan& p) { p.intent.owner.pubkey = "  bad!  "; },
         "Internal error: intent.owner.pubkey: invalid pubkey `bad!`: Invalid Base58 string", started},
        {"intent owned by another wallet", [&](PoolPlan& p) { p = plan_for(filled(0x55)); },
         "Internal error: raydium_cpmm: intent.owner.pubkey " + filled(0x55).to_base58() +
             " is not the signing wallet " + m_signer.to_base58(),
         started},
        {"a step owned by another wallet",
         [&](PoolPlan& p) { std::get<WrapSolStep>(p.steps[2]).owner = filled(0x56).to_base58(); },
         "Internal error: raydium_cpmm: wrap_sol.owner " + filled(0x56).to_base58() + " is not the signing wallet " +
             m_signer.to_base58(),
         started},
        {"a seed step owned by another wallet",
         [&](PoolPlan& p) { std::get<SeedLiquidityStep>(p.steps[4]).owner = filled(0x57).to_base58(); },
         "Internal error: raydium_cpmm: seed_liquidity.owner " + filled(0x57).to_base58() +
             " is not the signing wallet " + m_signer.to_base58(),
         started},
        {"a step owner that does not parse", [](PoolPlan& p) { std::get<EnsureAtaStep>(p.steps[1]).owner = "x"; },
         "Internal error: ensure_ata.owner: invalid pubkey `x`: String is the wrong size", started},
        // Only the exact text "SOL" stands for the wrapped-SOL mint.
        {"a mint that is no key", [](PoolPlan& p) { std::get<EnsureAtaStep>(p.steps[0]).token.mint = "sol"; },
         "Internal error: ensure_ata.mint: invalid pubkey `sol`: Invalid Base58 string",
         {"pool-progress:start", "pool-progress:collect", "pool-progress:ensure_ata"}},
        {"create without seed",
         [](PoolPlan& p) { p.steps = {p.steps[3]}; },
         "Internal error: raydium_cpmm: missing seed_liquidity step for initialize",
         {"pool-progress:start", "pool-progress:collect", "pool-progress:create_pool"}},
        {"seed without create", [](PoolPlan& p) { p.steps = {p.steps[4]}; },
         "Internal error: raydium_cpmm: missing create_pool step for initialize",
         {"pool-progress:start", "pool-progress:collect"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new sink for each case, or the stages of earlier cases would pile up. m_app holds its
        // own pointer and has to be given the new one as well.
        m_events = std::make_shared<RecordingSink>();
        m_app.events = m_events;
        PoolPlan plan = plan_for(m_signer);
        // Guards the fixed indexes that the cases use on the plan.
        ASSERT_EQ(plan.steps.size(), 6u);  // ensure, ensure, wrap, create, seed, cleanup
        c.change(plan);
        EXPECT_EQ(refusal(std::move(plan)), c.error);
        EXPECT_EQ(m_events->events(), c.events);
    }
}

// The cluster is told from the URL's text: the same loopback port is refused as testnet for
// "/testnet" and as custom RPC for "/local".
TEST_F(RaydiumCpmmRefusal, PoolCreationNeedsDevnetOrMainnet) {
    const std::pair<const char*, const char*> clusters[] = {
        {"http://127.0.0.1:9/testnet", "Internal error: Raydium CPMM is not deployed on testnet"},
        {"http://127.0.0.1:9/local", "Internal error: Raydium CPMM not supported on custom RPC"},
    };
    for (const auto& [url, error] : clusters) {
        SCOPED_TRACE(url);
        session::set_session_rpc_url(url);
        PoolPlan plan = plan_for(m_signer);
        // The braces copy both steps before the vector is replaced, so reading from the vector
        // being assigned is fine.
        plan.steps = {plan.steps[3], plan.steps[4]};  // create and seed: no request before the cluster check
        EXPECT_EQ(refusal(std::move(plan)), error);
    }
}

}  // namespace
}  // namespace pelmor::pool
