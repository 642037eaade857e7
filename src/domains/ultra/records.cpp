#include "domains/ultra/records.h"

#include <array>

#include "core/json_reader.h"
#include "core/json_record.h"

namespace pelmor::ultra {
namespace {

using command::OrderedJson;
using json_reader::Context;
using json_reader::Field;
using json_reader::Presence;
using nlohmann::json;
using namespace json_reader::fields;

// --- writing ------------------------------------------------------------------------------------

OrderedJson value_json(const std::string& value) { return value; }
OrderedJson value_json(double value) { return value; }  // a value that is not finite is written as null
OrderedJson value_json(uint16_t value) { return value; }
OrderedJson value_json(uint64_t value) { return value; }
OrderedJson value_json(int64_t value) { return value; }
OrderedJson value_json(bool value) { return value; }
OrderedJson value_json(const UltraSwapInfo& value) { return to_json(value); }
OrderedJson value_json(const UltraPlatformFee& value) { return to_json(value); }
OrderedJson value_json(const std::vector<UltraRoutePlan>& steps) {
    OrderedJson list = OrderedJson::array();
    for (const auto& step : steps)
        list.push_back(to_json(step));
    return list;
}
template <typename T>
OrderedJson value_json(const std::optional<T>& value) {
    return value ? value_json(*value) : OrderedJson(nullptr);
}

// --- one table per record: each member read as optional and written under its name --------------

// Every member of the order's records may be absent, from an object or from the end of an array.
template <typename Record>
struct Member {
    Field<Record> field;
    void (*write)(const Record& record, std::string_view name, OrderedJson& out);
};

template <auto Pointer>
void write_member(const decltype(record_of(Pointer))& record, std::string_view name, OrderedJson& out) {
    out[std::string(name)] = value_json(record.*Pointer);
}

template <auto Pointer, auto Reader>
constexpr Member<decltype(record_of(Pointer))> member(std::string_view name) {
    return {{name, Presence::Defaulted, set<Pointer, optional<Reader>>}, write_member<Pointer>};
}

template <typename Record, size_t N>
constexpr std::array<Field<Record>, N> fields_of(const std::array<Member<Record>, N>& members) {
    std::array<Field<Record>, N> fields{};
    for (size_t i = 0; i < N; ++i)
        fields[i] = members[i].field;
    return fields;
}

template <typename Record, size_t N>
OrderedJson write_record(const Record& record, const std::array<Member<Record>, N>& members) {
    OrderedJson out = OrderedJson::object();
    for (const auto& entry : members)
        entry.write(record, entry.field.name, out);
    return out;
}

Result<int64_t> signed_int(const json& value, Context) { return json_reader::read_i64(value); }

constexpr std::array SWAP_INFO_MEMBERS = {
    member<&UltraSwapInfo::ammKey, text>("ammKey"),         member<&UltraSwapInfo::label, text>("label"),
    member<&UltraSwapInfo::inputMint, text>("inputMint"),   member<&UltraSwapInfo::outputMint, text>("outputMint"),
    member<&UltraSwapInfo::inAmount, text>("inAmount"),     member<&UltraSwapInfo::outAmount, text>("outAmount"),
    member<&UltraSwapInfo::feeAmount, text>("feeAmount"),   member<&UltraSwapInfo::feeMint, text>("feeMint"),
};
constexpr auto SWAP_INFO_FIELDS = fields_of(SWAP_INFO_MEMBERS);

Result<UltraSwapInfo> swap_info(const json& value, Context context) {
    return json_reader::read_record<UltraSwapInfo>(value, "UltraSwapInfo", SWAP_INFO_FIELDS, context);
}

constexpr std::array ROUTE_PLAN_MEMBERS = {
    member<&UltraRoutePlan::swapInfo, swap_info>("swapInfo"),
    member<&UltraRoutePlan::percent, unsigned_int<uint64_t>>("percent"),
    member<&UltraRoutePlan::bps, unsigned_int<uint64_t>>("bps"),
};
constexpr auto ROUTE_PLAN_FIELDS = fields_of(ROUTE_PLAN_MEMBERS);

// A list of steps; a null step is no step (it fails like any other value that is not a record).
Result<std::vector<UltraRoutePlan>> route_plan(const json& value, Context context) {
    if (!value.is_array())
        return fail(json_reader::invalid_type(value, "a sequence"));
    std::vector<UltraRoutePlan> steps;
    for (const auto& element : value)
        steps.push_back(TRY(json_reader::read_record<UltraRoutePlan>(element, "UltraRoutePlan", ROUTE_PLAN_FIELDS,
                                                                     context)));
    return steps;
}

constexpr std::array PLATFORM_FEE_MEMBERS = {
    member<&UltraPlatformFee::amount, text>("amount"),
    member<&UltraPlatformFee::feeBps, unsigned_int<uint64_t>>("feeBps"),
};
constexpr auto PLATFORM_FEE_FIELDS = fields_of(PLATFORM_FEE_MEMBERS);

Result<UltraPlatformFee> platform_fee(const json& value, Context context) {
    return json_reader::read_record<UltraPlatformFee>(value, "UltraPlatformFee", PLATFORM_FEE_FIELDS, context);
}

using O = UltraOrderFull;
constexpr std::array ORDER_MEMBERS = {
    member<&O::mode, text>("mode"),
    member<&O::inputMint, text>("inputMint"),
    member<&O::outputMint, text>("outputMint"),
    member<&O::inAmount, text>("inAmount"),
    member<&O::outAmount, text>("outAmount"),
    member<&O::inUsdValue, f64>("inUsdValue"),
    member<&O::outUsdValue, f64>("outUsdValue"),
    member<&O::priceImpact, f64>("priceImpact"),
    member<&O::swapUsdValue, f64>("swapUsdValue"),
    member<&O::otherAmountThreshold, text>("otherAmountThreshold"),
    member<&O::swapMode, text>("swapMode"),
    member<&O::slippageBps, unsigned_int<uint16_t>>("slippageBps"),
    member<&O::priceImpactPct, text>("priceImpactPct"),
    member<&O::routePlan, route_plan>("routePlan"),
    member<&O::feeMint, text>("feeMint"),
    member<&O::feeBps, unsigned_int<uint64_t>>("feeBps"),
    member<&O::platformFee, platform_fee>("platformFee"),
    member<&O::signatureFeeLamports, unsigned_int<uint64_t>>("signatureFeeLamports"),
    member<&O::signatureFeePayer, text>("signatureFeePayer"),
    member<&O::prioritizationFeeLamports, unsigned_int<uint64_t>>("prioritizationFeeLamports"),
    member<&O::prioritizationFeePayer, text>("prioritizationFeePayer"),
    member<&O::rentFeeLamports, unsigned_int<uint64_t>>("rentFeeLamports"),
    member<&O::rentFeePayer, text>("rentFeePayer"),
    member<&O::swapType, text>("swapType"),
    member<&O::router, text>("router"),
    member<&O::transaction, text>("transaction"),
    member<&O::gasless, boolean>("gasless"),
    member<&O::requestId, text>("requestId"),
    member<&O::totalTime, unsigned_int<uint64_t>>("totalTime"),
    member<&O::taker, text>("taker"),
    member<&O::quoteId, text>("quoteId"),
    member<&O::maker, text>("maker"),
    member<&O::expireAt, text>("expireAt"),
    member<&O::errorCode, signed_int>("errorCode"),
    member<&O::errorMessage, text>("errorMessage"),
};
constexpr auto ORDER_FIELDS = fields_of(ORDER_MEMBERS);

// The verdict's status must be there; its array form holds all three values.
using E = UltraExecuteResponse;
constexpr Field<E> EXECUTE_RESPONSE_FIELDS[] = {
    {"status", Presence::Required, set<&E::status, text>},
    {"signature", Presence::Optional, set<&E::signature, optional<text>>},
    {"error", Presence::Optional, set<&E::error, optional<text>>},
};

}  // namespace

Result<UltraOrderFull> read_ultra_order_full(std::string_view body) {
    const json value = TRY(json_reader::parse_strict(body));
    return json_reader::read_record<UltraOrderFull>(value, "UltraOrderFull", ORDER_FIELDS);
}

Result<UltraExecuteResponse> read_ultra_execute_response(std::string_view body) {
    const json value = TRY(json_reader::parse_strict(body));
    return json_reader::read_record<UltraExecuteResponse>(value, "UltraExecuteResponse", EXECUTE_RESPONSE_FIELDS);
}

OrderedJson to_json(const UltraOrderFull& order) { return write_record(order, ORDER_MEMBERS); }
OrderedJson to_json(const UltraRoutePlan& step) { return write_record(step, ROUTE_PLAN_MEMBERS); }
OrderedJson to_json(const UltraSwapInfo& info) { return write_record(info, SWAP_INFO_MEMBERS); }
OrderedJson to_json(const UltraPlatformFee& fee) { return write_record(fee, PLATFORM_FEE_MEMBERS); }

OrderedJson to_json(const UltraExecuteResponse& response) {
    OrderedJson out = OrderedJson::object();
    out["status"] = response.status;
    out["signature"] = value_json(response.signature);
    out["error"] = value_json(response.error);
    return out;
}

}  // namespace pelmor::ultra
