/*
 * Builds the ordered list of steps for creating a pool and hands a finished plan, with the
 * wallet's key pair, to the executor of its provider. Planning copies the caller's choices into
 * the intent, then derives the steps from the safety switches, the amounts and the price.
 * Execution does not compare the wallet with the plan's owner; the caller does that first through
 * is_plan_owner_wallet.
 */
#include "domains/pool/manager.h"

#include <algorithm>

#include "core/clock.h"
#include "core/text.h"
#include "domains/pool/errors.h"
#include "domains/pool/providers/raydium_cpmm.h"
#include "domains/wallet/signing.h"
#include "platform/solana/keypair.h"

namespace pelmor::pool {
namespace {

PoolModel model_of(PoolProvider provider) {
    switch (provider) {
    case PoolProvider::RaydiumCpmm:
        return PoolModel::Cpmm;
    case PoolProvider::OrcaWhirlpool:
    case PoolProvider::RaydiumClmm:
        return PoolModel::Clmm;
    case PoolProvider::MeteoraDlmm:
        return PoolModel::Dlmm;
    }
    // Reached only by a value that no case names. Leaving out a default label lets compilers warn
    // when a new provider is missing above.
    return PoolModel::Cpmm;
}

// The lamports to wrap: the raw amount of the native side (the larger one when both are), taken
// as lamports whatever that token's decimals say.
uint64_t wrap_amount(const PoolPrepareFrontendInput& input) {
    const bool a_native = is_native_sol(input.pair.a);
    const bool b_native = is_native_sol(input.pair.b);
    // Raw amounts of 5 and 3 give 5 here, not 8.
    if (a_native && b_native)
        return std::max(input.amount_a.raw, input.amount_b.raw);
    if (a_native)
        return input.amount_a.raw;
    if (b_native)
        return input.amount_b.raw;
    // Zero tells the planner to add no wrap step.
    return 0;
}

Result<solana::Keypair, PoolError> signing_keypair(std::string_view wallet_id) {
    auto keypair = wallet::load_signing_keypair(wallet_id);
    // A failure has two forms: with vault set the wallet could not be loaded, otherwise key_reason
    // says why the stored key is unusable. The vault case must be tested first, as the next branch
    // assumes it is absent.
    if (!keypair && keypair.error().vault)
        return fail(PoolError::internal(keypair.error().vault->display()));
    if (!keypair)
        return fail(PoolError::internal("secret key is not a base58 Solana keypair: " + keypair.error().key_reason));
    return std::move(keypair).value();
}

}  // namespace

bool is_native_sol(const PoolToken& token) {
    // The mint is compared exactly, so "sol" in lower case counts only as a symbol.
    if (token.mint == solana::NATIVE_MINT_ADDRESS || token.mint == "SOL")
        return true;
    if (!token.symbol)
        return false;
    return equals_ignoring_ascii_case(*token.symbol, "wsol") || equals_ignoring_ascii_case(*token.symbol, "sol");
}

PoolPlan build_pool_plan(const PoolPrepareFrontendInput& input, std::string_view owner_pubkey) {
    return build_pool_plan(input, owner_pubkey, unix_seconds_now());
}

PoolPlan build_pool_plan(const PoolPrepareFrontendInput& input, std::string_view owner_pubkey, int64_t unix_seconds) {
    PoolPlan plan;
    PoolIntent& intent = plan.intent;
    intent.owner = PoolOwner{input.wallet_id, std::string(owner_pubkey)};
    intent.provider = input.provider;
    intent.model = model_of(input.provider);
    intent.pair = input.pair;
    intent.amount_a = input.amount_a;
    intent.amount_b = input.amount_b;
    intent.initial_price = input.initial_price;
    intent.safety = input.safety;
    intent.tuning = input.tuning;

    // The id joins provider, model, owner and seconds with colons. A time of -5 is written as 0,
    // and two plans of one owner and provider within the same second share an id.
    plan.plan_id = std::string(provider_type_name(intent.provider)) + ":" + std::string(MODEL_NAMES[intent.model]) +
                   ":" + std::string(owner_pubkey) + ":" + std::to_string(std::max<int64_t>(0, unix_seconds));

    const std::string owner(owner_pubkey);
    const bool create = input.safety.allow_create_pool;
    plan.steps.emplace_back(EnsureAtaStep{owner, input.pair.a, std::nullopt, std::nullopt});
    plan.steps.emplace_back(EnsureAtaStep{owner, input.pair.b, std::nullopt, std::nullopt});
    const uint64_t lamports = wrap_amount(input);
    const bool wraps = input.safety.allow_wrap_sol && lamports > 0;
    if (wraps)
        plan.steps.emplace_back(WrapSolStep{owner, lamports, std::nullopt, true});
    // With creation allowed, a price and an amount to wrap, the plan has seven steps: two
    // accounts, wrap, create, init, seed, cleanup. Without price and wrapping it has four. With
    // creation not allowed, only the account steps and a possible wrap remain.
    if (create) {
        plan.steps.emplace_back(CreatePoolStep{input.provider, input.pair, {}, {}, {}, {}});
        if (input.initial_price)
            plan.steps.emplace_back(InitPoolStep{input.provider, "", *input.initial_price, {}, {}});
        plan.steps.emplace_back(
            SeedLiquidityStep{input.provider, "", owner, input.amount_a, input.amount_b, {}, {}, {}});
        // The cleanup comes last, since the seeding before it still needs the wrapped amount.
        if (wraps)
            plan.steps.emplace_back(CleanupWsolStep{owner, ""});
    }
    // Planning makes no estimate.
    plan.normalized_initial_price = std::nullopt;
    plan.estimated_costs = PoolEstimatedCosts{0, 0};
    return plan;
}

bool is_plan_owner_wallet(std::string_view wallet_id, const PoolPlan& plan) {
    // An id of " w1 " matches an owner stored as "w1"; letter case still counts.
    return trim_unicode(wallet_id) == trim_unicode(plan.intent.owner.wallet_id);
}

Result<PoolExecuteResult, PoolError> execute_pool_plan(const command::AppHandle& app, const solana::RpcClient& client,
                                                       std::string_view wallet_id, PoolPlan plan,
                                                       const solana::SendHooks& hooks) {
    // The key is loaded before the provider is looked at, so a wallet failure is reported even for
    // a provider without an executor.
    solana::Keypair signer = TRY(signing_keypair(wallet_id));
    // The signer and the plan are moved only in the branch that returns, which leaves the plan
    // intact for the error text below.
    if (plan.intent.provider == PoolProvider::RaydiumCpmm)
        return execute_raydium_cpmm(app, client, std::move(signer), std::move(plan), hooks);
    return fail(PoolError::internal("pool provider " + std::string(PROVIDER_NAMES[plan.intent.provider]) +
                                    " not implemented yet"));
}

}  // namespace pelmor::pool
