#pragma once
// The pool records: what a pool creation is meant to achieve (the intent), the plan made for it
// (its steps and cost estimate), and the execution's answer; with their JSON writers.
//
// Plain values, copied and never shared. Each record is described once (records.cpp), and its
// reader (records_reader.h) and writer work from that description. The writers emit every
// member in declared order (a none value as null, a float that is not finite as null) and cannot
// fail.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "command/invoke.h"
#include "core/json_record.h"
#include "platform/solana/instruction.h"

namespace pelmor::pool {

using command::OrderedJson;
using solana::TokenProgram;

enum class PoolProvider { RaydiumCpmm, OrcaWhirlpool, RaydiumClmm, MeteoraDlmm };
enum class PoolModel { Cpmm, Clmm, Dlmm };

// The variant names, as written and read.
inline constexpr json_reader::WireNames<PoolProvider, 4> PROVIDER_NAMES{
    {"raydium_cpmm", "orca_whirlpool", "raydium_clmm", "meteora_dlmm"}};
inline constexpr json_reader::WireNames<PoolModel, 3> MODEL_NAMES{{"cpmm", "clmm", "dlmm"}};
inline constexpr json_reader::WireNames<TokenProgram, 2> PROGRAM_NAMES{{"classic", "token2022"}};

// The provider's type name ("RaydiumCpmm", "OrcaWhirlpool" ...), used in plan ids and errors.
[[nodiscard]] std::string_view provider_type_name(PoolProvider provider);

struct PoolOwner {
    std::string wallet_id;
    std::string pubkey;
    friend bool operator==(const PoolOwner&, const PoolOwner&) = default;
};

struct PoolToken {
    std::string mint;  // base58, or "SOL" for native SOL
    uint8_t decimals = 0;
    TokenProgram program = TokenProgram::Classic;
    std::optional<std::string> symbol;
    friend bool operator==(const PoolToken&, const PoolToken&) = default;
};

struct PoolPair {
    PoolToken a;
    PoolToken b;
    friend bool operator==(const PoolPair&, const PoolPair&) = default;
};

// The caller supplies both; nothing checks that they agree, and only `raw` is used.
struct PoolAmount {
    double ui = 0;
    uint64_t raw = 0;
    friend bool operator==(const PoolAmount&, const PoolAmount&) = default;
};

struct PoolSafety {
    uint16_t slippage_bps = 0;
    bool allow_create_pool = false;
    bool allow_wrap_sol = false;
    friend bool operator==(const PoolSafety&, const PoolSafety&) = default;
};

struct PoolTxTuning {
    std::optional<uint32_t> compute_unit_limit;
    std::optional<uint64_t> compute_unit_price_micro_lamports;
    friend bool operator==(const PoolTxTuning&, const PoolTxTuning&) = default;
};

// The `input` of `pool_prepare` (member `walletId` in camelCase).
struct PoolPrepareFrontendInput {
    std::string wallet_id;
    PoolProvider provider = PoolProvider::RaydiumCpmm;
    PoolPair pair;
    PoolAmount amount_a;
    PoolAmount amount_b;
    std::optional<double> initial_price;
    PoolSafety safety;
    PoolTxTuning tuning;
};

struct PoolIntent {
    PoolOwner owner;
    PoolProvider provider = PoolProvider::RaydiumCpmm;
    PoolModel model = PoolModel::Cpmm;
    PoolPair pair;
    PoolAmount amount_a;
    PoolAmount amount_b;
    std::optional<double> initial_price;
    PoolSafety safety;
    PoolTxTuning tuning;
    friend bool operator==(const PoolIntent&, const PoolIntent&) = default;
};

struct PoolEstimatedCosts {
    uint64_t rent_lamports = 0;
    uint64_t fee_lamports = 0;
    friend bool operator==(const PoolEstimatedCosts&, const PoolEstimatedCosts&) = default;
};

struct EnsureAtaStep {
    std::string owner;
    PoolToken token;
    std::optional<std::string> ata;
    std::optional<bool> exists;
    friend bool operator==(const EnsureAtaStep&, const EnsureAtaStep&) = default;
};

struct WrapSolStep {
    std::string owner;
    uint64_t lamports = 0;
    std::optional<std::string> wsol_ata;
    std::optional<bool> temporary;
    friend bool operator==(const WrapSolStep&, const WrapSolStep&) = default;
};

struct CreatePoolStep {
    PoolProvider provider = PoolProvider::RaydiumCpmm;
    PoolPair pair;
    std::optional<std::string> pool_address;
    std::optional<std::string> vault_a;
    std::optional<std::string> vault_b;
    std::optional<std::string> lp_mint;
    friend bool operator==(const CreatePoolStep&, const CreatePoolStep&) = default;
};

struct InitPoolStep {
    PoolProvider provider = PoolProvider::RaydiumCpmm;
    std::string pool_address;
    double initial_price = 0;
    std::optional<uint16_t> fee_tier;
    std::optional<uint16_t> tick_spacing;
    friend bool operator==(const InitPoolStep&, const InitPoolStep&) = default;
};

struct SeedLiquidityStep {
    PoolProvider provider = PoolProvider::RaydiumCpmm;
    std::string pool_address;
    std::string owner;
    PoolAmount amount_a;
    PoolAmount amount_b;
    std::optional<uint64_t> min_a_raw;
    std::optional<uint64_t> min_b_raw;
    std::optional<uint64_t> expected_lp_out_raw;
    friend bool operator==(const SeedLiquidityStep&, const SeedLiquidityStep&) = default;
};

struct CleanupWsolStep {
    std::string owner;
    std::string wsol_ata;
    friend bool operator==(const CleanupWsolStep&, const CleanupWsolStep&) = default;
};

// One step of a plan; the alternatives in declared order, named on the wire by `kind`.
using PoolStep = std::variant<EnsureAtaStep, WrapSolStep, CreatePoolStep, InitPoolStep, SeedLiquidityStep,
                              CleanupWsolStep>;

// The `kind` texts of the alternatives, in the variant's order.
inline constexpr std::string_view STEP_KINDS[] = {"ensure_ata",     "wrap_sol",     "create_pool",
                                                  "init_pool",      "seed_liquidity", "cleanup_wsol"};

[[nodiscard]] inline std::string_view step_kind(const PoolStep& step) { return STEP_KINDS[step.index()]; }

struct PoolPlan {
    std::string plan_id;
    PoolIntent intent;
    std::optional<double> normalized_initial_price;
    PoolEstimatedCosts estimated_costs;
    std::vector<PoolStep> steps;
    friend bool operator==(const PoolPlan&, const PoolPlan&) = default;
};

// The `input` of `pool_execute`.
struct PoolExecuteFrontendInput {
    std::string wallet_id;  // member `walletId`
    PoolPlan plan;
};

// The answer of `pool_execute`.
struct PoolExecuteResult {
    std::string op_id;
    std::vector<std::string> signatures;
    std::optional<std::string> pool_address;
    std::optional<std::string> lp_mint;
    friend bool operator==(const PoolExecuteResult&, const PoolExecuteResult&) = default;
};

[[nodiscard]] OrderedJson to_json(const PoolOwner& owner);
[[nodiscard]] OrderedJson to_json(const PoolToken& token);
[[nodiscard]] OrderedJson to_json(const PoolPair& pair);
[[nodiscard]] OrderedJson to_json(const PoolAmount& amount);
[[nodiscard]] OrderedJson to_json(const PoolSafety& safety);
[[nodiscard]] OrderedJson to_json(const PoolTxTuning& tuning);
[[nodiscard]] OrderedJson to_json(const PoolIntent& intent);
[[nodiscard]] OrderedJson to_json(const PoolEstimatedCosts& costs);
// The step's `kind` first, then the members of its record.
[[nodiscard]] OrderedJson to_json(const PoolStep& step);
[[nodiscard]] OrderedJson to_json(const PoolPlan& plan);
[[nodiscard]] OrderedJson to_json(const PoolExecuteResult& result);

}  // namespace pelmor::pool
