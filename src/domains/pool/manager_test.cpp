// Pool planning: which steps a plan gets, in which order, with which values.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "domains/pool/manager.h"

namespace pelmor::pool {
namespace {

constexpr const char* OWNER = "7xKXtg2CW87d97TXJSDpbD5jBkheTqA83TZRuJosgAsU";
constexpr const char* SPL_MINT = "EPjFWdd5AufqSSqeM2qN1xzybapC8G4wEGGkZwyTDt1v";

// Neither the mint nor the symbol of this token reads as native SOL, so it never causes a wrap
// step in the cases below.
PoolToken spl_token() { return PoolToken{SPL_MINT, 6, TokenProgram::Classic, "USDC"}; }
// With the defaults the token is native through its mint text alone; the case with mints "x" and
// "y" passes a symbol instead, so there only the symbol can make it native.
PoolToken sol_token(const char* mint = "SOL", std::optional<std::string> symbol = std::nullopt) {
    return PoolToken{mint, 9, TokenProgram::Classic, std::move(symbol)};
}

// The raw amounts vary per case while the decimal ones stay at 1.0 and 2.0, so an expected lamport
// value can only come from the raw field.
PoolPrepareFrontendInput input(PoolToken a, uint64_t raw_a, PoolToken b, uint64_t raw_b, bool create, bool wrap,
                               std::optional<double> price = std::nullopt) {
    PoolPrepareFrontendInput in;
    in.wallet_id = "w1";
    in.provider = PoolProvider::RaydiumCpmm;
    in.pair = PoolPair{std::move(a), std::move(b)};
    in.amount_a = PoolAmount{1.0, raw_a};
    in.amount_b = PoolAmount{2.0, raw_b};
    in.initial_price = price;
    // The record is filled by position and both switches are bool: swapping create and wrap would
    // still compile and would quietly test the wrong plan.
    in.safety = PoolSafety{50, create, wrap};
    return in;
}

// Reduces a plan to its step names, so one vector comparison checks the number of steps and their
// order together.
std::vector<std::string> kinds(const PoolPlan& plan) {
    std::vector<std::string> out;
    for (const PoolStep& step : plan.steps)
        out.emplace_back(step_kind(step));
    return out;
}

using Kinds = std::vector<std::string>;

// Each case fixes the full step list for a pair of amounts and the two switches. Both ensure_ata
// steps come first throughout, a wrap precedes the creation, and cleanup_wsol appears only when
// the plan both wraps and creates.
TEST(PoolPlanning, StepsFollowTheSwitchesAndTheNativeSide) {
    struct Case {
        const char* name;
        PoolPrepareFrontendInput in;
        Kinds kinds;
        uint64_t wrapped;  // lamports of the wrap step, 0 without one
    };
    // The two raw amounts differ in every case, so the wrapped value shows which side it came
    // from: native amounts 5 and 7 must give 7, not 5 or the sum 12, and a native side b with 5
    // and 9 must give 9.
    const Case cases[] = {
        {"both switches off", input(sol_token(), 5, spl_token(), 6, false, false), {"ensure_ata", "ensure_ata"}, 0},
        {"everything with a price",
         input(sol_token(), 2000000000, spl_token(), 6, true, true, 150.0),
         {"ensure_ata", "ensure_ata", "wrap_sol", "create_pool", "init_pool", "seed_liquidity", "cleanup_wsol"},
         2000000000},
        {"everything without a price",
         input(sol_token(), 2000000000, spl_token(), 6, true, true),
         {"ensure_ata", "ensure_ata", "wrap_sol", "create_pool", "seed_liquidity", "cleanup_wsol"},
         2000000000},
        {"both native: the larger amount",
         input(sol_token("x", "SOL"), 5, sol_token("y", "wsol"), 7, false, true),
         {"ensure_ata", "ensure_ata", "wrap_sol"},
         7},
        {"native side b", input(spl_token(), 5, sol_token(), 9, false, true), {"ensure_ata", "ensure_ata", "wrap_sol"}, 9},
        {"native side with nothing to wrap",
         input(sol_token(), 0, spl_token(), 6, true, true),
         {"ensure_ata", "ensure_ata", "create_pool", "seed_liquidity"},
         0},
        {"wrapping without creation: no clean-up",
         input(sol_token(), 3, spl_token(), 6, false, true),
         {"ensure_ata", "ensure_ata", "wrap_sol"},
         3},
        {"creation without wrapping",
         input(sol_token(), 3, spl_token(), 6, true, false),
         {"ensure_ata", "ensure_ata", "create_pool", "seed_liquidity"},
         0},
        {"no native side", input(spl_token(), 3, spl_token(), 6, true, true), {"ensure_ata", "ensure_ata", "create_pool", "seed_liquidity"}, 0},
    };
    for (const Case& c : cases) {
        // Adds the case name to a failure message, since all cases share the same assertions.
        SCOPED_TRACE(c.name);
        const PoolPlan plan = build_pool_plan(c.in, OWNER, 1700000000);
        EXPECT_EQ(kinds(plan), c.kinds);
        for (const PoolStep& step : plan.steps) {
            // This only looks at wrap steps that exist. Whether there should be one is settled by
            // the comparison of kinds above, so a case with wrapped 0 checks nothing here.
            if (const auto* wrap = std::get_if<WrapSolStep>(&step)) {
                EXPECT_EQ(wrap->lamports, c.wrapped);
                EXPECT_EQ(wrap->owner, OWNER);
                // Expected for every wrap, including the cases whose plan has no clean-up step.
                EXPECT_EQ(wrap->temporary, true);
                EXPECT_FALSE(wrap->wsol_ata);
            }
        }
    }
}

// Uses the input that yields all seven steps, so the indices are fixed: 0 and 1 ensure, 3 creates,
// 4 initializes, 5 seeds and 6 cleans up. The wrap at index 2 is covered by the test above.
TEST(PoolPlanning, StepsCarryTheIntentAndLeaveChainValuesEmpty) {
    const PoolPrepareFrontendInput in = input(sol_token(), 2000000000, spl_token(), 6, true, true, 150.0);
    const PoolPlan plan = build_pool_plan(in, OWNER, 1700000000);
    // The id joins provider, model, owner and the time argument with colons, so the same input
    // planned at another time gets another id.
    EXPECT_EQ(plan.plan_id, std::string("RaydiumCpmm:cpmm:") + OWNER + ":1700000000");
    EXPECT_EQ(plan.intent.owner, (PoolOwner{"w1", OWNER}));
    EXPECT_EQ(plan.intent.model, PoolModel::Cpmm);
    EXPECT_EQ(plan.intent.initial_price, 150.0);
    EXPECT_FALSE(plan.normalized_initial_price);
    EXPECT_EQ(plan.estimated_costs, (PoolEstimatedCosts{0, 0}));

    // std::get throws when the step at an index has another type, so a changed order fails the
    // test even before the fields are compared.
    EXPECT_EQ(std::get<EnsureAtaStep>(plan.steps[0]), (EnsureAtaStep{OWNER, in.pair.a, std::nullopt, std::nullopt}));
    EXPECT_EQ(std::get<EnsureAtaStep>(plan.steps[1]), (EnsureAtaStep{OWNER, in.pair.b, std::nullopt, std::nullopt}));
    EXPECT_EQ(std::get<CreatePoolStep>(plan.steps[3]), (CreatePoolStep{PoolProvider::RaydiumCpmm, in.pair, {}, {}, {}, {}}));
    // The pool address is still empty text at planning time, while the price is carried over from
    // the input.
    EXPECT_EQ(std::get<InitPoolStep>(plan.steps[4]), (InitPoolStep{PoolProvider::RaydiumCpmm, "", 150.0, {}, {}}));
    EXPECT_EQ(std::get<SeedLiquidityStep>(plan.steps[5]),
              (SeedLiquidityStep{PoolProvider::RaydiumCpmm, "", OWNER, in.amount_a, in.amount_b, {}, {}, {}}));
    EXPECT_EQ(std::get<CleanupWsolStep>(plan.steps[6]), (CleanupWsolStep{OWNER, ""}));

    // Every provider plans; the model and the id's first parts follow it.
    PoolPrepareFrontendInput dlmm = in;
    dlmm.provider = PoolProvider::MeteoraDlmm;
    // A negative time is written into the id as 0, which the expected suffix ":0" pins down.
    const PoolPlan other = build_pool_plan(dlmm, OWNER, -5);
    EXPECT_EQ(other.intent.model, PoolModel::Dlmm);
    EXPECT_EQ(other.plan_id, std::string("MeteoraDlmm:dlmm:") + OWNER + ":0");
    EXPECT_EQ(std::get<CreatePoolStep>(other.steps[3]).provider, PoolProvider::MeteoraDlmm);
}

TEST(PoolPlanning, NativeSolIsTheWrappedMintTheTextSolOrASolSymbol) {
    struct Case {
        const char* mint;
        std::optional<std::string> symbol;
        bool native;
    };
    // The mint text must match exactly, so "sol" and "Sol" are not native, while the symbol
    // ignores case, so "Wsol" and "sOL" are. The symbol is not trimmed either: "SOL " with a
    // trailing space stays an ordinary token. All cases use 9 decimals, so the decimals cannot
    // decide the answer.
    const Case cases[] = {
        {"So11111111111111111111111111111111111111112", std::nullopt, true},
        {"SOL", std::nullopt, true},
        {"sol", std::nullopt, false},
        {"Sol", std::nullopt, false},
        {SPL_MINT, "Wsol", true},
        {SPL_MINT, "sOL", true},
        {SPL_MINT, "SOL ", false},
        {SPL_MINT, "USDC", false},
        {SPL_MINT, std::nullopt, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.mint) + " / " + c.symbol.value_or("none"));
        EXPECT_EQ(is_native_sol(PoolToken{c.mint, 9, TokenProgram::Classic, c.symbol}), c.native);
    }
}

TEST(PoolPlanning, WalletIdsCompareTrimmed) {
    PoolPlan plan;
    plan.intent.owner.wallet_id = "w1";
    EXPECT_TRUE(is_plan_owner_wallet("  w1\t", plan));
    // U+3000 is the ideographic space: trimming has to cover Unicode white space, not only ASCII
    // blanks and tabs.
    EXPECT_TRUE(is_plan_owner_wallet("w1\u3000", plan));
    EXPECT_FALSE(is_plan_owner_wallet("W1", plan));
    // The stored id is trimmed as well, so padding on either side of the comparison does not
    // matter, whereas the case of the letters does.
    plan.intent.owner.wallet_id = " w1 ";
    EXPECT_TRUE(is_plan_owner_wallet("w1", plan));
}

}  // namespace
}  // namespace pelmor::pool
