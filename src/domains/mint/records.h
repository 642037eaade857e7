#pragma once
// The records of the mint domain: the `input` and `payload` arguments of the mint commands with
// their readers, and the answers with their JSON form.
//
// Readers take an already parsed JSON value: an object gives the members by exact key (unknown
// keys skipped), an array gives them in declared order, exactly as many as the record has. Their
// failure texts are the JSON reader's ("missing field `mint`", "invalid length 2, expected struct
// MintToExistingInput with 5 elements", ...); the command table turns them into the shell's
// argument error. `base58_secret` is read straight into wiped storage and never appears in an
// error text. Plain values and pure functions; safe from any thread.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "command/invoke.h"
#include "core/json_record.h"
#include "core/result.h"
#include "domains/token/db.h"
#include "platform/crypto/secret_string.h"

namespace pelmor::mint {

// The input of `mint_create_onchain` (six members).
struct CreateMintInput {
    crypto::SecretString base58_secret;
    uint8_t decimals = 0;
    std::optional<uint64_t> initial_supply;  // raw units; none or 0 mints nothing
    std::optional<std::string> program;
    std::optional<std::string> recipient_owner;
    std::optional<std::string> freeze_authority;
};

// The answer of `mint_create_onchain`; base58 texts.
struct CreateMintResult {
    std::string sig_create;
    std::optional<std::string> sig_mint_to;
    std::string mint;
    std::optional<std::string> recipient_ata;
    std::string program;  // the token program's address
};

// The input of `mint_mint_to_existing` (five members).
struct MintToExistingInput {
    crypto::SecretString base58_secret;
    std::string mint;
    uint64_t amount = 0;
    std::optional<std::string> program;
    std::optional<std::string> recipient_owner;
    // The mint's decimals as the caller counted `amount` in them (the command's own `decimals`
    // argument, beside the input): the program then checks them, and a list's wrong decimals
    // never mint a power of ten too much.
    std::optional<uint8_t> decimals;
};

struct MintToExistingResult {
    std::string sig_mint_to;
    std::string recipient_ata;
};

// The input of `mint_set_mint_authority` (five members).
struct SetMintAuthorityInput {
    crypto::SecretString base58_secret;
    std::string mint;
    std::string authority_type;
    std::optional<std::string> new_authority;
    std::optional<std::string> program;
};

// One entry of a mint list file; the mint list itself is the token domain's.
using token::MintExportRow;

inline constexpr uint32_t MINTS_FILE_VERSION = 1;

// A mint list file as the export writes it.
struct MintsExportJson {
    uint32_t version = MINTS_FILE_VERSION;
    std::string cluster;
    int64_t exported_at = 0;
    std::vector<MintExportRow> mints;
};

// A mint list file as the import reads it (other members, `exported_at` among them, skipped).
struct MintsImportJson {
    uint32_t version = 0;
    std::string cluster;
    std::vector<MintExportRow> mints;
};

// What an import did: every row counted once, one error text per skipped row in payload order.
struct MintsImportResult {
    uint32_t inserted = 0;
    uint32_t skipped = 0;
    std::vector<std::string> errors;
};

// The answer of `mint_get_onchain_info`.
struct MintOnchainInfo {
    std::string mint;
    std::string supply_raw;  // the node's decimal text, unchanged
    uint8_t decimals = 0;
    std::optional<double> ui_amount;
};

[[nodiscard]] Result<CreateMintInput> read_create_mint_input(const nlohmann::json& value);
[[nodiscard]] Result<MintToExistingInput> read_mint_to_existing_input(const nlohmann::json& value);
[[nodiscard]] Result<SetMintAuthorityInput> read_set_mint_authority_input(const nlohmann::json& value);
[[nodiscard]] Result<MintsImportJson> read_mints_import_json(const nlohmann::json& value);

// The four records as command arguments: their readers and their members (the command table's).
extern const json_reader::RecordArgument CREATE_MINT_INPUT_ARGUMENT;
extern const json_reader::RecordArgument MINT_TO_EXISTING_INPUT_ARGUMENT;
extern const json_reader::RecordArgument SET_MINT_AUTHORITY_INPUT_ARGUMENT;
extern const json_reader::RecordArgument MINTS_IMPORT_ARGUMENT;

// Answers: compact JSON, members in declared order, none as null, a number that is not finite as
// null.
[[nodiscard]] command::OrderedJson to_json(const CreateMintResult& result);
[[nodiscard]] command::OrderedJson to_json(const MintToExistingResult& result);
[[nodiscard]] command::OrderedJson to_json(const MintsImportResult& result);
[[nodiscard]] command::OrderedJson to_json(const MintOnchainInfo& info);
[[nodiscard]] command::OrderedJson to_json(const std::vector<token::MintWithSupply>& mints);

// The text of a mint list file: two spaces of indentation per level, no line end after the
// closing brace, text that is not valid UTF-8 written with replacement characters.
[[nodiscard]] std::string export_text(const MintsExportJson& file);

}  // namespace pelmor::mint
