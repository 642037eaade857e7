/*
 * Turns parsed JSON into the pool records, or into the error of the first thing that does not fit.
 * A record reader holds a constant table of key, presence rule and setter and hands it to
 * `json_reader::read_record`. The setters name other readers, so nested records are reached by
 * recursion, from the plan through the intent and its pair down to a token. `context` travels down
 * with the values and selects the wording and leniency. Steps leave this pattern: `read_step`
 * settles the kind first, then `step_record` picks the record reader and switches everything below
 * it to buffered reading.
 */
#include "domains/pool/records_reader.h"

#include <array>

#include "core/json_record.h"

namespace pelmor::pool {
namespace {

using json_reader::Context;
using json_reader::Field;
using json_reader::Presence;
using nlohmann::json;
using enum Presence;
using namespace json_reader::fields;

// --- enumerations -------------------------------------------------------------------------------

constexpr std::array<std::string_view, 4> PROVIDER_NAMES = {"raydium_cpmm", "orca_whirlpool", "raydium_clmm",
                                                            "meteora_dlmm"};
// In the order of `PoolModel`: the position found here is cast to the enum, so "clmm" at 1 becomes
// `Clmm`.
constexpr std::array<std::string_view, 3> MODEL_NAMES = {"cpmm", "clmm", "dlmm"};
// The position is cast here too; swapping the two names would exchange the programs with no error.
constexpr std::array<std::string_view, 2> PROGRAM_NAMES = {"classic", "token2022"};

// Reads an enumeration by finding its name's position in `names` and casting that position. The
// list must therefore run in the enum's order, without gaps: "raydium_clmm" is at 2, which is
// `PoolProvider::RaydiumClmm`.
template <typename Enum, size_t N>
Result<Enum> unit_variant(const json& value, Context context, const std::array<std::string_view, N>& names) {
    // Built once per enum type and list length, from the first call's names. An enum must
    // therefore keep to one list, or later errors would show the names of the earlier one.
    static const std::string expected = json_reader::expected_variants(names);
    return static_cast<Enum>(TRY(json_reader::read_unit_variant(value, names, expected, context)));
}

Result<PoolProvider> provider(const json& value, Context context) {
    return unit_variant<PoolProvider>(value, context, PROVIDER_NAMES);
}
Result<PoolModel> model(const json& value, Context context) {
    return unit_variant<PoolModel>(value, context, MODEL_NAMES);
}
Result<TokenProgramKind> program_kind(const json& value, Context context) {
    return unit_variant<TokenProgramKind>(value, context, PROGRAM_NAMES);
}

// --- records of the intent ----------------------------------------------------------------------

Result<PoolOwner> owner(const json& value, Context context) {
    using R = PoolOwner;
    // The order of the entries is part of the format: it is the order of the array form, and it
    // decides which missing member is reported first.
    static constexpr Field<R> fields[] = {
        {"wallet_id", Required, set<&R::wallet_id, text>},
        {"pubkey", Required, set<&R::pubkey, text>},
    };
    return json_reader::read_record<R>(value, "PoolOwner", fields, context);
}

Result<PoolToken> token(const json& value, Context context) {
    using R = PoolToken;
    // `Optional` lets an object leave out `symbol`, but an array still needs its place: a token of
    // three elements fails, and one ending in null reads.
    static constexpr Field<R> fields[] = {
        {"mint", Required, set<&R::mint, text>},
        {"decimals", Required, set<&R::decimals, unsigned_int<uint8_t>>},
        {"program", Required, set<&R::program, program_kind>},
        {"symbol", Optional, set<&R::symbol, optional<text>>},
    };
    return json_reader::read_record<R>(value, "PoolToken", fields, context);
}

Result<PoolPair> pair(const json& value, Context context) {
    using R = PoolPair;
    static constexpr Field<R> fields[] = {
        {"a", Required, set<&R::a, token>},
        {"b", Required, set<&R::b, token>},
    };
    return json_reader::read_record<R>(value, "PoolPair", fields, context);
}

Result<PoolAmount> amount(const json& value, Context context) {
    using R = PoolAmount;
    // `ui` also takes a JSON integer (2 reads as 2.0), while `raw` takes nothing but a whole
    // number from 0 to 2^64-1; 1.5 and -1 are errors.
    static constexpr Field<R> fields[] = {
        {"ui", Required, set<&R::ui, f64>},
        {"raw", Required, set<&R::raw, unsigned_int<uint64_t>>},
    };
    return json_reader::read_record<R>(value, "PoolAmount", fields, context);
}

Result<PoolSafety> safety(const json& value, Context context) {
    using R = PoolSafety;
    // All three are required, so a left-out switch is an error and does not fall back to the
    // struct's false.
    static constexpr Field<R> fields[] = {
        {"slippage_bps", Required, set<&R::slippage_bps, unsigned_int<uint16_t>>},
        {"allow_create_pool", Required, set<&R::allow_create_pool, boolean>},
        {"allow_wrap_sol", Required, set<&R::allow_wrap_sol, boolean>},
    };
    return json_reader::read_record<R>(value, "PoolSafety", fields, context);
}

Result<PoolTxTuning> tuning(const json& value, Context context) {
    using R = PoolTxTuning;
    // An empty object reads as a tuning with neither value set. Null in place of the whole record
    // is refused; null for either member is accepted.
    static constexpr Field<R> fields[] = {
        {"compute_unit_limit", Optional, set<&R::compute_unit_limit, optional<unsigned_int<uint32_t>>>},
        {"compute_unit_price_micro_lamports", Optional,
         set<&R::compute_unit_price_micro_lamports, optional<unsigned_int<uint64_t>>>},
    };
    return json_reader::read_record<R>(value, "PoolTxTuning", fields, context);
}

Result<PoolIntent> intent(const json& value, Context context) {
    using R = PoolIntent;
    // `tuning` is `Defaulted`, not `Optional`: it may be absent, which gives an empty
    // `PoolTxTuning`, but null is an error because the member is a record and has no none value.
    static constexpr Field<R> fields[] = {
        {"owner", Required, set<&R::owner, owner>},
        {"provider", Required, set<&R::provider, provider>},
        {"model", Required, set<&R::model, model>},
        {"pair", Required, set<&R::pair, pair>},
        {"amount_a", Required, set<&R::amount_a, amount>},
        {"amount_b", Required, set<&R::amount_b, amount>},
        {"initial_price", Optional, set<&R::initial_price, optional<f64>>},
        {"safety", Required, set<&R::safety, safety>},
        {"tuning", Defaulted, set<&R::tuning, tuning>},
    };
    return json_reader::read_record<R>(value, "PoolIntent", fields, context);
}

// --- steps --------------------------------------------------------------------------------------

Result<EnsureAtaStep> ensure_ata(const json& value, Context context) {
    using R = EnsureAtaStep;
    // An absent `exists` stays none and is distinct from false, so the reader does not turn "not
    // stated" into "does not exist".
    static constexpr Field<R> fields[] = {
        {"owner", Required, set<&R::owner, text>},
        {"token", Required, set<&R::token, token>},
        {"ata", Optional, set<&R::ata, optional<text>>},
        {"exists", Optional, set<&R::exists, optional<boolean>>},
    };
    return json_reader::read_record<R>(value, "EnsureAtaStep", fields, context);
}

Result<WrapSolStep> wrap_sol(const json& value, Context context) {
    using R = WrapSolStep;
    // The whole unsigned 64-bit range is accepted for `lamports`; 1.0 is refused although its
    // value is whole, because it is a floating point number in the JSON.
    static constexpr Field<R> fields[] = {
        {"owner", Required, set<&R::owner, text>},
        {"lamports", Required, set<&R::lamports, unsigned_int<uint64_t>>},
        {"wsol_ata", Optional, set<&R::wsol_ata, optional<text>>},
        {"temporary", Optional, set<&R::temporary, optional<boolean>>},
    };
    return json_reader::read_record<R>(value, "WrapSolStep", fields, context);
}

Result<CreatePoolStep> create_pool(const json& value, Context context) {
    using R = CreatePoolStep;
    // `pool_address` may be none here, whereas the init and seed steps require it.
    static constexpr Field<R> fields[] = {
        {"provider", Required, set<&R::provider, provider>},
        {"pair", Required, set<&R::pair, pair>},
        {"pool_address", Optional, set<&R::pool_address, optional<text>>},
        {"vault_a", Optional, set<&R::vault_a, optional<text>>},
        {"vault_b", Optional, set<&R::vault_b, optional<text>>},
        {"lp_mint", Optional, set<&R::lp_mint, optional<text>>},
    };
    return json_reader::read_record<R>(value, "CreatePoolStep", fields, context);
}

Result<InitPoolStep> init_pool(const json& value, Context context) {
    using R = InitPoolStep;
    // The price is required, so a plan whose price was written as null (the writer's form of NaN
    // or infinity) fails to read here.
    static constexpr Field<R> fields[] = {
        {"provider", Required, set<&R::provider, provider>},
        {"pool_address", Required, set<&R::pool_address, text>},
        {"initial_price", Required, set<&R::initial_price, f64>},
        {"fee_tier", Optional, set<&R::fee_tier, optional<unsigned_int<uint16_t>>>},
        {"tick_spacing", Optional, set<&R::tick_spacing, optional<unsigned_int<uint16_t>>>},
    };
    return json_reader::read_record<R>(value, "InitPoolStep", fields, context);
}

Result<SeedLiquidityStep> seed_liquidity(const json& value, Context context) {
    using R = SeedLiquidityStep;
    // The three trailing values keep none apart from 0: an absent minimum is not read as a minimum
    // of zero.
    static constexpr Field<R> fields[] = {
        {"provider", Required, set<&R::provider, provider>},
        {"pool_address", Required, set<&R::pool_address, text>},
        {"owner", Required, set<&R::owner, text>},
        {"amount_a", Required, set<&R::amount_a, amount>},
        {"amount_b", Required, set<&R::amount_b, amount>},
        {"min_a_raw", Optional, set<&R::min_a_raw, optional<unsigned_int<uint64_t>>>},
        {"min_b_raw", Optional, set<&R::min_b_raw, optional<unsigned_int<uint64_t>>>},
        {"expected_lp_out_raw", Optional, set<&R::expected_lp_out_raw, optional<unsigned_int<uint64_t>>>},
    };
    return json_reader::read_record<R>(value, "SeedLiquidityStep", fields, context);
}

Result<CleanupWsolStep> cleanup_wsol(const json& value, Context context) {
    using R = CleanupWsolStep;
    // `text` checks the type and not the content, so an empty `wsol_ata` reads.
    static constexpr Field<R> fields[] = {
        {"owner", Required, set<&R::owner, text>},
        {"wsol_ata", Required, set<&R::wsol_ata, text>},
    };
    return json_reader::read_record<R>(value, "CleanupWsolStep", fields, context);
}

// The step's alternative from its tag value: a string naming one of the six kinds.
Result<size_t> step_tag(const json& value) {
    // Checked ahead of the name lookup, so a kind of 0 is reported as a wrong type and not as an
    // unknown variant. Unlike the enumerations above, a one-member object is not accepted here.
    if (!value.is_string())
        return fail(json_reader::invalid_type(value, "variant identifier"));
    static const std::string expected = json_reader::expected_variants(STEP_KINDS);
    const auto& text = value.get_ref<const std::string&>();
    // The index returned is the alternative's index in `PoolStep`, since `STEP_KINDS` follows the
    // variant's order. The comparison is exact: "Ensure_ata" and "ensure-ata" match nothing.
    for (size_t i = 0; i < std::size(STEP_KINDS); ++i) {
        if (STEP_KINDS[i] == text)
            return i;
    }
    return fail(json_reader::unknown_variant(text, expected));
}

// Widens the result for one step record to a result for the variant, so that all branches of
// `step_record` return one type. A failure is handed on as it is; a record is moved into the
// alternative of its own type.
template <typename Step>
Result<PoolStep> as_step(Result<Step> step) {
    if (!step)
        return std::move(step).take_failure();
    return PoolStep(std::move(step).value());
}

// `tag` must come from `step_tag` and so lie in 0 to 5. The cases repeat the order of `STEP_KINDS`
// and `PoolStep`; a new kind has to be added in all three places.
Result<PoolStep> step_record(size_t tag, const json& fields) {
    // The context reaches the nested records too. Inside a step a token array of five is reported
    // as "expected 4 elements in sequence", and a provider may be written as {"raydium_cpmm": {}}.
    constexpr Context buffered = Context::Buffered;
    switch (tag) {
    case 0:
        return as_step(ensure_ata(fields, buffered));
    case 1:
        return as_step(wrap_sol(fields, buffered));
    case 2:
        return as_step(create_pool(fields, buffered));
    case 3:
        return as_step(init_pool(fields, buffered));
    case 4:
        return as_step(seed_liquidity(fields, buffered));
    // Stands for tag 5, the last kind. A seventh kind without a case of its own would be read as a
    // cleanup step.
    default:
        return as_step(cleanup_wsol(fields, buffered));
    }
}

// Takes a context to fit the setter's signature but leaves it unused, because `read_step` reads a
// step's members as buffered wherever the step came from. An empty array gives a plan without
// steps.
Result<std::vector<PoolStep>> steps(const json& value, Context) {
    if (!value.is_array())
        return fail(json_reader::invalid_type(value, "a sequence"));
    std::vector<PoolStep> result;
    result.reserve(value.size());
    // The first bad step ends the loop and drops the steps already read; its error carries no
    // index.
    for (const json& element : value)
        result.push_back(TRY(read_step(element)));
    return result;
}

Result<PoolEstimatedCosts> estimated_costs(const json& value, Context context) {
    using R = PoolEstimatedCosts;
    static constexpr Field<R> fields[] = {
        {"rent_lamports", Required, set<&R::rent_lamports, unsigned_int<uint64_t>>},
        {"fee_lamports", Required, set<&R::fee_lamports, unsigned_int<uint64_t>>},
    };
    return json_reader::read_record<R>(value, "PoolEstimatedCosts", fields, context);
}

Result<PoolPlan> plan(const json& value, Context context) {
    using R = PoolPlan;
    // In an object the members are visited in key order, so a bad `estimated_costs` is reported
    // ahead of a bad `steps`; this table's order counts for arrays and for missing members.
    static constexpr Field<R> fields[] = {
        {"plan_id", Required, set<&R::plan_id, text>},
        {"intent", Required, set<&R::intent, intent>},
        {"normalized_initial_price", Optional, set<&R::normalized_initial_price, optional<f64>>},
        {"estimated_costs", Required, set<&R::estimated_costs, estimated_costs>},
        {"steps", Required, set<&R::steps, steps>},
    };
    return json_reader::read_record<R>(value, "PoolPlan", fields, context);
}

}  // namespace

Result<PoolPrepareFrontendInput> read_prepare_input(const json& value) {
    using R = PoolPrepareFrontendInput;
    // `walletId` is the one camelCase key here; `wallet_id` would be skipped as unknown and the
    // member reported missing. `tuning` stands last so that an array may end after `safety`, with
    // seven elements.
    static constexpr Field<R> fields[] = {
        {"walletId", Required, set<&R::wallet_id, text>},
        {"provider", Required, set<&R::provider, provider>},
        {"pair", Required, set<&R::pair, pair>},
        {"amount_a", Required, set<&R::amount_a, amount>},
        {"amount_b", Required, set<&R::amount_b, amount>},
        {"initial_price", Optional, set<&R::initial_price, optional<f64>>},
        {"safety", Required, set<&R::safety, safety>},
        {"tuning", Defaulted, set<&R::tuning, tuning>},
    };
    return json_reader::read_record<R>(value, "PoolPrepareFrontendInput", fields);
}

Result<PoolIntent> read_intent(const json& value) { return intent(value, Context::Direct); }

Result<PoolStep> read_step(const json& value) {
    // The tag is settled before any field is looked at, wherever `kind` stands.
    if (value.is_object()) {
        const auto kind = value.find("kind");
        if (kind == value.end())
            return fail(json_reader::missing_field("kind"));
        const size_t tag = TRY(step_tag(*kind));
        return step_record(tag, value);  // the record's reader skips `kind` like any other key
    }
    if (value.is_array()) {
        // In the array form the tag is the first element, so an empty array lacks its kind just as
        // an empty object does.
        if (value.empty())
            return fail(json_reader::missing_field("kind"));
        const size_t tag = TRY(step_tag(value.front()));
        // The record's reader sees the elements after the tag, so lengths in errors leave the tag
        // out: ["cleanup_wsol", owner] is reported as length 1 where 2 are expected.
        return step_record(tag, json(value.begin() + 1, value.end()));
    }
    return fail(json_reader::invalid_type(value, "internally tagged enum PoolStep"));
}

Result<PoolPlan> read_plan(const json& value) { return plan(value, Context::Direct); }

Result<PoolExecuteFrontendInput> read_execute_input(const json& value) {
    using R = PoolExecuteFrontendInput;
    // The plan is read in full as a nested record, so an error inside it surfaces as this read's
    // error.
    static constexpr Field<R> fields[] = {
        {"walletId", Required, set<&R::wallet_id, text>},
        {"plan", Required, set<&R::plan, plan>},
    };
    return json_reader::read_record<R>(value, "PoolExecuteFrontendInput", fields);
}

// Runs the complete read and drops the record, so the check and the read cannot disagree about an
// input.
Status<Error> check_prepare_input(const json& value) {
    TRY(read_prepare_input(value));
    return {};
}

Status<Error> check_execute_input(const json& value) {
    TRY(read_execute_input(value));
    return {};
}

}  // namespace pelmor::pool
