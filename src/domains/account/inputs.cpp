#include "domains/account/inputs.h"

#include <functional>
#include <span>
#include <string_view>

#include "core/json_reader.h"

namespace pelmor::account {
namespace {

using nlohmann::json;

// Whether a record's member may be missing (an optional one may also be null).
enum class Presence { Required, Optional };

// One member of a record: its JSON name, whether it may be missing, and how its value is read
// into the record.
template <typename Record>
struct Member {
    std::string_view name;
    Presence presence;
    std::function<Status<Error>(Record&, const json&)> read;
};

template <typename Record>
Status<Error> read_text(std::string Record::*field, Record& record, const json& value) {
    record.*field = TRY(json_reader::read_string(value));
    return {};
}

template <typename Record>
Status<Error> read_optional_text(std::optional<std::string> Record::*field, Record& record, const json& value) {
    if (value.is_null())
        record.*field = std::nullopt;
    else
        record.*field = TRY(json_reader::read_string(value));
    return {};
}

// Reads a record from an object (members in the reader's key order, then the first missing
// required member in declared order) or from an array of exactly the record's member count.
template <typename Record>
Result<Record> read_record(const json& value, std::string_view struct_name, std::span<const Member<Record>> members) {
    Record record{};
    if (value.is_object()) {
        std::vector<bool> seen(members.size(), false);
        for (const auto& [key, member_value] : value.items()) {
            for (size_t i = 0; i < members.size(); ++i) {
                if (members[i].name != key)
                    continue;
                seen[i] = true;
                TRY(members[i].read(record, member_value));
            }
        }
        for (size_t i = 0; i < members.size(); ++i) {
            if (!seen[i] && members[i].presence == Presence::Required)
                return fail(json_reader::missing_field(members[i].name));
        }
        return record;
    }
    if (value.is_array()) {
        for (size_t i = 0; i < members.size(); ++i) {
            if (i >= value.size())
                return fail(json_reader::invalid_length(
                    i, "struct " + std::string(struct_name) + " with " + std::to_string(members.size()) + " elements"));
            TRY(members[i].read(record, value[i]));
        }
        if (value.size() > members.size())
            return fail(json_reader::invalid_length(value.size(), "fewer elements in array"));
        return record;
    }
    return fail(json_reader::invalid_type(value, "struct " + std::string(struct_name)));
}

const std::vector<Member<CreateAtaFrontendInput>>& create_ata_members() {
    using R = CreateAtaFrontendInput;
    static const std::vector<Member<R>> members = {
        {"walletId", Presence::Required, [](R& r, const json& v) { return read_text(&R::wallet_id, r, v); }},
        {"mint", Presence::Required, [](R& r, const json& v) { return read_text(&R::mint, r, v); }},
        {"program", Presence::Optional, [](R& r, const json& v) { return read_optional_text(&R::program, r, v); }},
    };
    return members;
}

const std::vector<Member<TokenTransferInput>>& token_transfer_members() {
    using R = TokenTransferInput;
    static const std::vector<Member<R>> members = {
        {"sender_wallet_id", Presence::Required, [](R& r, const json& v) { return read_text(&R::sender_wallet_id, r, v); }},
        {"from_token_account", Presence::Required, [](R& r, const json& v) { return read_text(&R::from_token_account, r, v); }},
        {"mint", Presence::Required, [](R& r, const json& v) { return read_text(&R::mint, r, v); }},
        {"symbol", Presence::Required, [](R& r, const json& v) { return read_text(&R::symbol, r, v); }},
        {"program", Presence::Optional, [](R& r, const json& v) { return read_optional_text(&R::program, r, v); }},
        {"recipient_pubkey", Presence::Required, [](R& r, const json& v) { return read_text(&R::recipient_pubkey, r, v); }},
        {"amount_ui", Presence::Required,
         [](R& r, const json& v) -> Status<Error> {
             r.amount_ui = TRY(json_reader::read_f64(v));
             return {};
         }},
        {"decimals", Presence::Required,
         [](R& r, const json& v) -> Status<Error> {
             r.decimals = static_cast<uint8_t>(TRY(json_reader::read_unsigned(v, 8)));
             return {};
         }},
    };
    return members;
}

}  // namespace

Result<CreateAtaFrontendInput> read_create_ata_input(const json& value) {
    return read_record<CreateAtaFrontendInput>(value, "CreateAtaFrontendInput", create_ata_members());
}

Result<TokenTransferInput> read_token_transfer_input(const json& value) {
    return read_record<TokenTransferInput>(value, "TokenTransferInput", token_transfer_members());
}

Status<Error> check_create_ata_input(const json& value) {
    TRY(read_create_ata_input(value));
    return {};
}

Status<Error> check_token_transfer_input(const json& value) {
    TRY(read_token_transfer_input(value));
    return {};
}

}  // namespace pelmor::account
