/*
 * Turns the JSON arguments of account creation and token transfer into typed input structs. One
 * constexpr table per struct pairs each JSON member name with its presence and the setter that
 * converts and stores it. The reader function and the exported argument descriptor both draw on
 * that table, so a changed row reaches both.
 */
#include "domains/account/inputs.h"

#include "core/json_record.h"

namespace pelmor::account {
namespace {

using json_reader::Field;
using json_reader::read_record;
using nlohmann::json;
using enum json_reader::Presence;
using namespace json_reader::fields;

// The key here is camelCase `walletId`, while the transfer table uses snake_case; callers must
// send each spelling exactly.
constexpr Field<CreateAtaFrontendInput> CREATE_ATA_FIELDS[] = {
    {"walletId", Required, set<&CreateAtaFrontendInput::wallet_id, text>},
    {"mint", Required, set<&CreateAtaFrontendInput::mint, text>},
    {"program", Optional, set<&CreateAtaFrontendInput::program, optional<text>>},
};

// Only types are settled here: an `amount_ui` of 0 or -1 is still a number, and `transfer_tokens`
// refuses it later.
constexpr Field<TokenTransferInput> TOKEN_TRANSFER_FIELDS[] = {
    {"sender_wallet_id", Required, set<&TokenTransferInput::sender_wallet_id, text>},
    {"from_token_account", Required, set<&TokenTransferInput::from_token_account, text>},
    {"mint", Required, set<&TokenTransferInput::mint, text>},
    {"symbol", Required, set<&TokenTransferInput::symbol, text>},
    {"program", Optional, set<&TokenTransferInput::program, optional<text>>},
    {"recipient_pubkey", Required, set<&TokenTransferInput::recipient_pubkey, text>},
    {"amount_ui", Required, set<&TokenTransferInput::amount_ui, f64>},
    {"decimals", Required, set<&TokenTransferInput::decimals, unsigned_int<uint8_t>>},
};

}  // namespace

Result<CreateAtaFrontendInput> read_create_ata_input(const json& value) {
    return read_record<CreateAtaFrontendInput>(value, "CreateAtaFrontendInput", CREATE_ATA_FIELDS);
}

Result<TokenTransferInput> read_token_transfer_input(const json& value) {
    return read_record<TokenTransferInput>(value, "TokenTransferInput", TOKEN_TRANSFER_FIELDS);
}

// The check runs the real reader, so it cannot drift from what the command accepts.
const json_reader::RecordArgument CREATE_ATA_INPUT_ARGUMENT{json_reader::check_reads<read_create_ata_input>,
                                                            json_reader::members_of<CREATE_ATA_FIELDS>};
const json_reader::RecordArgument TOKEN_TRANSFER_INPUT_ARGUMENT{json_reader::check_reads<read_token_transfer_input>,
                                                                json_reader::members_of<TOKEN_TRANSFER_FIELDS>};

}  // namespace pelmor::account
