#pragma once
// The structured `input` arguments of the token-account commands and their readers.
//
// Each record reads from a JSON object by member name (unknown members ignored; a missing
// required member, or a member of another JSON type, refused) or from a JSON array holding the
// members in declared order, exactly as many as the record has. The failure texts are the JSON
// reader's ("missing field `mint`", "invalid length 2, expected struct CreateAtaFrontendInput
// with 3 elements", ...); the command table turns them into the shell's argument error.
// Pure functions; safe from any thread.

#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "core/json_record.h"
#include "core/result.h"

namespace pelmor::account {

// The input of `create_account`: the wallet that owns, signs and pays, the mint, and the token
// program to fall back on ("2022" or anything else) when the mint's owner cannot be read.
struct CreateAtaFrontendInput {
    std::string wallet_id;  // member `walletId`
    std::string mint;
    std::optional<std::string> program;
};

// The input of `account_transfer_tokens`.
struct TokenTransferInput {
    std::string sender_wallet_id;
    std::string from_token_account;
    std::string mint;
    std::string symbol;
    std::optional<std::string> program;
    std::string recipient_pubkey;
    double amount_ui = 0;
    uint8_t decimals = 0;
};

[[nodiscard]] Result<CreateAtaFrontendInput> read_create_ata_input(const nlohmann::json& value);
[[nodiscard]] Result<TokenTransferInput> read_token_transfer_input(const nlohmann::json& value);

// The two records as command arguments: their readers and their members (the command table's).
extern const json_reader::RecordArgument CREATE_ATA_INPUT_ARGUMENT;
extern const json_reader::RecordArgument TOKEN_TRANSFER_INPUT_ARGUMENT;

}  // namespace pelmor::account
