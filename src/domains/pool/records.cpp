#include "domains/pool/records.h"

#include <cmath>

namespace pelmor::pool {
namespace {

// A float as the reader takes it back; NaN and the infinities have no JSON number.
OrderedJson number(double value) {
    if (!std::isfinite(value))
        return nullptr;
    return value;
}

template <typename T>
OrderedJson optional_value(const std::optional<T>& value) {
    if (!value)
        return nullptr;
    if constexpr (std::is_same_v<T, double>)
        return number(*value);
    else
        return *value;
}

OrderedJson to_json(const PoolToken& token) {
    OrderedJson json = OrderedJson::object();
    json["mint"] = token.mint;
    json["decimals"] = token.decimals;
    json["program"] = program_kind_name(token.program);
    json["symbol"] = optional_value(token.symbol);
    return json;
}

OrderedJson to_json(const PoolPair& pair) {
    OrderedJson json = OrderedJson::object();
    json["a"] = to_json(pair.a);
    json["b"] = to_json(pair.b);
    return json;
}

OrderedJson to_json(const PoolAmount& amount) {
    OrderedJson json = OrderedJson::object();
    json["ui"] = number(amount.ui);
    json["raw"] = amount.raw;
    return json;
}

OrderedJson step_fields(const EnsureAtaStep& step) {
    OrderedJson json = OrderedJson::object();
    json["owner"] = step.owner;
    json["token"] = to_json(step.token);
    json["ata"] = optional_value(step.ata);
    json["exists"] = optional_value(step.exists);
    return json;
}

OrderedJson step_fields(const WrapSolStep& step) {
    OrderedJson json = OrderedJson::object();
    json["owner"] = step.owner;
    json["lamports"] = step.lamports;
    json["wsol_ata"] = optional_value(step.wsol_ata);
    json["temporary"] = optional_value(step.temporary);
    return json;
}

OrderedJson step_fields(const CreatePoolStep& step) {
    OrderedJson json = OrderedJson::object();
    json["provider"] = provider_name(step.provider);
    json["pair"] = to_json(step.pair);
    json["pool_address"] = optional_value(step.pool_address);
    json["vault_a"] = optional_value(step.vault_a);
    json["vault_b"] = optional_value(step.vault_b);
    json["lp_mint"] = optional_value(step.lp_mint);
    return json;
}

OrderedJson step_fields(const InitPoolStep& step) {
    OrderedJson json = OrderedJson::object();
    json["provider"] = provider_name(step.provider);
    json["pool_address"] = step.pool_address;
    json["initial_price"] = number(step.initial_price);
    json["fee_tier"] = optional_value(step.fee_tier);
    json["tick_spacing"] = optional_value(step.tick_spacing);
    return json;
}

OrderedJson step_fields(const SeedLiquidityStep& step) {
    OrderedJson json = OrderedJson::object();
    json["provider"] = provider_name(step.provider);
    json["pool_address"] = step.pool_address;
    json["owner"] = step.owner;
    json["amount_a"] = to_json(step.amount_a);
    json["amount_b"] = to_json(step.amount_b);
    json["min_a_raw"] = optional_value(step.min_a_raw);
    json["min_b_raw"] = optional_value(step.min_b_raw);
    json["expected_lp_out_raw"] = optional_value(step.expected_lp_out_raw);
    return json;
}

OrderedJson step_fields(const CleanupWsolStep& step) {
    OrderedJson json = OrderedJson::object();
    json["owner"] = step.owner;
    json["wsol_ata"] = step.wsol_ata;
    return json;
}

}  // namespace

std::string_view provider_name(PoolProvider provider) {
    switch (provider) {
    case PoolProvider::raydium_cpmm:
        return "raydium_cpmm";
    case PoolProvider::orca_whirlpool:
        return "orca_whirlpool";
    case PoolProvider::raydium_clmm:
        return "raydium_clmm";
    case PoolProvider::meteora_dlmm:
        return "meteora_dlmm";
    }
    return "";
}

std::string_view provider_type_name(PoolProvider provider) {
    switch (provider) {
    case PoolProvider::raydium_cpmm:
        return "RaydiumCpmm";
    case PoolProvider::orca_whirlpool:
        return "OrcaWhirlpool";
    case PoolProvider::raydium_clmm:
        return "RaydiumClmm";
    case PoolProvider::meteora_dlmm:
        return "MeteoraDlmm";
    }
    return "";
}

std::string_view model_name(PoolModel model) {
    switch (model) {
    case PoolModel::cpmm:
        return "cpmm";
    case PoolModel::clmm:
        return "clmm";
    case PoolModel::dlmm:
        return "dlmm";
    }
    return "";
}

std::string_view program_kind_name(TokenProgramKind kind) {
    return kind == TokenProgramKind::token2022 ? "token2022" : "classic";
}

OrderedJson to_json(const PoolIntent& intent) {
    OrderedJson json = OrderedJson::object();
    OrderedJson owner = OrderedJson::object();
    owner["wallet_id"] = intent.owner.wallet_id;
    owner["pubkey"] = intent.owner.pubkey;
    json["owner"] = std::move(owner);
    json["provider"] = provider_name(intent.provider);
    json["model"] = model_name(intent.model);
    json["pair"] = to_json(intent.pair);
    json["amount_a"] = to_json(intent.amount_a);
    json["amount_b"] = to_json(intent.amount_b);
    json["initial_price"] = optional_value(intent.initial_price);
    OrderedJson safety = OrderedJson::object();
    safety["slippage_bps"] = intent.safety.slippage_bps;
    safety["allow_create_pool"] = intent.safety.allow_create_pool;
    safety["allow_wrap_sol"] = intent.safety.allow_wrap_sol;
    json["safety"] = std::move(safety);
    OrderedJson tuning = OrderedJson::object();
    tuning["compute_unit_limit"] = optional_value(intent.tuning.compute_unit_limit);
    tuning["compute_unit_price_micro_lamports"] = optional_value(intent.tuning.compute_unit_price_micro_lamports);
    json["tuning"] = std::move(tuning);
    return json;
}

OrderedJson to_json(const PoolStep& step) {
    // The tag first, then the record's fields as members of the same object.
    OrderedJson json = OrderedJson::object();
    json["kind"] = step_kind(step);
    const OrderedJson fields = std::visit([](const auto& record) { return step_fields(record); }, step);
    for (const auto& [key, value] : fields.items())
        json[key] = value;
    return json;
}

OrderedJson to_json(const PoolPlan& plan) {
    OrderedJson json = OrderedJson::object();
    json["plan_id"] = plan.plan_id;
    json["intent"] = to_json(plan.intent);
    json["normalized_initial_price"] = optional_value(plan.normalized_initial_price);
    OrderedJson costs = OrderedJson::object();
    costs["rent_lamports"] = plan.estimated_costs.rent_lamports;
    costs["fee_lamports"] = plan.estimated_costs.fee_lamports;
    json["estimated_costs"] = std::move(costs);
    OrderedJson steps = OrderedJson::array();
    for (const PoolStep& step : plan.steps)
        steps.push_back(to_json(step));
    json["steps"] = std::move(steps);
    return json;
}

OrderedJson to_json(const PoolExecuteResult& result) {
    OrderedJson json = OrderedJson::object();
    json["op_id"] = result.op_id;
    json["signatures"] = result.signatures;
    json["pool_address"] = optional_value(result.pool_address);
    json["lp_mint"] = optional_value(result.lp_mint);
    return json;
}

}  // namespace pelmor::pool
