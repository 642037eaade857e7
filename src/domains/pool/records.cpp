/*
 * Converts the pool records to and from JSON by way of constant tables, which tie each key to a
 * struct member. Reading and writing go through the same table, so a key has one spelling for both
 * directions. Tables nest: the token's is used by the pair's, the pair's by the intent's and the
 * intent's by the plan's, so a table has to be defined before the ones that use it. Steps are a
 * variant told apart by "kind": reading settles the tag first and then picks the table, and
 * writing puts the tag in front of the fields. Failures come back as results that callers pass on.
 */
#include "domains/pool/records.h"

#include <array>
#include <type_traits>

#include "core/json_record.h"
#include "domains/pool/records_reader.h"

namespace pelmor::pool {
namespace {

using json_reader::Context;
using json_reader::RecordDescription;
using nlohmann::json;
using enum json_reader::Presence;
using namespace json_reader::fields;

// --- records of the intent ----------------------------------------------------------------------

constexpr RecordDescription<PoolOwner, 2> OWNER{"PoolOwner",
                                                {
                                                    member<&PoolOwner::wallet_id, text>("wallet_id", Required),
                                                    member<&PoolOwner::pubkey, text>("pubkey", Required),
                                                }};

// The number beside the type counts the members and has to change along with the list. The mint is
// read as text and not as a key, so "SOL" fits here as well as a base58 address; a text that is
// neither is refused later, by the executor.
constexpr RecordDescription<PoolToken, 4> TOKEN{
    "PoolToken",
    {
        member<&PoolToken::mint, text>("mint", Required),
        member<&PoolToken::decimals, unsigned_int<uint8_t>>("decimals", Required),
        named_member<&PoolToken::program, PROGRAM_NAMES>("program", Required),
        member<&PoolToken::symbol, optional<text>>("symbol", Optional),
    }};

// a and b keep the order the caller gave. Which of them becomes token 0 of the pool is decided
// later from the mint bytes, so don't read this order as pool order.
constexpr RecordDescription<PoolPair, 2> PAIR{"PoolPair",
                                              {
                                                  member<&PoolPair::a, record<TOKEN>>("a", Required),
                                                  member<&PoolPair::b, record<TOKEN>>("b", Required),
                                              }};

// Both forms of the amount are stored and nothing here checks that they agree. `raw` is read as a
// 64-bit integer and stays exact; `ui` is a double, which can't hold every whole number above
// 2^53.
constexpr RecordDescription<PoolAmount, 2> AMOUNT{"PoolAmount",
                                                  {
                                                      member<&PoolAmount::ui, f64>("ui", Required),
                                                      member<&PoolAmount::raw, unsigned_int<uint64_t>>("raw", Required),
                                                  }};

// Slippage is in basis points, so 50 means 0.5 %. Both permissions are required: a caller has to
// state them, and leaving one out is an error, not a silent no.
constexpr RecordDescription<PoolSafety, 3> SAFETY{
    "PoolSafety",
    {
        member<&PoolSafety::slippage_bps, unsigned_int<uint16_t>>("slippage_bps", Required),
        member<&PoolSafety::allow_create_pool, boolean>("allow_create_pool", Required),
        member<&PoolSafety::allow_wrap_sol, boolean>("allow_wrap_sol", Required),
    }};

// Both members may be absent, so an empty object is a valid tuning. The price is in millionths of
// a lamport per compute unit: 1000 at a limit of 200000 units comes to 200 lamports.
constexpr RecordDescription<PoolTxTuning, 2> TUNING{
    "PoolTxTuning",
    {
        member<&PoolTxTuning::compute_unit_limit, optional<unsigned_int<uint32_t>>>("compute_unit_limit", Optional),
        member<&PoolTxTuning::compute_unit_price_micro_lamports, optional<unsigned_int<uint64_t>>>(
            "compute_unit_price_micro_lamports", Optional),
    }};

// `tuning` is Defaulted and not Optional because the member is a plain PoolTxTuning: without the
// key it keeps its default value, while `initial_price` can be truly absent.
constexpr RecordDescription<PoolIntent, 9> INTENT{
    "PoolIntent",
    {
        member<&PoolIntent::owner, record<OWNER>>("owner", Required),
        named_member<&PoolIntent::provider, PROVIDER_NAMES>("provider", Required),
        named_member<&PoolIntent::model, MODEL_NAMES>("model", Required),
        member<&PoolIntent::pair, record<PAIR>>("pair", Required),
        member<&PoolIntent::amount_a, record<AMOUNT>>("amount_a", Required),
        member<&PoolIntent::amount_b, record<AMOUNT>>("amount_b", Required),
        member<&PoolIntent::initial_price, optional<f64>>("initial_price", Optional),
        member<&PoolIntent::safety, record<SAFETY>>("safety", Required),
        member<&PoolIntent::tuning, record<TUNING>>("tuning", Defaulted),
    }};

// --- steps --------------------------------------------------------------------------------------

constexpr RecordDescription<EnsureAtaStep, 4> ENSURE_ATA{
    "EnsureAtaStep",
    {
        member<&EnsureAtaStep::owner, text>("owner", Required),
        member<&EnsureAtaStep::token, record<TOKEN>>("token", Required),
        member<&EnsureAtaStep::ata, optional<text>>("ata", Optional),
        member<&EnsureAtaStep::exists, optional<boolean>>("exists", Optional),
    }};

// The account may be left out here, but the cleanup step further down requires its `wsol_ata`.
constexpr RecordDescription<WrapSolStep, 4> WRAP_SOL{
    "WrapSolStep",
    {
        member<&WrapSolStep::owner, text>("owner", Required),
        member<&WrapSolStep::lamports, unsigned_int<uint64_t>>("lamports", Required),
        member<&WrapSolStep::wsol_ata, optional<text>>("wsol_ata", Optional),
        member<&WrapSolStep::temporary, optional<boolean>>("temporary", Optional),
    }};

// The four addresses are optional, so a step can be read and written while the pool's accounts are
// still unknown.
constexpr RecordDescription<CreatePoolStep, 6> CREATE_POOL{
    "CreatePoolStep",
    {
        named_member<&CreatePoolStep::provider, PROVIDER_NAMES>("provider", Required),
        member<&CreatePoolStep::pair, record<PAIR>>("pair", Required),
        member<&CreatePoolStep::pool_address, optional<text>>("pool_address", Optional),
        member<&CreatePoolStep::vault_a, optional<text>>("vault_a", Optional),
        member<&CreatePoolStep::vault_b, optional<text>>("vault_b", Optional),
        member<&CreatePoolStep::lp_mint, optional<text>>("lp_mint", Optional),
    }};

// The record can be read and written like the others, but the raydium_cpmm executor refuses a plan
// that contains this step.
constexpr RecordDescription<InitPoolStep, 5> INIT_POOL{
    "InitPoolStep",
    {
        named_member<&InitPoolStep::provider, PROVIDER_NAMES>("provider", Required),
        member<&InitPoolStep::pool_address, text>("pool_address", Required),
        member<&InitPoolStep::initial_price, f64>("initial_price", Required),
        member<&InitPoolStep::fee_tier, optional<unsigned_int<uint16_t>>>("fee_tier", Optional),
        member<&InitPoolStep::tick_spacing, optional<unsigned_int<uint16_t>>>("tick_spacing", Optional),
    }};

// The step has its own amounts besides those of the intent, and nothing in this table compares the
// two. The minimums and the expected LP amount are optional, so "not given" stays distinct from 0.
constexpr RecordDescription<SeedLiquidityStep, 8> SEED_LIQUIDITY{
    "SeedLiquidityStep",
    {
        named_member<&SeedLiquidityStep::provider, PROVIDER_NAMES>("provider", Required),
        member<&SeedLiquidityStep::pool_address, text>("pool_address", Required),
        member<&SeedLiquidityStep::owner, text>("owner", Required),
        member<&SeedLiquidityStep::amount_a, record<AMOUNT>>("amount_a", Required),
        member<&SeedLiquidityStep::amount_b, record<AMOUNT>>("amount_b", Required),
        member<&SeedLiquidityStep::min_a_raw, optional<unsigned_int<uint64_t>>>("min_a_raw", Optional),
        member<&SeedLiquidityStep::min_b_raw, optional<unsigned_int<uint64_t>>>("min_b_raw", Optional),
        member<&SeedLiquidityStep::expected_lp_out_raw, optional<unsigned_int<uint64_t>>>("expected_lp_out_raw",
                                                                                          Optional),
    }};

constexpr RecordDescription<CleanupWsolStep, 2> CLEANUP_WSOL{
    "CleanupWsolStep",
    {
        member<&CleanupWsolStep::owner, text>("owner", Required),
        member<&CleanupWsolStep::wsol_ata, text>("wsol_ata", Required),
    }};

// The description of each alternative of a step, in the variant's order. Chosen by a tag type,
// not by a step: clang does not take a call that builds a step (its strings) as a template
// argument.
constexpr const auto& description_of(std::type_identity<EnsureAtaStep>) { return ENSURE_ATA; }
// An alternative added to PoolStep needs an overload here, or step_record and the writer no longer
// compile. The tables are returned by reference because they serve as template arguments, which
// calls for objects of static storage.
constexpr const auto& description_of(std::type_identity<WrapSolStep>) { return WRAP_SOL; }
constexpr const auto& description_of(std::type_identity<CreatePoolStep>) { return CREATE_POOL; }
constexpr const auto& description_of(std::type_identity<InitPoolStep>) { return INIT_POOL; }
constexpr const auto& description_of(std::type_identity<SeedLiquidityStep>) { return SEED_LIQUIDITY; }
constexpr const auto& description_of(std::type_identity<CleanupWsolStep>) { return CLEANUP_WSOL; }

// The step's alternative from its tag value: a string naming one of the six kinds.
Result<size_t> step_tag(const json& value) {
    // Also protects the get_ref below, which throws on a value that is not a string.
    if (!value.is_string())
        return fail(json_reader::invalid_type(value, "variant identifier"));
    // Built on the first call and kept, since the list of kinds does not change.
    static const std::string expected = json_reader::expected_variants(STEP_KINDS);
    const auto& text = value.get_ref<const std::string&>();
    // The position of the name is the index of the alternative, so STEP_KINDS has to keep the
    // variant's order: the second name gives 1, which step_record reads as a WrapSolStep. The
    // match is exact, case included.
    for (size_t i = 0; i < std::size(STEP_KINDS); ++i) {
        if (STEP_KINDS[i] == text)
            return i;
    }
    return fail(json_reader::unknown_variant(text, expected));
}

// The record of alternative `Index` and, failing that, of the later ones.
template <size_t Index = 0>
Result<PoolStep> step_record(size_t tag, const json& fields) {
    using Step = std::variant_alternative_t<Index, PoolStep>;
    // Turns the run-time tag into a compile-time type by counting up: for tag 2, Index goes 0, 1,
    // 2 and the record is read as a CreatePoolStep. The last alternative is not compared, as there
    // is no later one to try; it relies on the tag coming from step_tag, which stays below the
    // number of kinds.
    if constexpr (Index + 1 < std::variant_size_v<PoolStep>) {
        if (tag != Index)
            return step_record<Index + 1>(tag, fields);
    }
    auto step = record<description_of(std::type_identity<Step>{})>(fields, Context::Buffered);
    // The result so far is for one step type and the function returns the variant, so the failure
    // has to be moved over explicitly.
    if (!step)
        return std::move(step).take_failure();
    return PoolStep(std::move(step).value());
}

// The reader for the plan's list. The context goes unused, but the parameter has to be there to
// fit the member's reader; read_step sets its own context.
Result<std::vector<PoolStep>> steps(const json& value, Context) {
    if (!value.is_array())
        return fail(json_reader::invalid_type(value, "a sequence"));
    std::vector<PoolStep> result;
    result.reserve(value.size());
    // The first step that can't be read ends the whole list with its error, so a plan never
    // arrives with steps dropped. An empty array gives an empty list and no error.
    for (const json& element : value)
        result.push_back(TRY(read_step(element)));
    return result;
}

// --- the plan and the commands' inputs ----------------------------------------------------------

constexpr RecordDescription<PoolEstimatedCosts, 2> ESTIMATED_COSTS{
    "PoolEstimatedCosts",
    {
        member<&PoolEstimatedCosts::rent_lamports, unsigned_int<uint64_t>>("rent_lamports", Required),
        member<&PoolEstimatedCosts::fee_lamports, unsigned_int<uint64_t>>("fee_lamports", Required),
    }};

// The owner appears in the intent and again in several steps. Reading does not compare them; the
// executor does, and refuses a step whose owner is not the signing wallet.
constexpr RecordDescription<PoolPlan, 5> PLAN{
    "PoolPlan",
    {
        member<&PoolPlan::plan_id, text>("plan_id", Required),
        member<&PoolPlan::intent, record<INTENT>>("intent", Required),
        member<&PoolPlan::normalized_initial_price, optional<f64>>("normalized_initial_price", Optional),
        member<&PoolPlan::estimated_costs, record<ESTIMATED_COSTS>>("estimated_costs", Required),
        member<&PoolPlan::steps, steps>("steps", Required),
    }};

// An output record: its members have a key but no reader and no presence, so this table serves
// write_record alone.
constexpr RecordDescription<PoolExecuteResult, 4> EXECUTE_RESULT{
    "PoolExecuteResult",
    {
        written<&PoolExecuteResult::op_id>("op_id"),
        written<&PoolExecuteResult::signatures>("signatures"),
        written<&PoolExecuteResult::pool_address>("pool_address"),
        written<&PoolExecuteResult::lp_mint>("lp_mint"),
    }};

using P = PoolPrepareFrontendInput;
// The wallet's key is "walletId" here but "wallet_id" in PoolOwner, while the other keys use
// underscores; callers depend on these exact texts. There is no "model" key, although the intent
// requires one, so the model has to be filled in when the plan is built.
constexpr RecordDescription<P, 8> PREPARE_INPUT{
    "PoolPrepareFrontendInput",
    {
        member<&P::wallet_id, text>("walletId", Required),
        named_member<&P::provider, PROVIDER_NAMES>("provider", Required),
        member<&P::pair, record<PAIR>>("pair", Required),
        member<&P::amount_a, record<AMOUNT>>("amount_a", Required),
        member<&P::amount_b, record<AMOUNT>>("amount_b", Required),
        member<&P::initial_price, optional<f64>>("initial_price", Optional),
        member<&P::safety, record<SAFETY>>("safety", Required),
        member<&P::tuning, record<TUNING>>("tuning", Defaulted),
    }};

using X = PoolExecuteFrontendInput;
// The caller sends the whole plan back, so it goes through all the nested tables again and a
// missing required key deep inside a step fails the whole input.
constexpr RecordDescription<X, 2> EXECUTE_INPUT{"PoolExecuteFrontendInput",
                                                {
                                                    member<&X::wallet_id, text>("walletId", Required),
                                                    member<&X::plan, record<PLAN>>("plan", Required),
                                                }};

}  // namespace

std::string_view provider_type_name(PoolProvider provider) {
    // There is no default label, so that the compiler can warn when a provider is added without a
    // name.
    switch (provider) {
    case PoolProvider::RaydiumCpmm:
        return "RaydiumCpmm";
    case PoolProvider::OrcaWhirlpool:
        return "OrcaWhirlpool";
    case PoolProvider::RaydiumClmm:
        return "RaydiumClmm";
    case PoolProvider::MeteoraDlmm:
        return "MeteoraDlmm";
    }
    // Reached when the value is none of the enumerators, for example after a cast from an integer.
    return "";
}

// --- readers ------------------------------------------------------------------------------------

Result<PoolPrepareFrontendInput> read_prepare_input(const json& value) {
    return record<PREPARE_INPUT>(value, Context::Direct);
}

// Takes two shapes: an object with a "kind" key, or an array with the tag as its first element and
// the fields after it. Anything else is a type error, and a missing tag, an empty array included,
// is reported as the missing field "kind".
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
        if (value.empty())
            return fail(json_reader::missing_field("kind"));
        const size_t tag = TRY(step_tag(value.front()));
        // Copies the elements after the tag into a new array, so the fields start at position 0.
        // An array holding just the tag leaves an empty one, and the record's reader decides
        // whether that is enough.
        return step_record(tag, json(value.begin() + 1, value.end()));
    }
    return fail(json_reader::invalid_type(value, "internally tagged enum PoolStep"));
}

