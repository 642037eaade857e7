/*
 * Describes each record once, as a table of member names, fields and readers, and uses that table
 * both to read a body and to write the record back. A body is first parsed as strict JSON, then
 * its value is matched against the table; a failure in either step ends the read. The tables build
 * on each other from the inside out: swap info in route step, route step and platform fee in
 * order. The order of entries in a table is part of the format, since it fixes both the written
 * order and the positions of the array form.
 */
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
using json_reader::RecordDescription;
using nlohmann::json;
using namespace json_reader::fields;

// Every member of the order's records may be absent, from an object or from the end of an array.
template <auto Pointer, auto Reader>
constexpr auto absent_or(std::string_view name) {
    // The optional reader turns null into an absent value, and Defaulted lets an array end before
    // this member. The execution verdict uses Optional instead, which lets an object leave the
    // member out but still wants its place filled in an array.
    return member<Pointer, optional<Reader>>(name, Presence::Defaulted);
}

// Takes a context it does not need, so that it has the same shape as the other readers handed to
// the tables.
Result<int64_t> signed_int(const json& value, Context) { return json_reader::read_i64(value); }

using S = UltraSwapInfo;
// Must stand before ROUTE_PLAN, which takes this table as a template argument. The number in the
// type is the count of entries and changes with them.
constexpr RecordDescription<S, 8> SWAP_INFO{"UltraSwapInfo",
                                            {
                                                absent_or<&S::ammKey, text>("ammKey"),
                                                absent_or<&S::label, text>("label"),
                                                absent_or<&S::inputMint, text>("inputMint"),
                                                absent_or<&S::outputMint, text>("outputMint"),
                                                absent_or<&S::inAmount, text>("inAmount"),
                                                absent_or<&S::outAmount, text>("outAmount"),
                                                absent_or<&S::feeAmount, text>("feeAmount"),
                                                absent_or<&S::feeMint, text>("feeMint"),
                                            }};

using R = UltraRoutePlan;
constexpr RecordDescription<R, 3> ROUTE_PLAN{"UltraRoutePlan",
                                             {
                                                 absent_or<&R::swapInfo, record<SWAP_INFO>>("swapInfo"),
                                                 absent_or<&R::percent, unsigned_int<uint64_t>>("percent"),
                                                 absent_or<&R::bps, unsigned_int<uint64_t>>("bps"),
                                             }};

// A list of steps; a null step is no step (it fails like any other value that is not a record).
Result<std::vector<UltraRoutePlan>> route_plan(const json& value, Context context) {
    // A null list does not get here, as the optional reader around this function has already made
    // it absent. An empty array does, and gives an empty list, which is written back as [] and not
    // as null.
    if (!value.is_array())
        return fail(json_reader::invalid_type(value, "a sequence"));
    std::vector<UltraRoutePlan> steps;
    // The first step that cannot be read fails the whole order; no shortened plan is returned.
    for (const auto& element : value)
        steps.push_back(TRY(record<ROUTE_PLAN>(element, context)));
    return steps;
}

using F = UltraPlatformFee;
constexpr RecordDescription<F, 2> PLATFORM_FEE{"UltraPlatformFee",
                                               {
                                                   absent_or<&F::amount, text>("amount"),
                                                   absent_or<&F::feeBps, unsigned_int<uint64_t>>("feeBps"),
                                               }};

