// The pool records' JSON: the readers' first-error rules and texts, the writer's member order,
// and plans that read back to themselves.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

#include "core/json_reader.h"
#include "domains/pool/manager.h"
#include "domains/pool/records_reader.h"

namespace pelmor::pool {
namespace {

using nlohmann::json;

// The readers take these as plain text and do not check the encoding. The writer test repeats them
// inside its expected JSON, so a change here must be made there too.
constexpr const char* OWNER = "7xKXtg2CW87d97TXJSDpbD5jBkheTqA83TZRuJosgAsU";
constexpr const char* WSOL = "So11111111111111111111111111111111111111112";
constexpr const char* USDC = "EPjFWdd5AufqSSqeM2qN1xzybapC8G4wEGGkZwyTDt1v";

// `symbol` is a JSON value so that a caller can pass null as well as a text. The program is fixed
// to classic; cases that need another one replace it.
json token(const char* mint, int decimals, json symbol) {
    return {{"mint", mint}, {"decimals", decimals}, {"program", "classic"}, {"symbol", symbol}};
}

// The valid input that the cases start from; each call builds a fresh value. The amounts agree
// with the decimals: 2.0 at 9 decimals is 2000000000 raw, 300.0 at 6 decimals is 300000000, and
// 300 / 2 gives the price of 150.
json prepare_input() {
    return {{"walletId", "w1"},
            {"provider", "raydium_cpmm"},
            {"pair", {{"a", token(WSOL, 9, "SOL")}, {"b", token(USDC, 6, "USDC")}}},
            {"amount_a", {{"ui", 2.0}, {"raw", 2000000000}}},
            {"amount_b", {{"ui", 300.0}, {"raw", 300000000}}},
            {"initial_price", 150.0},
            {"safety", {{"slippage_bps", 100}, {"allow_create_pool", true}, {"allow_wrap_sol", true}}},
            {"tuning", {{"compute_unit_limit", nullptr}, {"compute_unit_price_micro_lamports", 5000}}}};
}

// For inputs that are known to read: it takes the value without looking at the error.
PoolPrepareFrontendInput read_input(const json& value) { return read_prepare_input(value).value(); }

// A written plan of every kind of step, as JSON.
json written_plan() {
    json input = prepare_input();
    // The time is a fixed argument, so the plan and its id are the same on every run.
    PoolPlan plan = build_pool_plan(read_input(input), OWNER, 1700000000);
    // Going through text turns the writer's ordered JSON into the plain `json` that the readers
    // take, whose objects are sorted by key.
    return json::parse(to_json(plan).dump());
}

// The error text of a read, or "" when it succeeds.
template <typename Reader>
std::string error_of(Reader reader, const json& value) {
    // A template because the readers return different result types; what they share is the test
    // for success and the error's display text.
    auto result = reader(value);
    return result ? "" : result.error().display();
}

// These give the readers one signature, so that a `Case` can hold any of them as a plain function
// pointer.
std::string error_of_prepare(const json& value) { return error_of(read_prepare_input, value); }
std::string error_of_plan(const json& value) { return error_of(read_plan, value); }
std::string error_of_step(const json& value) { return error_of(read_step, value); }

struct Case {
    const char* name;
    // A function and not a value: the input is built when its case runs, inside the trace that
    // names the case.
    std::function<json()> value;
    std::string (*reader)(const json&);
    std::string error;  // "" for a successful read
};

// Takes its value by copy and returns the changed copy, so calls can be nested. Assigning through
// the pointer also adds a key that was not there, which is how the unknown keys and `wallet_id`
// get in.
json with(json value, const json::json_pointer& at, json member) {
    value[at] = std::move(member);
    return value;
}

json without(json value, const json::json_pointer& at) {
    // Erasing needs the containing object and the key apart: for /intent/tuning they are /intent
    // and "tuning", and for /tuning the container is the whole value.
    value[at.parent_pointer()].erase(at.back());
    return value;
}

// The cases count on positions in the built plan: 0 is an ensure_ata step, 2 the wrap_sol step, 4
// the init_pool step, and 5 one that requires a pool address. If `build_pool_plan` changes its
// order, these indexes must follow.
json step_at(size_t index) { return written_plan()["steps"][index]; }

// Each case compares the whole error text, so the wording is fixed here as well as the choice of
// the first error. Several inputs carry two faults to show which one wins.
TEST(PoolRecords, ReadersFollowTheFirstErrorRules) {
    using P = json::json_pointer;
    // The ending shared by the unknown-provider errors. Lists of three or more names read
    // "expected one of"; a list of two, as for the token program, reads "expected `classic` or
    // `token2022`".
    const std::string providers = "expected one of `raydium_cpmm`, `orca_whirlpool`, `raydium_clmm`, `meteora_dlmm`";
    const std::string kinds =
        "expected one of `ensure_ata`, `wrap_sol`, `create_pool`, `init_pool`, `seed_liquidity`, `cleanup_wsol`";
    // In the braced values below, nlohmann's rule applies: a list made up solely of pairs that
    // start with a text becomes an object, and other lists become arrays. So {{"raydium_cpmm", 1}}
    // is an object and {1, 2} an array; `json::array` states the array outright.
    const Case cases[] = {
        // The caller's input.
        {"complete input", [] { return prepare_input(); }, error_of_prepare, ""},
        {"no tuning", [] { return without(prepare_input(), P("/tuning")); }, error_of_prepare, ""},
        {"null tuning", [] { return with(prepare_input(), P("/tuning"), nullptr); }, error_of_prepare,
         "invalid type: null, expected struct PoolTxTuning"},
        {"null price", [] { return with(prepare_input(), P("/initial_price"), nullptr); }, error_of_prepare, ""},
        {"no safety", [] { return without(prepare_input(), P("/safety")); }, error_of_prepare,
         "missing field `safety`"},
        {"snake-case wallet id", [] { return with(without(prepare_input(), P("/walletId")), P("/wallet_id"), "w1"); },
         error_of_prepare, "missing field `walletId`"},
        {"provider in capitals", [] { return with(prepare_input(), P("/provider"), "RAYDIUM_CPMM"); },
         error_of_prepare, "unknown variant `RAYDIUM_CPMM`, " + providers},
        {"provider as a one-member map", [] { return with(prepare_input(), P("/provider"), {{"raydium_cpmm", nullptr}}); },
         error_of_prepare, ""},
        {"provider map with a value", [] { return with(prepare_input(), P("/provider"), {{"raydium_cpmm", 1}}); },
         error_of_prepare, "invalid type: integer `1`, expected unit"},
        {"provider map with {} outside a step",
         [] { return with(prepare_input(), P("/provider"), {{"raydium_cpmm", json::object()}}); }, error_of_prepare,
         "invalid type: map, expected unit"},
        {"provider as an empty map", [] { return with(prepare_input(), P("/provider"), json::object()); },
         error_of_prepare, "invalid value: map, expected map with a single key"},
        {"provider as a number", [] { return with(prepare_input(), P("/provider"), 0); }, error_of_prepare,
         "invalid type: integer `0`, expected string or map"},
        {"token program in capitals", [] { return with(prepare_input(), P("/pair/a/program"), "Classic"); },
         error_of_prepare, "unknown variant `Classic`, expected `classic` or `token2022`"},
        {"token as an array", [] { return with(prepare_input(), P("/pair/a"), {WSOL, 9, "classic", nullptr}); },
         error_of_prepare, ""},
        {"token array without its symbol", [] { return with(prepare_input(), P("/pair/a"), {WSOL, 9, "classic"}); },
         error_of_prepare, "invalid length 3, expected struct PoolToken with 4 elements"},
        {"token array too long", [] { return with(prepare_input(), P("/pair/a"), {WSOL, 9, "classic", nullptr, 1}); },
         error_of_prepare, "invalid length 5, expected fewer elements in array"},
        {"decimals 256", [] { return with(prepare_input(), P("/pair/b/decimals"), 256); }, error_of_prepare,
         "invalid value: integer `256`, expected u8"},
        {"slippage 70000", [] { return with(prepare_input(), P("/safety/slippage_bps"), 70000); }, error_of_prepare,
         "invalid value: integer `70000`, expected u16"},
        {"raw 1.5", [] { return with(prepare_input(), P("/amount_a/raw"), 1.5); }, error_of_prepare,
         "invalid type: floating point `1.5`, expected u64"},
        {"raw -1", [] { return with(prepare_input(), P("/amount_a/raw"), -1); }, error_of_prepare,
         "invalid value: integer `-1`, expected u64"},
        {"ui as text", [] { return with(prepare_input(), P("/amount_a/ui"), "2"); }, error_of_prepare,
         "invalid type: string \"2\", expected f64"},
        {"switch as a number", [] { return with(prepare_input(), P("/safety/allow_wrap_sol"), 1); }, error_of_prepare,
         "invalid type: integer `1`, expected a boolean"},
        {"unknown keys everywhere", [] { return with(with(prepare_input(), P("/pair/a/x"), 1), P("/zzz"), nullptr); },
         error_of_prepare, ""},
        {"pair and amount_a malformed: amount_a first in key order",
         [] { return with(with(prepare_input(), P("/pair"), 1), P("/amount_a"), 2); }, error_of_prepare,
         "invalid type: integer `2`, expected struct PoolAmount"},
        {"array of 7: tuning defaulted",
         [] {
             json input = prepare_input();
             // Seven of the eight members in declared order. The missing last one is `tuning`,
             // which has a default, so the short array still reads.
             return json::array({input["walletId"], input["provider"], input["pair"], input["amount_a"],
                                 input["amount_b"], input["initial_price"], input["safety"]});
         },
         error_of_prepare, ""},
        {"array of 6",
         [] {
             json input = prepare_input();
             // One shorter, and now the required `safety` has no element. The error gives the
             // length found, 6, and the full member count, 8, with the defaulted one included.
             return json::array({input["walletId"], input["provider"], input["pair"], input["amount_a"],
                                 input["amount_b"], input["initial_price"]});
         },
         error_of_prepare, "invalid length 6, expected struct PoolPrepareFrontendInput with 8 elements"},
        {"input as text", [] { return json("x"); }, error_of_prepare,
         "invalid type: string \"x\", expected struct PoolPrepareFrontendInput"},

        // The plan.
        {"written plan", [] { return written_plan(); }, error_of_plan, ""},
        {"plan as an array of 5",
         [] {
             json plan = written_plan();
             // The null holds the place of `normalized_initial_price`, the third member. An
             // optional member may be null in an array, but its place cannot be left out, or the
             // later members would move up by one.
             return json::array({plan["plan_id"], plan["intent"], nullptr, plan["estimated_costs"], plan["steps"]});
         },
         error_of_plan, ""},
        {"plan as an array of 4",
         [] {
             json plan = written_plan();
             // Everything up to the costs is valid, so the read gets as far as the missing fifth
             // element, `steps`, before it fails.
             return json::array({plan["plan_id"], plan["intent"], nullptr, plan["estimated_costs"]});
         },
         error_of_plan, "invalid length 4, expected struct PoolPlan with 5 elements"},
        {"plan as an array of 6",
         [] {
             json plan = written_plan();
             // All five members are good and one value is left over. A plan is read directly,
             // hence "fewer elements in array"; the same fault inside a step names the expected
             // count instead.
             return json::array({plan["plan_id"], plan["intent"], nullptr, plan["estimated_costs"], plan["steps"], 1});
         },
         error_of_plan, "invalid length 6, expected fewer elements in array"},
        {"no intent and no steps", [] { return without(without(written_plan(), P("/intent")), P("/steps")); },
         error_of_plan, "missing field `intent`"},
        {"no steps", [] { return without(written_plan(), P("/steps")); }, error_of_plan, "missing field `steps`"},
        {"costs and steps malformed: costs first",
         [] { return with(with(written_plan(), P("/estimated_costs"), "x"), P("/steps"), "y"); }, error_of_plan,
         "invalid type: string \"x\", expected struct PoolEstimatedCosts"},
        {"steps as a map", [] { return with(written_plan(), P("/steps"), json::object()); }, error_of_plan,
         "invalid type: map, expected a sequence"},
        {"empty steps", [] { return with(written_plan(), P("/steps"), json::array()); }, error_of_plan, ""},
        {"second of three steps fails",
         [] {
             json plan = written_plan();
             // The first step is good and the other two are bad in different ways. Reading has to
             // stop at the second: had it gone on to the third, whose kind is a number, the error
             // would speak of an invalid type.
             plan["steps"] = json::array({step_at(0), {{"kind", "nope"}}, {{"kind", 0}}});
             return plan;
         },
         error_of_plan, "unknown variant `nope`, " + kinds},
        {"empty costs", [] { return with(written_plan(), P("/estimated_costs"), json::object()); }, error_of_plan,
         "missing field `rent_lamports`"},
        {"costs without fees", [] { return with(written_plan(), P("/estimated_costs"), {{"rent_lamports", 0}}); },
         error_of_plan, "missing field `fee_lamports`"},
        {"costs as an array", [] { return with(written_plan(), P("/estimated_costs"), {1, 2}); }, error_of_plan, ""},
        {"costs array too long", [] { return with(written_plan(), P("/estimated_costs"), {1, 2, 3}); }, error_of_plan,
         "invalid length 3, expected fewer elements in array"},
        {"normalized price as text", [] { return with(written_plan(), P("/normalized_initial_price"), "3"); },
         error_of_plan, "invalid type: string \"3\", expected f64"},
        {"intent without tuning", [] { return without(written_plan(), P("/intent/tuning")); }, error_of_plan, ""},
        {"intent model unknown", [] { return with(written_plan(), P("/intent/model"), "cpmm2"); }, error_of_plan,
         "unknown variant `cpmm2`, expected one of `cpmm`, `clmm`, `dlmm`"},
        {"intent owner as text", [] { return with(written_plan(), P("/intent/owner"), "x"); }, error_of_plan,
         "invalid type: string \"x\", expected struct PoolOwner"},

        // Steps.
        {"kind last in the text",
         [] {
             // Built from text to put `kind` after the other keys. It also mixes the forms, with a
             // token written as an array inside a step written as an object, and leaves out the
             // optional `ata` and `exists`.
             return json_reader::parse_arguments(std::string(R"({"owner":")") + OWNER +
                                                 R"(","token":["SOL",9,"classic",null],"kind":"ensure_ata"})");
         },
         error_of_step, ""},
        {"kind in capitals", [] { return with(step_at(0), P("/kind"), "Ensure_ata"); }, error_of_step,
         "unknown variant `Ensure_ata`, " + kinds},
        {"kind with a hyphen", [] { return with(step_at(0), P("/kind"), "ensure-ata"); }, error_of_step,
         "unknown variant `ensure-ata`, " + kinds},
        {"kind 0", [] { return with(step_at(0), P("/kind"), 0); }, error_of_step,
         "invalid type: integer `0`, expected variant identifier"},
        {"kind settled before fields", [] { return with(with(step_at(0), P("/kind"), 0), P("/ata"), 5); },
         error_of_step, "invalid type: integer `0`, expected variant identifier"},
        {"empty object", [] { return json::object(); }, error_of_step, "missing field `kind`"},
        {"empty array", [] { return json::array(); }, error_of_step, "missing field `kind`"},
        {"step as text", [] { return json("ensure_ata"); }, error_of_step,
         "invalid type: string \"ensure_ata\", expected internally tagged enum PoolStep"},
        {"cleanup array", [] { return json::array({"cleanup_wsol", OWNER, ""}); }, error_of_step, ""},
        {"cleanup array short", [] { return json::array({"cleanup_wsol", OWNER}); }, error_of_step,
         "invalid length 1, expected struct CleanupWsolStep with 2 elements"},
        {"cleanup array long", [] { return json::array({"cleanup_wsol", OWNER, "", ""}); }, error_of_step,
         "invalid length 3, expected 2 elements in sequence"},
        {"ensure array without optionals", [] { return json::array({"ensure_ata", OWNER, token(WSOL, 9, "SOL")}); },
         error_of_step, "invalid length 2, expected struct EnsureAtaStep with 4 elements"},
        {"ensure object with owner and token only",
         [] { return json{{"kind", "ensure_ata"}, {"owner", OWNER}, {"token", token(WSOL, 9, nullptr)}}; },
         error_of_step, ""},
        {"ensure object without token", [] { return json{{"kind", "ensure_ata"}, {"owner", OWNER}}; }, error_of_step,
         "missing field `token`"},
        {"token array too long inside a step",
         [] { return with(step_at(0), P("/token"), {WSOL, 9, "classic", nullptr, 1}); }, error_of_step,
         "invalid length 5, expected 4 elements in sequence"},
        {"provider map with {} inside a step",
         [] { return with(step_at(3), P("/provider"), {{"raydium_cpmm", json::object()}}); }, error_of_step, ""},
        {"lamports 1", [] { return with(step_at(2), P("/lamports"), 1); }, error_of_step, ""},
        {"lamports 1.0", [] { return with(step_at(2), P("/lamports"), 1.0); }, error_of_step,
         "invalid type: floating point `1.0`, expected u64"},
        {"lamports -1", [] { return with(step_at(2), P("/lamports"), -1); }, error_of_step,
         "invalid value: integer `-1`, expected u64"},
        {"lamports 2^64-1", [] { return with(step_at(2), P("/lamports"), std::numeric_limits<uint64_t>::max()); },
         error_of_step, ""},
        {"fee tier 65535", [] { return with(step_at(4), P("/fee_tier"), 65535); }, error_of_step, ""},
        {"fee tier 65536", [] { return with(step_at(4), P("/fee_tier"), 65536); }, error_of_step,
         "invalid value: integer `65536`, expected u16"},
        {"price as an integer", [] { return with(step_at(4), P("/initial_price"), 2); }, error_of_step, ""},
        {"price as text", [] { return with(step_at(4), P("/initial_price"), "2"); }, error_of_step,
         "invalid type: string \"2\", expected f64"},
        {"required pool address missing", [] { return without(step_at(5), P("/pool_address")); }, error_of_step,
         "missing field `pool_address`"},
    };
    for (const Case& c : cases) {
        // A failed comparison is reported with the case's name, as all cases share the one
        // expectation below.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.reader(c.value()), c.error);
    }
}

// Looks at the values that come out of a read, where the table above looks at errors: what an
// absent, null or integer member turns into.
TEST(PoolRecords, ReadersTakeAbsentAndNumericValuesAsGiven) {
    json input = prepare_input();
    // Absent is allowed for `tuning` while null is not; `initial_price` takes either. The lines
    // below expect a default record for the first and none for the second.
    input.erase("tuning");
    input["initial_price"] = nullptr;
    // An integer where the record holds a double: it has to arrive as 2.0 and not be refused as a
    // wrong type.
    input["amount_a"]["ui"] = 2;
    const PoolPrepareFrontendInput read = read_input(input);
    EXPECT_EQ(read.tuning, PoolTxTuning{});
    EXPECT_FALSE(read.initial_price);
    EXPECT_EQ(read.amount_a.ui, 2.0);

    // A repeated key keeps its later value: the text is parsed into an object first.
    const json parsed = json_reader::parse_arguments(R"({"kind":"cleanup_wsol","owner":"a","owner":"b","wsol_ata":""})");
    EXPECT_EQ(std::get<CleanupWsolStep>(read_step(parsed).value()).owner, "b");

    // Neither `ata` nor `exists` is given. The second check is on the optional itself, so it would
    // also fail if an absent `exists` were read as false.
    const PoolStep ensure = read_step(json{{"kind", "ensure_ata"}, {"owner", OWNER}, {"token", token(WSOL, 9, nullptr)}}).value();
    EXPECT_FALSE(std::get<EnsureAtaStep>(ensure).ata);
    EXPECT_FALSE(std::get<EnsureAtaStep>(ensure).exists);

    json plan = written_plan();
    // An integer again, this time in an optional member, so the conversion to 3.0 has to work
    // through the optional reader too.
    plan["normalized_initial_price"] = 3;
    EXPECT_EQ(read_plan(plan).value().normalized_initial_price, 3.0);
    // With the key gone the plan still reads, and the member is none.
    plan.erase("normalized_initial_price");
    EXPECT_FALSE(read_plan(plan).value().normalized_initial_price);

    // The array form of the outer input holds a plan in object form: the two forms can differ from
    // one level to the next.
    const auto execute = read_execute_input(json::array({"w1", written_plan()}));
    // Asserted and not just expected, since the next line reads through the result.
    ASSERT_TRUE(execute) << execute.error().display();
    EXPECT_EQ(execute->wallet_id, "w1");
    EXPECT_EQ(error_of(read_execute_input, json::array({"w1"})),
              "invalid length 1, expected struct PoolExecuteFrontendInput with 2 elements");
    EXPECT_EQ(error_of(read_execute_input, json::array({"w1", written_plan(), 1})),
              "invalid length 3, expected fewer elements in array");
    // The plan is valid here, so the read gets past it to the check for missing members. With a
    // broken plan, the plan's own error would come first.
    EXPECT_EQ(error_of(read_execute_input, json{{"plan", written_plan()}}), "missing field `walletId`");
    EXPECT_EQ(error_of(read_execute_input, json(5)), "invalid type: integer `5`, expected struct PoolExecuteFrontendInput");
}

TEST(PoolRecords, WriterKeepsDeclaredOrderAndWritesEveryMember) {
    json input = prepare_input();
    // Without pool creation the plan has three steps, two ensure_ata and one wrap_sol, which keeps
    // the expected text below short.
    input["safety"]["allow_create_pool"] = false;
    const PoolPlan plan = build_pool_plan(read_input(input), OWNER, 1700000000);
    // Compared as text because the order of the members is what is being tested; parsed into
    // `json`, the keys would be sorted and a wrong order would go unseen. It also fixes that none
    // is written as null, that a whole double keeps its ".0" (2.0), and that raw amounts stay
    // integers.
    const std::string expected =
        R"({"plan_id":"RaydiumCpmm:cpmm:7xKXtg2CW87d97TXJSDpbD5jBkheTqA83TZRuJosgAsU:1700000000",)"
        R"("intent":{"owner":{"wallet_id":"w1","pubkey":"7xKXtg2CW87d97TXJSDpbD5jBkheTqA83TZRuJosgAsU"},)"
        R"("provider":"raydium_cpmm","model":"cpmm","pair":{"a":{"mint":"So11111111111111111111111111111111111111112",)"
        R"("decimals":9,"program":"classic","symbol":"SOL"},"b":{"mint":"EPjFWdd5AufqSSqeM2qN1xzybapC8G4wEGGkZwyTDt1v",)"
        R"("decimals":6,"program":"classic","symbol":"USDC"}},"amount_a":{"ui":2.0,"raw":2000000000},)"
        R"("amount_b":{"ui":300.0,"raw":300000000},"initial_price":150.0,)"
        R"("safety":{"slippage_bps":100,"allow_create_pool":false,"allow_wrap_sol":true},)"
        R"("tuning":{"compute_unit_limit":null,"compute_unit_price_micro_lamports":5000}},)"
        R"("normalized_initial_price":null,"estimated_costs":{"rent_lamports":0,"fee_lamports":0},"steps":[)"
        R"({"kind":"ensure_ata","owner":"7xKXtg2CW87d97TXJSDpbD5jBkheTqA83TZRuJosgAsU","token":{"mint":)"
        R"("So11111111111111111111111111111111111111112","decimals":9,"program":"classic","symbol":"SOL"},)"
        R"("ata":null,"exists":null},)"
        R"({"kind":"ensure_ata","owner":"7xKXtg2CW87d97TXJSDpbD5jBkheTqA83TZRuJosgAsU","token":{"mint":)"
        R"("EPjFWdd5AufqSSqeM2qN1xzybapC8G4wEGGkZwyTDt1v","decimals":6,"program":"classic","symbol":"USDC"},)"
        R"("ata":null,"exists":null},)"
        R"({"kind":"wrap_sol","owner":"7xKXtg2CW87d97TXJSDpbD5jBkheTqA83TZRuJosgAsU","lamports":2000000000,)"
        R"("wsol_ata":null,"temporary":true}]})";
    EXPECT_EQ(to_json(plan).dump(), expected);
}

// Writes a plan, parses the text and reads it again. The built plan is first extended with values
// at the edges of their ranges and with optional members that are set, so that both states of an
// optional are covered.
TEST(PoolRecords, PlansReadBackToThemselves) {
    PoolPlan plan = build_pool_plan(read_input(prepare_input()), OWNER, 1);
    // Confirms the full plan, with pool creation allowed. The steps added below go after these
    // seven, so the built steps keep their indexes, which the end of the test relies on.
    ASSERT_EQ(plan.steps.size(), 7u);
    // 0.1 has no exact binary form; equality holds because the JSON library writes enough digits
    // to recover the same double.
    plan.normalized_initial_price = 0.1;
    // 2^64-1 does not fit a signed 64-bit integer, nor a double without loss, so this fails if the
    // value passes through either on its way.
    plan.estimated_costs = {std::numeric_limits<uint64_t>::max(), 5000};
    // `exists` is false and not none: the two must remain different after the round trip. The mint
    // serves as an arbitrary text for `ata`.
    plan.steps.push_back(EnsureAtaStep{OWNER, plan.intent.pair.b, USDC, false});
    plan.steps.push_back(CreatePoolStep{PoolProvider::MeteoraDlmm, plan.intent.pair, "p", "va", "vb", "lp"});
    // A very small price that may be written with an exponent, and 65535, the largest value of a
    // 16-bit member.
    plan.steps.push_back(InitPoolStep{PoolProvider::OrcaWhirlpool, "p", 1e-9, 30, 65535});
    // The three last values and the two amounts all differ, so members swapped between the writer
    // and the reader would break the equality.
    plan.steps.push_back(SeedLiquidityStep{PoolProvider::RaydiumClmm, "p", OWNER, {1.5, 1}, {2.5, 2}, 3, 4, 5});
    // Changed after the steps were added. They hold copies of the pair, so the intent now differs
    // from the steps, and each token has to come back from its own place.
    plan.intent.pair.a.program = TokenProgram::Token2022;
    plan.intent.pair.a.symbol = std::nullopt;
    auto back = read_plan(json::parse(to_json(plan).dump()));
    ASSERT_TRUE(back) << back.error().display();
    // The records' defaulted equality compares every member, down through the steps and their
    // tokens.
    EXPECT_EQ(back.value(), plan);

    // Floats without a JSON number are written as null: an optional one comes back absent, a
    // required one no longer reads.
    plan.normalized_initial_price = std::numeric_limits<double>::quiet_NaN();
    // Infinity takes the same path as NaN. The checks below ask for an absent value and do not
    // compare plans, as the written plan holds numbers that cannot come back.
    plan.intent.initial_price = std::numeric_limits<double>::infinity();
    back = read_plan(json::parse(to_json(plan).dump()));
    ASSERT_TRUE(back) << back.error().display();
    EXPECT_FALSE(back->normalized_initial_price);
    EXPECT_FALSE(back->intent.initial_price);
    // Index 4 is the init_pool step of the built plan; `std::get` throws if another kind stands
    // there. Its price is a plain double with no none state.
    std::get<InitPoolStep>(plan.steps[4]).initial_price = std::nan("");
    // The other two floats are still not finite and are written as null too, but being optional
    // they cause no error. The null price inside the step is thus the first failure.
    EXPECT_EQ(error_of_plan(json::parse(to_json(plan).dump())), "invalid type: null, expected f64");
}

}  // namespace
}  // namespace pelmor::pool