Result<PoolPlan> read_plan(const json& value) { return record<PLAN>(value, Context::Direct); }

Result<PoolExecuteFrontendInput> read_execute_input(const json& value) {
    return record<EXECUTE_INPUT>(value, Context::Direct);
}

// Pairs the check that runs the reader with the member list of the same table. Both have to name
// the same record, or the listed keys would not be the ones that are read.
const json_reader::RecordArgument PREPARE_INPUT_ARGUMENT{json_reader::check_reads<read_prepare_input>,
                                                         json_reader::members_of<PREPARE_INPUT>};
const json_reader::RecordArgument EXECUTE_INPUT_ARGUMENT{json_reader::check_reads<read_execute_input>,
                                                         json_reader::members_of<EXECUTE_INPUT>};

// --- writers ------------------------------------------------------------------------------------

OrderedJson to_json(const PoolOwner& owner) { return json_reader::write_record(owner, OWNER); }
// The overloads differ in the table alone. A member added to a struct is not written until its
// table lists it.
OrderedJson to_json(const PoolToken& token) { return json_reader::write_record(token, TOKEN); }
OrderedJson to_json(const PoolPair& pair) { return json_reader::write_record(pair, PAIR); }
OrderedJson to_json(const PoolAmount& amount) { return json_reader::write_record(amount, AMOUNT); }
OrderedJson to_json(const PoolSafety& safety) { return json_reader::write_record(safety, SAFETY); }
OrderedJson to_json(const PoolTxTuning& tuning) { return json_reader::write_record(tuning, TUNING); }
OrderedJson to_json(const PoolIntent& intent) { return json_reader::write_record(intent, INTENT); }
OrderedJson to_json(const PoolEstimatedCosts& costs) { return json_reader::write_record(costs, ESTIMATED_COSTS); }
OrderedJson to_json(const PoolPlan& plan) { return json_reader::write_record(plan, PLAN); }
OrderedJson to_json(const PoolExecuteResult& result) { return json_reader::write_record(result, EXECUTE_RESULT); }

// "kind" goes in first and OrderedJson keeps the order of insertion, so the tag leads the object
// and the fields follow in table order. No step table may have a key "kind", since the loop below
// would overwrite the tag with it.
OrderedJson to_json(const PoolStep& step) {
    OrderedJson json = OrderedJson::object();
    json["kind"] = step_kind(step);
    const OrderedJson fields =
        std::visit([]<typename Step>(const Step& record) {
            // The lambda is instantiated for each alternative, so the table is chosen at compile
            // time by the type the variant holds.
            return json_reader::write_record(record, description_of(std::type_identity<Step>{}));
        }, step);
    // `fields` is a named variable for a reason: items() refers to the object, and a temporary
    // could be gone before the loop runs.
    for (const auto& [key, value] : fields.items())
        json[key] = value;
    return json;
}

}  // namespace pelmor::pool
