#include "domains/mint/records.h"

#include <cmath>

#include "core/json_reader.h"

namespace pelmor::mint {
namespace {

using nlohmann::json;
using command::OrderedJson;
using json_reader::read_optional_text_field;
using json_reader::read_text_field;

template <typename Record>
using Member = json_reader::RecordMember<Record>;

// Reads the signer's key text straight from the JSON value into wiped storage, so that no
// ordinary string copy of it is left behind. A value of another type is described by its type
// alone, never by its content.
template <typename Record>
Status<Error> read_secret_field(Record& record, const json& value) {
    if (!value.is_string())
        return fail(json_reader::invalid_type(value, "a string"));
    record.base58_secret = crypto::SecretString(value.get_ref<const std::string&>());
    return {};
}

template <typename Record, typename Number>
Status<Error> read_unsigned_field(Number Record::*field, unsigned bits, Record& record, const json& value) {
    record.*field = static_cast<Number>(TRY(json_reader::read_unsigned(value, bits)));
    return {};
}

const std::vector<Member<CreateMintInput>>& create_mint_members() {
    using R = CreateMintInput;
    static const std::vector<Member<R>> members = {
        {"base58_secret", false, [](R& r, const json& v) { return read_secret_field(r, v); }},
        {"decimals", false, [](R& r, const json& v) { return read_unsigned_field(&R::decimals, 8, r, v); }},
        {"initial_supply", true,
         [](R& r, const json& v) -> Status<Error> {
             if (v.is_null())
                 r.initial_supply = std::nullopt;
             else
                 r.initial_supply = TRY(json_reader::read_unsigned(v, 64));
             return {};
         }},
        {"program", true, [](R& r, const json& v) { return read_optional_text_field(&R::program, r, v); }},
        {"recipient_owner", true,
         [](R& r, const json& v) { return read_optional_text_field(&R::recipient_owner, r, v); }},
        {"freeze_authority", true,
         [](R& r, const json& v) { return read_optional_text_field(&R::freeze_authority, r, v); }},
    };
    return members;
}

const std::vector<Member<MintToExistingInput>>& mint_to_existing_members() {
    using R = MintToExistingInput;
    static const std::vector<Member<R>> members = {
        {"base58_secret", false, [](R& r, const json& v) { return read_secret_field(r, v); }},
        {"mint", false, [](R& r, const json& v) { return read_text_field(&R::mint, r, v); }},
        {"amount", false, [](R& r, const json& v) { return read_unsigned_field(&R::amount, 64, r, v); }},
        {"program", true, [](R& r, const json& v) { return read_optional_text_field(&R::program, r, v); }},
        {"recipient_owner", true,
         [](R& r, const json& v) { return read_optional_text_field(&R::recipient_owner, r, v); }},
    };
    return members;
}

const std::vector<Member<SetMintAuthorityInput>>& set_mint_authority_members() {
    using R = SetMintAuthorityInput;
    static const std::vector<Member<R>> members = {
        {"base58_secret", false, [](R& r, const json& v) { return read_secret_field(r, v); }},
        {"mint", false, [](R& r, const json& v) { return read_text_field(&R::mint, r, v); }},
        {"authority_type", false, [](R& r, const json& v) { return read_text_field(&R::authority_type, r, v); }},
        {"new_authority", true, [](R& r, const json& v) { return read_optional_text_field(&R::new_authority, r, v); }},
        {"program", true, [](R& r, const json& v) { return read_optional_text_field(&R::program, r, v); }},
    };
    return members;
}

const std::vector<Member<MintExportRow>>& export_row_members() {
    using R = MintExportRow;
    static const std::vector<Member<R>> members = {
        {"symbol", false, [](R& r, const json& v) { return read_text_field(&R::symbol, r, v); }},
        {"address", false, [](R& r, const json& v) { return read_text_field(&R::address, r, v); }},
        {"decimals", false, [](R& r, const json& v) { return read_unsigned_field(&R::decimals, 8, r, v); }},
    };
    return members;
}

const std::vector<Member<MintsImportJson>>& import_members() {
    using R = MintsImportJson;
    static const std::vector<Member<R>> members = {
        {"version", false, [](R& r, const json& v) { return read_unsigned_field(&R::version, 32, r, v); }},
        {"cluster", false, [](R& r, const json& v) { return read_text_field(&R::cluster, r, v); }},
        {"mints", false,
         [](R& r, const json& v) -> Status<Error> {
             if (!v.is_array())
                 return fail(json_reader::invalid_type(v, "a sequence"));
             r.mints.clear();
             r.mints.reserve(v.size());
             for (const json& row : v)
                 r.mints.push_back(TRY(json_reader::read_record<MintExportRow>(row, "MintExportRow", export_row_members())));
             return {};
         }},
    };
    return members;
}

OrderedJson optional_text(const std::optional<std::string>& text) { return text ? OrderedJson(*text) : OrderedJson(); }

OrderedJson finite_number(const std::optional<double>& number) {
    if (!number || !std::isfinite(*number))
        return nullptr;
    return *number;
}

}  // namespace

Result<CreateMintInput> read_create_mint_input(const json& value) {
    return json_reader::read_record<CreateMintInput>(value, "CreateMintInput", create_mint_members());
}

Result<MintToExistingInput> read_mint_to_existing_input(const json& value) {
    return json_reader::read_record<MintToExistingInput>(value, "MintToExistingInput", mint_to_existing_members());
}

Result<SetMintAuthorityInput> read_set_mint_authority_input(const json& value) {
    return json_reader::read_record<SetMintAuthorityInput>(value, "SetMintAuthorityInput",
                                                           set_mint_authority_members());
}

Result<MintsImportJson> read_mints_import_json(const json& value) {
    return json_reader::read_record<MintsImportJson>(value, "MintsImportJson", import_members());
}

Status<Error> check_create_mint_input(const json& value) {
    TRY(read_create_mint_input(value));
    return {};
}

Status<Error> check_mint_to_existing_input(const json& value) {
    TRY(read_mint_to_existing_input(value));
    return {};
}

Status<Error> check_set_mint_authority_input(const json& value) {
    TRY(read_set_mint_authority_input(value));
    return {};
}

Status<Error> check_mints_import_json(const json& value) {
    TRY(read_mints_import_json(value));
    return {};
}

OrderedJson to_json(const CreateMintResult& result) {
    return OrderedJson{{"sig_create", result.sig_create},
                       {"sig_mint_to", optional_text(result.sig_mint_to)},
                       {"mint", result.mint},
                       {"recipient_ata", optional_text(result.recipient_ata)},
                       {"program", result.program}};
}

OrderedJson to_json(const MintToExistingResult& result) {
    return OrderedJson{{"sig_mint_to", result.sig_mint_to}, {"recipient_ata", result.recipient_ata}};
}

OrderedJson to_json(const MintsImportResult& result) {
    return OrderedJson{{"inserted", result.inserted}, {"skipped", result.skipped}, {"errors", result.errors}};
}

OrderedJson to_json(const MintOnchainInfo& info) {
    return OrderedJson{{"mint", info.mint},
                       {"supply_raw", info.supply_raw},
                       {"decimals", info.decimals},
                       {"ui_amount", finite_number(info.ui_amount)}};
}

OrderedJson to_json(const std::vector<token::MintWithSupply>& mints) {
    OrderedJson array = OrderedJson::array();
    for (const auto& mint : mints)
        array.push_back(OrderedJson{{"id", mint.id},
                                    {"symbol", mint.symbol},
                                    {"address", mint.address},
                                    {"decimals", mint.decimals},
                                    {"supply", finite_number(mint.supply)}});
    return array;
}

std::string export_text(const MintsExportJson& file) {
    OrderedJson rows = OrderedJson::array();
    for (const auto& row : file.mints)
        rows.push_back(OrderedJson{{"symbol", row.symbol}, {"address", row.address}, {"decimals", row.decimals}});
    const OrderedJson document{{"version", file.version},
                               {"cluster", file.cluster},
                               {"exported_at", file.exported_at},
                               {"mints", std::move(rows)}};
    return document.dump(2, ' ', /*ensure_ascii=*/false, OrderedJson::error_handler_t::replace);
}

}  // namespace pelmor::mint
