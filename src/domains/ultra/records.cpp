#include "domains/ultra/records.h"

#include "core/json_reader.h"
#include "core/json_record.h"

namespace pelmor::ultra {
namespace {

using json_record::Field;
using json_record::Schema;
using enum json_record::FieldType;

constexpr Field SWAP_INFO_FIELDS[] = {
    {"ammKey", Text},     {"label", Text},     {"inputMint", Text}, {"outputMint", Text},
    {"inAmount", Text},   {"outAmount", Text}, {"feeAmount", Text}, {"feeMint", Text},
};
constexpr Schema ULTRA_SWAP_INFO{SWAP_INFO_FIELDS};

constexpr Field ROUTE_PLAN_FIELDS[] = {
    {"swapInfo", Record, &ULTRA_SWAP_INFO},
    {"percent", U64},
    {"bps", U64},
};
constexpr Schema ULTRA_ROUTE_PLAN{ROUTE_PLAN_FIELDS};

constexpr Field PLATFORM_FEE_FIELDS[] = {{"amount", Text}, {"feeBps", U64}};
constexpr Schema ULTRA_PLATFORM_FEE{PLATFORM_FEE_FIELDS};

constexpr Field ORDER_FIELDS[] = {
    {"mode", Text},
    {"inputMint", Text},
    {"outputMint", Text},
    {"inAmount", Text},
    {"outAmount", Text},
    {"inUsdValue", F64},
    {"outUsdValue", F64},
    {"priceImpact", F64},
    {"swapUsdValue", F64},
    {"otherAmountThreshold", Text},
    {"swapMode", Text},
    {"slippageBps", U16},
    {"priceImpactPct", Text},
    {"routePlan", RecordList, &ULTRA_ROUTE_PLAN},
    {"feeMint", Text},
    {"feeBps", U64},
    {"platformFee", Record, &ULTRA_PLATFORM_FEE},
    {"signatureFeeLamports", U64},
    {"signatureFeePayer", Text},
    {"prioritizationFeeLamports", U64},
    {"prioritizationFeePayer", Text},
    {"rentFeeLamports", U64},
    {"rentFeePayer", Text},
    {"swapType", Text},
    {"router", Text},
    {"transaction", Text},
    {"gasless", Bool},
    {"requestId", Text},
    {"totalTime", U64},
    {"taker", Text},
    {"quoteId", Text},
    {"maker", Text},
    {"expireAt", Text},
    {"errorCode", I64},
    {"errorMessage", Text},
};
constexpr Schema ULTRA_ORDER_FULL{ORDER_FIELDS};

// The verdict's array form must hold all three values.
constexpr Field EXECUTE_RESPONSE_FIELDS[] = {
    {"status", Text, nullptr, /*required=*/true},
    {"signature", Text},
    {"error", Text},
};
constexpr Schema ULTRA_EXECUTE_RESPONSE{EXECUTE_RESPONSE_FIELDS, json_record::ArrayForm::AllFields};

std::optional<std::string> optional_text(const command::OrderedJson& value) {
    if (value.is_null())
        return std::nullopt;
    return value.get<std::string>();
}

command::OrderedJson optional_json(const std::optional<std::string>& text) {
    return text ? command::OrderedJson(*text) : command::OrderedJson(nullptr);
}

}  // namespace

Result<UltraOrderFull> read_ultra_order_full(std::string_view body) {
    const nlohmann::json value = TRY(json_reader::parse_strict(body));
    return UltraOrderFull{TRY(json_record::read(value, ULTRA_ORDER_FULL))};
}

Result<UltraExecuteResponse> read_ultra_execute_response(std::string_view body) {
    const nlohmann::json value = TRY(json_reader::parse_strict(body));
    const command::OrderedJson record = TRY(json_record::read(value, ULTRA_EXECUTE_RESPONSE));
    return UltraExecuteResponse{record.at("status").get<std::string>(), optional_text(record.at("signature")),
                                optional_text(record.at("error"))};
}

command::OrderedJson to_json(const UltraOrderFull& order) { return order.members; }

command::OrderedJson to_json(const UltraExecuteResponse& response) {
    command::OrderedJson out = command::OrderedJson::object();
    out["status"] = response.status;
    out["signature"] = optional_json(response.signature);
    out["error"] = optional_json(response.error);
    return out;
}

}  // namespace pelmor::ultra
