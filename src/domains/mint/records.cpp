#include "domains/mint/records.h"

#include <cmath>

#include "core/json_record.h"

namespace pelmor::mint {
namespace {

using command::OrderedJson;
using json_reader::Context;
using json_reader::Field;
using nlohmann::json;
using enum json_reader::Presence;
using namespace json_reader::fields;

// Reads the signer's key text straight from the JSON value into wiped storage, so that no
// ordinary string copy of it is left behind. A value of another type is described by its type
// alone, never by its content.
template <typename Record>
Status<Error> read_secret(Record& record, const json& value, Context) {
    if (!value.is_string())
        return fail(json_reader::invalid_type(value, "a string"));
    record.base58_secret = crypto::SecretString(value.get_ref<const std::string&>());
    return {};
}

constexpr Field<CreateMintInput> CREATE_MINT_FIELDS[] = {
    {"base58_secret", Required, read_secret<CreateMintInput>},
    {"decimals", Required, set<&CreateMintInput::decimals, unsigned_int<uint8_t>>},
    {"initial_supply", Optional, set<&CreateMintInput::initial_supply, optional<unsigned_int<uint64_t>>>},
    {"program", Optional, set<&CreateMintInput::program, optional<text>>},
    {"recipient_owner", Optional, set<&CreateMintInput::recipient_owner, optional<text>>},
    {"freeze_authority", Optional, set<&CreateMintInput::freeze_authority, optional<text>>},
};

constexpr Field<MintToExistingInput> MINT_TO_EXISTING_FIELDS[] = {
    {"base58_secret", Required, read_secret<MintToExistingInput>},
    {"mint", Required, set<&MintToExistingInput::mint, text>},
    {"amount", Required, set<&MintToExistingInput::amount, unsigned_int<uint64_t>>},
    {"program", Optional, set<&MintToExistingInput::program, optional<text>>},
    {"recipient_owner", Optional, set<&MintToExistingInput::recipient_owner, optional<text>>},
};

constexpr Field<SetMintAuthorityInput> SET_MINT_AUTHORITY_FIELDS[] = {
    {"base58_secret", Required, read_secret<SetMintAuthorityInput>},
    {"mint", Required, set<&SetMintAuthorityInput::mint, text>},
    {"authority_type", Required, set<&SetMintAuthorityInput::authority_type, text>},
    {"new_authority", Optional, set<&SetMintAuthorityInput::new_authority, optional<text>>},
    {"program", Optional, set<&SetMintAuthorityInput::program, optional<text>>},
};

constexpr Field<MintExportRow> EXPORT_ROW_FIELDS[] = {
    {"symbol", Required, set<&MintExportRow::symbol, text>},
    {"address", Required, set<&MintExportRow::address, text>},
    {"decimals", Required, set<&MintExportRow::decimals, unsigned_int<uint8_t>>},
};

Result<MintExportRow> export_row(const json& value, Context context) {
    return json_reader::read_record<MintExportRow>(value, "MintExportRow", EXPORT_ROW_FIELDS, context);
}

constexpr Field<MintsImportJson> IMPORT_FIELDS[] = {
    {"version", Required, set<&MintsImportJson::version, unsigned_int<uint32_t>>},
    {"cluster", Required, set<&MintsImportJson::cluster, text>},
    {"mints", Required, set<&MintsImportJson::mints, sequence<export_row>>},
};

OrderedJson optional_text(const std::optional<std::string>& text) { return text ? OrderedJson(*text) : OrderedJson(); }

OrderedJson finite_number(const std::optional<double>& number) {
    if (!number || !std::isfinite(*number))
        return nullptr;
    return *number;
}

}  // namespace

Result<CreateMintInput> read_create_mint_input(const json& value) {
    return json_reader::read_record<CreateMintInput>(value, "CreateMintInput", CREATE_MINT_FIELDS);
}

Result<MintToExistingInput> read_mint_to_existing_input(const json& value) {
    return json_reader::read_record<MintToExistingInput>(value, "MintToExistingInput", MINT_TO_EXISTING_FIELDS);
}

Result<SetMintAuthorityInput> read_set_mint_authority_input(const json& value) {
    return json_reader::read_record<SetMintAuthorityInput>(value, "SetMintAuthorityInput", SET_MINT_AUTHORITY_FIELDS);
}

Result<MintsImportJson> read_mints_import_json(const json& value) {
    return json_reader::read_record<MintsImportJson>(value, "MintsImportJson", IMPORT_FIELDS);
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
