#include "domains/account/inputs.h"

#include "core/json_reader.h"

namespace pelmor::account {
namespace {

using nlohmann::json;

template <typename Record>
using Member = json_reader::RecordMember<Record>;

using json_reader::read_optional_text_field;
using json_reader::read_text_field;

const std::vector<Member<CreateAtaFrontendInput>>& create_ata_members() {
    using R = CreateAtaFrontendInput;
    static const std::vector<Member<R>> members = {
        {"walletId", false, [](R& r, const json& v) { return read_text_field(&R::wallet_id, r, v); }},
        {"mint", false, [](R& r, const json& v) { return read_text_field(&R::mint, r, v); }},
        {"program", true, [](R& r, const json& v) { return read_optional_text_field(&R::program, r, v); }},
    };
    return members;
}

const std::vector<Member<TokenTransferInput>>& token_transfer_members() {
    using R = TokenTransferInput;
    static const std::vector<Member<R>> members = {
        {"sender_wallet_id", false, [](R& r, const json& v) { return read_text_field(&R::sender_wallet_id, r, v); }},
        {"from_token_account", false, [](R& r, const json& v) { return read_text_field(&R::from_token_account, r, v); }},
        {"mint", false, [](R& r, const json& v) { return read_text_field(&R::mint, r, v); }},
        {"symbol", false, [](R& r, const json& v) { return read_text_field(&R::symbol, r, v); }},
        {"program", true, [](R& r, const json& v) { return read_optional_text_field(&R::program, r, v); }},
        {"recipient_pubkey", false, [](R& r, const json& v) { return read_text_field(&R::recipient_pubkey, r, v); }},
        {"amount_ui", false,
         [](R& r, const json& v) -> Status<Error> {
             r.amount_ui = TRY(json_reader::read_f64(v));
             return {};
         }},
        {"decimals", false,
         [](R& r, const json& v) -> Status<Error> {
             r.decimals = static_cast<uint8_t>(TRY(json_reader::read_unsigned(v, 8)));
             return {};
         }},
    };
    return members;
}

}  // namespace

Result<CreateAtaFrontendInput> read_create_ata_input(const json& value) {
    return json_reader::read_record<CreateAtaFrontendInput>(value, "CreateAtaFrontendInput", create_ata_members());
}

Result<TokenTransferInput> read_token_transfer_input(const json& value) {
    return json_reader::read_record<TokenTransferInput>(value, "TokenTransferInput", token_transfer_members());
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