using O = UltraOrderFull;
// Moving an entry changes which value an array body assigns to it, so a new member belongs at the
// end unless the format itself says otherwise. Token amounts are read as text and a JSON number
// there is refused. The integer widths are limits too: slippageBps takes at most 65535, and 65536
// fails the whole order.
constexpr RecordDescription<O, 35> ORDER{"UltraOrderFull", {
    absent_or<&O::mode, text>("mode"),
    absent_or<&O::inputMint, text>("inputMint"),
    absent_or<&O::outputMint, text>("outputMint"),
    absent_or<&O::inAmount, text>("inAmount"),
    absent_or<&O::outAmount, text>("outAmount"),
    absent_or<&O::inUsdValue, f64>("inUsdValue"),
    absent_or<&O::outUsdValue, f64>("outUsdValue"),
    absent_or<&O::priceImpact, f64>("priceImpact"),
    absent_or<&O::swapUsdValue, f64>("swapUsdValue"),
    absent_or<&O::otherAmountThreshold, text>("otherAmountThreshold"),
    absent_or<&O::swapMode, text>("swapMode"),
    absent_or<&O::slippageBps, unsigned_int<uint16_t>>("slippageBps"),
    absent_or<&O::priceImpactPct, text>("priceImpactPct"),
    absent_or<&O::routePlan, route_plan>("routePlan"),
    absent_or<&O::feeMint, text>("feeMint"),
    absent_or<&O::feeBps, unsigned_int<uint64_t>>("feeBps"),
    absent_or<&O::platformFee, record<PLATFORM_FEE>>("platformFee"),
    absent_or<&O::signatureFeeLamports, unsigned_int<uint64_t>>("signatureFeeLamports"),
    absent_or<&O::signatureFeePayer, text>("signatureFeePayer"),
    absent_or<&O::prioritizationFeeLamports, unsigned_int<uint64_t>>("prioritizationFeeLamports"),
    absent_or<&O::prioritizationFeePayer, text>("prioritizationFeePayer"),
    absent_or<&O::rentFeeLamports, unsigned_int<uint64_t>>("rentFeeLamports"),
    absent_or<&O::rentFeePayer, text>("rentFeePayer"),
    absent_or<&O::swapType, text>("swapType"),
    absent_or<&O::router, text>("router"),
    absent_or<&O::transaction, text>("transaction"),
    absent_or<&O::gasless, boolean>("gasless"),
    absent_or<&O::requestId, text>("requestId"),
    absent_or<&O::totalTime, unsigned_int<uint64_t>>("totalTime"),
    absent_or<&O::taker, text>("taker"),
    absent_or<&O::quoteId, text>("quoteId"),
    absent_or<&O::maker, text>("maker"),
    absent_or<&O::expireAt, text>("expireAt"),
    absent_or<&O::errorCode, signed_int>("errorCode"),
    absent_or<&O::errorMessage, text>("errorMessage"),
}};


// The verdict's status must be there; its array form holds all three values.
using E = UltraExecuteResponse;
// Status is a plain string with no absent state, so a missing or null status fails the read. In
// the array form ["Failed",null,"expired"] is a verdict, while ["Success"] is refused for its
// missing places.
constexpr RecordDescription<E, 3> EXECUTE_RESPONSE{"UltraExecuteResponse",
                                                   {
                                                       member<&E::status, text>("status", Presence::Required),
                                                       member<&E::signature, optional<text>>("signature", Presence::Optional),
                                                       member<&E::error, optional<text>>("error", Presence::Optional),
                                                   }};

}  // namespace

Result<UltraOrderFull> read_ultra_order_full(std::string_view body) {
    // Syntax, repeated names and nesting are judged here over the whole body, including members
    // that the table does not know and would skip.
    const json value = TRY(json_reader::parse_strict(body));
    return record<ORDER>(value, Context::Direct);
}

Result<UltraExecuteResponse> read_ultra_execute_response(std::string_view body) {
    const json value = TRY(json_reader::parse_strict(body));
    return record<EXECUTE_RESPONSE>(value, Context::Direct);
}

// The writers use the same tables as the readers, so a member added to a table is read and written
// alike; one added only to the struct would be silently left out of both.
OrderedJson to_json(const UltraOrderFull& order) { return json_reader::write_record(order, ORDER); }
OrderedJson to_json(const UltraRoutePlan& step) { return json_reader::write_record(step, ROUTE_PLAN); }
OrderedJson to_json(const UltraSwapInfo& info) { return json_reader::write_record(info, SWAP_INFO); }
OrderedJson to_json(const UltraPlatformFee& fee) { return json_reader::write_record(fee, PLATFORM_FEE); }
OrderedJson to_json(const UltraExecuteResponse& response) {
    return json_reader::write_record(response, EXECUTE_RESPONSE);
}

}  // namespace pelmor::ultra
