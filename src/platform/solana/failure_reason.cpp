/*
 * Turns a failed transaction's error into a sentence by finding which instruction failed and which
 * program ran it. known_failure_reason checks the JSON's shape step by step, uses the index in it
 * to pick the instruction from the message, and hands the error number to the table of the token
 * programs or of the system program. For an owner mismatch the token table also reads the
 * instruction's own data. Whatever is malformed, out of range or not listed ends as nullopt rather
 * than a guess.
 */
#include "platform/solana/failure_reason.h"

#include <cstdint>

#include "platform/solana/instruction.h"

namespace pelmor::solana {
namespace {

using nlohmann::json;

// The first byte of a token program's instruction data names the instruction.
enum TokenInstruction : uint8_t {
    // Where instruction.cpp builds the same instruction, the value here must equal the tag it
    // writes first, such as 7 in mint_to.
    TOKEN_TRANSFER = 3,
    TOKEN_APPROVE = 4,
    TOKEN_REVOKE = 5,
    TOKEN_SET_AUTHORITY = 6,
    TOKEN_MINT_TO = 7,
    TOKEN_BURN = 8,
    TOKEN_CLOSE_ACCOUNT = 9,
    TOKEN_FREEZE_ACCOUNT = 10,
    TOKEN_THAW_ACCOUNT = 11,
    TOKEN_TRANSFER_CHECKED = 12,
    TOKEN_APPROVE_CHECKED = 13,
    TOKEN_MINT_TO_CHECKED = 14,
    TOKEN_BURN_CHECKED = 15,
};

// The token programs' error numbers (the same in both programs).
enum TokenError : uint64_t {
    TOKEN_INSUFFICIENT_FUNDS = 0x1,
    TOKEN_MINT_MISMATCH = 0x3,
    TOKEN_OWNER_MISMATCH = 0x4,
    TOKEN_FIXED_SUPPLY = 0x5,
    TOKEN_INVALID_STATE = 0xd,
    TOKEN_MINT_CANNOT_FREEZE = 0x10,
    TOKEN_ACCOUNT_FROZEN = 0x11,
    TOKEN_MINT_DECIMALS_MISMATCH = 0x12,
};

// The system program's error numbers.
enum SystemError : uint64_t {
    SYSTEM_ACCOUNT_ALREADY_IN_USE = 0x0,
    SYSTEM_RESULT_WITH_NEGATIVE_LAMPORTS = 0x1,
};

constexpr const char* NOT_FREEZE_AUTHORITY = "the signer is not the mint's freeze authority";
constexpr const char* NOT_MINT_AUTHORITY = "the signer is not the mint's mint authority";
constexpr const char* NOT_ACCOUNT_OWNER = "the signer is not the owner of the token account";

// "Owner does not match": which owner or authority depends on what the instruction does.
std::optional<std::string> owner_mismatch(const CompiledInstruction& instruction) {
    // Reading data[0] relies on token_failure, the one caller, having turned away empty data.
    switch (instruction.data[0]) {
    case TOKEN_FREEZE_ACCOUNT:
    case TOKEN_THAW_ACCOUNT:
        return NOT_FREEZE_AUTHORITY;
    case TOKEN_MINT_TO:
    case TOKEN_MINT_TO_CHECKED:
        return NOT_MINT_AUTHORITY;
    case TOKEN_SET_AUTHORITY: {
        // The authority type follows the tag: 0 minting, 1 freezing, 2 the account's owner, 3 closing.
        const int type = instruction.data.size() > 1 ? instruction.data[1] : -1;
        if (type == 0)
            return NOT_MINT_AUTHORITY;
        if (type == 1)
            return NOT_FREEZE_AUTHORITY;
        if (type == 2)
            return NOT_ACCOUNT_OWNER;
        // Reached by type 3, by any higher type, and by -1, which stands for data that ends after
        // the tag.
        return "the signer is not the authority being changed";
    }
    case TOKEN_TRANSFER:
    case TOKEN_TRANSFER_CHECKED:
    case TOKEN_APPROVE:
    case TOKEN_APPROVE_CHECKED:
    case TOKEN_REVOKE:
    case TOKEN_BURN:
    case TOKEN_BURN_CHECKED:
    case TOKEN_CLOSE_ACCOUNT:
        return NOT_ACCOUNT_OWNER;
    default:
        return std::nullopt;
    }
}

std::optional<std::string> token_failure(const CompiledInstruction& instruction, uint64_t code) {
    if (instruction.data.empty())
        return std::nullopt;
    const uint8_t tag = instruction.data[0];
    switch (code) {
    case TOKEN_OWNER_MISMATCH:
        return owner_mismatch(instruction);
    case TOKEN_INSUFFICIENT_FUNDS:
        return "insufficient funds: the token account holds less than the amount";
    case TOKEN_MINT_MISMATCH:
        return "the token account belongs to another mint";
    case TOKEN_FIXED_SUPPLY:
        return "the mint has no mint authority: its supply is fixed";
    case TOKEN_MINT_CANNOT_FREEZE:
        return "the mint has no freeze authority";
    case TOKEN_ACCOUNT_FROZEN:
        return "the token account is frozen";
    case TOKEN_MINT_DECIMALS_MISMATCH:
        return "the decimals given are not the mint's";
    case TOKEN_INVALID_STATE:
        // Freezing a frozen account and thawing one that is not frozen are refused so.
        if (tag == TOKEN_FREEZE_ACCOUNT)
            return "the token account is already frozen";
        if (tag == TOKEN_THAW_ACCOUNT)
            return "the token account is not frozen";
        return std::nullopt;
    default:
        return std::nullopt;
    }
}

// A JSON number that is a whole number of at least 0, as the node writes indexes and codes.
std::optional<uint64_t> whole_number(const json& value) {
    // The JSON library keeps signed and unsigned integers apart: parsed text gives unsigned for 0
    // and up, while a value built from a C++ int is signed and needs the second test.
    if (value.is_number_unsigned())
        return value.get<uint64_t>();
    // The sign is tested before the cast, since -4 cast to uint64_t would become
    // 18446744073709551612.
    if (value.is_number_integer() && value.get<int64_t>() >= 0)
        return static_cast<uint64_t>(value.get<int64_t>());
    return std::nullopt;
}

std::optional<std::string> system_failure(uint64_t code) {
    switch (code) {
    // Number 1 is also a token program error, about a token balance, which is why the two kinds of
    // program have separate tables.
    case SYSTEM_RESULT_WITH_NEGATIVE_LAMPORTS:
        return "insufficient funds: the paying account holds less SOL than the amount";
    case SYSTEM_ACCOUNT_ALREADY_IN_USE:
        return "an account already exists at the new account's address";
    default:
        return std::nullopt;
    }
}

}  // namespace

// For {"InstructionError": [1, {"Custom": 4}]} the index is 1 and the code 4; if
// message.instructions[1] is a token mint_to, tag 7, the answer is that the signer is not the mint
// authority. `message` must be the very one that failed, or the index names another instruction.
std::optional<std::string> known_failure_reason(const json& error, const Message& message) {
    // The fee payer has never held lamports: the node finds no account to take the fee from.
    if (error.is_string() && error.get_ref<const std::string&>() == "AccountNotFound")
        return "insufficient funds: the fee payer holds no SOL";
    if (!error.is_object())
        return std::nullopt;
    const auto found = error.find("InstructionError");
    if (found == error.end() || !found->is_array() || found->size() != 2)
        return std::nullopt;
    const std::optional<uint64_t> index = whole_number((*found)[0]);
    const json& failure = (*found)[1];
    // The index is bounded here because it is used unchecked below, and Custom must be present
    // because operator[] on a const object may not be asked for a missing key. Built-in errors,
    // such as the plain string InvalidAccountData, stop here.
    if (!index || *index >= message.instructions.size() || !failure.is_object() || !failure.contains("Custom"))
        return std::nullopt;
    const std::optional<uint64_t> code = whole_number(failure["Custom"]);
    if (!code)
        return std::nullopt;
    const CompiledInstruction& instruction = message.instructions[*index];
    // An instruction names its program only by an index into the account keys, so that index needs
    // its own bounds check.
    if (instruction.program_id_index >= message.account_keys.size())
        return std::nullopt;
    const Pubkey& program = message.account_keys[instruction.program_id_index];
    if (program == spl_token_program_id() || program == token_2022_program_id())
        return token_failure(instruction, *code);
    if (program == system_program_id())
        return system_failure(*code);
    return std::nullopt;
}

}  // namespace pelmor::solana
