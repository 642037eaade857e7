/*
 * Checks the reading and writing of the order and the verdict by sending JSON text through both
 * and comparing the text that comes out. Comparing the dump covers values, member order and nulls
 * at once, and a refused body shows up as "<fails>", which no written record can equal. The tests
 * go from an empty order through a full one and its nested and array forms to the refused bodies,
 * then do the same for the verdict in one table.
 */
#include "domains/ultra/records.h"

#include <gtest/gtest.h>

namespace pelmor::ultra {
namespace {

// A second, independent copy of the order's 35 member names in their written order. A member added
// to or moved in the order's table has to be changed here as well, or the first test fails.
const std::vector<std::string> ORDER_MEMBERS = {
    "mode", "inputMint", "outputMint", "inAmount", "outAmount", "inUsdValue", "outUsdValue", "priceImpact",
    "swapUsdValue", "otherAmountThreshold", "swapMode", "slippageBps", "priceImpactPct", "routePlan", "feeMint",
    "feeBps", "platformFee", "signatureFeeLamports", "signatureFeePayer", "prioritizationFeeLamports",
    "prioritizationFeePayer", "rentFeeLamports", "rentFeePayer", "swapType", "router", "transaction", "gasless",
    "requestId", "totalTime", "taker", "quoteId", "maker", "expireAt", "errorCode", "errorMessage"};

// The order written back, or "<fails>".
std::string rewritten(std::string_view body) {
    auto order = read_ultra_order_full(body);
    return order ? to_json(order.value()).dump() : "<fails>";
}

// The written order with only the named members, for short expectations.
command::OrderedJson members_of(std::string_view body, std::initializer_list<std::string> names) {
    // For bodies that are expected to read, since the result is taken without testing for failure.
    // Use rewritten for those that should fail.
    command::OrderedJson all = to_json(read_ultra_order_full(body).value());
    command::OrderedJson some = command::OrderedJson::object();
    // The result follows the order of the names given, not the order of the record, so these
    // expectations say nothing about declared order.
    for (const auto& name : names)
        some[name] = all.at(name);
    return some;
}

TEST(UltraOrderFull, EmptyObjectWritesAllMembersAsNullInDeclaredOrder) {
    command::OrderedJson written = to_json(read_ultra_order_full("{}").value());
    std::vector<std::string> names;
    // Walks the members in the order they were written, so comparing the collected names below
    // proves the order as well as the full set.
    for (const auto& [name, value] : written.items()) {
        names.push_back(name);
        EXPECT_TRUE(value.is_null()) << name;
    }
    EXPECT_EQ(names, ORDER_MEMBERS);
}

TEST(UltraOrderFull, AFullOrderComesBackInDeclaredOrderWithUnknownMembersLeftOut) {
    // Members shuffled, unknown ones of every kind, a known name in other letter case.
    const std::string body = R"({
      "requestId": "r-1", "transaction": "AQID", "mode": "ultra", "InAmount": "999", "extra": {"deep": [1, {"x": 2}]},
      "inputMint": "So11111111111111111111111111111111111111112", "outputMint": "EPjF", "inAmount": "1000000",
      "outAmount": "145", "inUsdValue": 0.15, "outUsdValue": 1.5e-1, "priceImpact": 0, "swapUsdValue": -2,
      "otherAmountThreshold": "144", "swapMode": "ExactIn", "slippageBps": 65535, "priceImpactPct": "0.01",
      "routePlan": [{"swapInfo": {"ammKey": "k", "label": "L", "unknown": true}, "percent": 100, "bps": 10000},
                    {"swapInfo": null, "percent": 0}],
      "feeMint": "EPjF", "feeBps": 18446744073709551615, "platformFee": {"amount": "1", "feeBps": 5},
      "signatureFeeLamports": 5000, "signatureFeePayer": null, "prioritizationFeeLamports": 0,
      "prioritizationFeePayer": "p", "rentFeeLamports": 1, "rentFeePayer": "p", "swapType": "aggregator",
      "router": "iris", "gasless": false, "totalTime": 12, "taker": "t", "quoteId": "q", "maker": "m",
      "expireAt": "1700000000", "errorCode": -1, "errorMessage": "ok", "list": []
    })";
    // The dump shows what reading changed. "InAmount" is an unknown name, so 999 does not touch
    // inAmount. The USD values and price impact are doubles: 1.5e-1 returns as 0.15, 0 as 0.0 and
    // -2 as -2.0. slippageBps and feeBps carry the largest values of 16 and 64 bits, which must
    // survive unrounded.
    EXPECT_EQ(rewritten(body),
              R"({"mode":"ultra","inputMint":"So11111111111111111111111111111111111111112","outputMint":"EPjF",)"
              R"("inAmount":"1000000","outAmount":"145","inUsdValue":0.15,"outUsdValue":0.15,"priceImpact":0.0,)"
              R"("swapUsdValue":-2.0,"otherAmountThreshold":"144","swapMode":"ExactIn","slippageBps":65535,)"
              R"("priceImpactPct":"0.01","routePlan":[{"swapInfo":{"ammKey":"k","label":"L","inputMint":null,)"
              R"("outputMint":null,"inAmount":null,"outAmount":null,"feeAmount":null,"feeMint":null},"percent":100,)"
              R"("bps":10000},{"swapInfo":null,"percent":0,"bps":null}],"feeMint":"EPjF",)"
              R"("feeBps":18446744073709551615,"platformFee":{"amount":"1","feeBps":5},"signatureFeeLamports":5000,)"
              R"("signatureFeePayer":null,"prioritizationFeeLamports":0,"prioritizationFeePayer":"p",)"
              R"("rentFeeLamports":1,"rentFeePayer":"p","swapType":"aggregator","router":"iris",)"
              R"("transaction":"AQID","gasless":false,"requestId":"r-1","totalTime":12,"taker":"t","quoteId":"q",)"
              R"("maker":"m","expireAt":"1700000000","errorCode":-1,"errorMessage":"ok"})");
}

