/*
 * Maps send kinds to their stored texts and back, and turns a log record into the JSON object the
 * page receives. Both directions of the kind mapping read one table, so they cannot disagree.
 */
#include "domains/transaction/records.h"

#include <array>

namespace pelmor::transaction {
namespace {

// A text's position is the numeric value of its SendKind: index 3, "account_freeze", is
// SendKind::AccountFreeze. Reordering the table or the enum alone would rename kinds, and a new
// kind needs its text here too, because send_kind_text indexes without a bounds check.
constexpr std::array<std::string_view, 6> SEND_KIND_TEXTS = {"mint_more",       "mint_create",    "account_create",
                                                             "account_freeze",  "mint_authority", "pool_execute"};

// Only an absent value becomes null: an empty text stays "" and a zero stays 0.
template <typename T>
nlohmann::ordered_json or_null(const std::optional<T>& value) {
    if (!value)
        return nullptr;
    return *value;
}

}  // namespace

std::string_view send_kind_text(SendKind kind) { return SEND_KIND_TEXTS[static_cast<size_t>(kind)]; }

// The match is exact, case included; a text outside the table gives nullopt, so the caller decides
// what an unknown kind means.
std::optional<SendKind> send_kind_from_text(std::string_view text) {
    for (size_t i = 0; i < SEND_KIND_TEXTS.size(); ++i)
        if (SEND_KIND_TEXTS[i] == text)
            return static_cast<SendKind>(i);
    return std::nullopt;
}

// ordered_json keeps insertion order, so the order of these assignments is the order of the
// members in the answer.
nlohmann::ordered_json to_json(const TransactionRecord& record) {
    nlohmann::ordered_json object = nlohmann::ordered_json::object();
    object["tx_id"] = record.tx_id;
    object["watched_address"] = record.watched_address;
    object["mint"] = or_null(record.mint);
    object["symbol"] = or_null(record.symbol);
    object["network"] = or_null(record.network);
    object["direction"] = or_null(record.direction);
    object["status"] = or_null(record.status);
    object["amount"] = or_null(record.amount);
    object["network_fee"] = or_null(record.network_fee);
    object["provider_fee"] = or_null(record.provider_fee);
    object["native_fee_symbol"] = or_null(record.native_fee_symbol);
    object["token_decimals"] = or_null(record.token_decimals);
    object["from_address"] = or_null(record.from_address);
    object["to_address"] = or_null(record.to_address);
    object["timestamp"] = or_null(record.timestamp);
    object["created_at"] = or_null(record.created_at);
    object["slot"] = or_null(record.slot);
    object["confirmations"] = or_null(record.confirmations);
    object["block_height"] = or_null(record.block_height);
    object["internal"] = record.internal;
    object["raw_data"] = or_null(record.raw_data);
    object["note"] = or_null(record.note);
    object["cluster"] = or_null(record.cluster);
    return object;
}

}  // namespace pelmor::transaction