TEST(UltraOrderFull, NestedRecordsAndListsKeepTheirShape) {
    // An empty list stays a list and an empty fee object stays a record with null members; neither
    // collapses into null, unlike the explicit nulls below.
    EXPECT_EQ(members_of(R"({"routePlan":[],"platformFee":{}})", {"routePlan", "platformFee"}).dump(),
              R"({"routePlan":[],"platformFee":{"amount":null,"feeBps":null}})");
    EXPECT_EQ(members_of(R"({"routePlan":null,"platformFee":null})", {"routePlan", "platformFee"}).dump(),
              R"({"routePlan":null,"platformFee":null})");
    // Records may come as arrays of their values, nested ones too.
    EXPECT_EQ(members_of(R"(["ultra","In",null,"5"])", {"mode", "inputMint", "outputMint", "inAmount", "outAmount"})
                  .dump(),
              R"({"mode":"ultra","inputMint":"In","outputMint":null,"inAmount":"5","outAmount":null})");
    // The brackets of routePlan are, from the outside, the list, one step and that step's
    // swapInfo. So "a" lands in ammKey and 50 in percent, while bps lies beyond the step's end and
    // is null.
    EXPECT_EQ(members_of(R"({"platformFee":["7",3],"routePlan":[[["a"],50]]})", {"platformFee", "routePlan"}).dump(),
              R"({"platformFee":{"amount":"7","feeBps":3},"routePlan":[{"swapInfo":{"ammKey":"a","label":null,)"
              R"("inputMint":null,"outputMint":null,"inAmount":null,"outAmount":null,"feeAmount":null,)"
              R"("feeMint":null},"percent":50,"bps":null}]})");
}

TEST(UltraOrderFull, RefusesAnyMemberOfAnotherTypeAndEveryMalformedBody) {
    std::string thirty_six_nulls = "[null";
    // Starts at 1 because the string already holds the first null. The 36 values are one more than
    // the record has members, and since null is fine for each member, only the count can cause the
    // refusal.
    for (int i = 1; i < 36; ++i)
        thirty_six_nulls += ",null";
    thirty_six_nulls += "]";
    // The numeric cases sit just past a limit or differ only in spelling: 18446744073709551616 is
    // one above the largest unsigned 64-bit value, -9223372036854775809 one below the smallest
    // signed one, and 50.0 and 1e3 are whole numbers not written as integers. The repeated members
    // carry equal values, so it is the repetition that is refused, not a conflict.
    const std::pair<std::string, std::string> cases[] = {
        {"amount as a number", R"({"inAmount":1000})"},
        {"slippage beyond 16 bits", R"({"slippageBps":70000})"},
        {"slippage with a fraction", R"({"slippageBps":50.0})"},
        {"slippage as a string", R"({"slippageBps":"50"})"},
        {"negative fee", R"({"feeBps":-1})"},
        {"fee beyond 64 bits", R"({"feeBps":18446744073709551616})"},
        {"error code beyond 64 bits", R"({"errorCode":-9223372036854775809})"},
        {"gasless as a string", R"({"gasless":"true"})"},
        {"usd value as a string", R"({"inUsdValue":"1.5"})"},
        {"integer with an exponent", R"({"totalTime":1e3})"},
        {"a null route step", R"({"routePlan":[null]})"},
        {"route plan as an object", R"({"routePlan":{}})"},
        {"route step percent as text", R"({"routePlan":[{"percent":"100"}]})"},
        {"swap info member of another type", R"({"routePlan":[{"swapInfo":{"label":1}}]})"},
        {"platform fee as a string", R"({"platformFee":"1"})"},
        {"one value too many", thirty_six_nulls},
        {"nested record with a value too many", R"({"platformFee":["1",2,3]})"},
        {"a number as the record", "42"},
        {"a string as the record", R"("{}")"},
        {"the same member twice", R"({"mode":"a","mode":"a"})"},
        {"an unknown member twice", R"({"x":1,"x":1})"},
        {"trailing text", "{} x"},
        {"two values", "{}{}"},
        {"empty body", ""},
        {"html", "<html>busy</html>"},
    };
    for (const auto& [name, body] : cases) {
        SCOPED_TRACE(name);
        EXPECT_EQ(rewritten(body), "<fails>");
    }
    // The object counts as one level, so 127 arrays inside it make 128 and are refused, although
    // they belong to an unknown member that would otherwise be skipped.
    std::string deep = R"({"unknown":)" + std::string(127, '[') + std::string(127, ']') + "}";
    EXPECT_EQ(rewritten(deep), "<fails>");
    // One array fewer makes 127 levels, the deepest body that still reads. Testing both sides pins
    // the limit exactly.
    deep = R"({"unknown":)" + std::string(126, '[') + std::string(126, ']') + "}";
    EXPECT_NE(rewritten(deep), "<fails>");
}

TEST(UltraExecuteResponse, ReadsTheVerdictStrictly) {
    // The readable cases cover members out of order, an unknown member, null and the array form.
    // In the others a status that is missing, null or a number fails, and so does an array with
    // one or four values, where an order's array may stop early.
    const std::pair<std::string, std::string> cases[] = {
        {R"({"status":"Success","signature":"5x"})", R"({"status":"Success","signature":"5x","error":null})"},
        {R"({"error":"slippage","status":"Failed","code":-1,"signature":null})",
         R"({"status":"Failed","signature":null,"error":"slippage"})"},
        {R"(["Failed",null,"expired"])", R"({"status":"Failed","signature":null,"error":"expired"})"},
        {R"({"signature":"5x"})", "<fails>"},
        {R"({"status":null})", "<fails>"},
        {R"({"status":1})", "<fails>"},
        {R"({"status":"Success","signature":5})", "<fails>"},
        {R"({"status":"Success","status":"Failed"})", "<fails>"},
        {R"(["Success"])", "<fails>"},
        {R"(["Success",null,null,null])", "<fails>"},
        {R"({"status":"Success"} [])", "<fails>"},
    };
    for (const auto& [body, written] : cases) {
        // Names the body in a failure message, as these cases have no title of their own.
        SCOPED_TRACE(body);
        auto response = read_ultra_execute_response(body);
        EXPECT_EQ(response ? to_json(response.value()).dump() : "<fails>", written);
    }
}

}  // namespace
}  // namespace pelmor::ultra
