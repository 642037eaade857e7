/*
 * Checks known_failure_reason, and the text built on it, against a table of instructions, errors
 * and expected sentences. Each row is compiled into a message with no signature and no node, and
 * its hand-written error is read against that message. The rows with a sentence come first; those
 * that must yield nothing follow, so that a number is not explained when its program, index or
 * shape does not fit.
 */
#include "platform/solana/failure_reason.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/solana/instruction.h"
#include "platform/solana/keypair.h"
#include "platform/solana/rpc_client.h"

namespace pelmor::solana {
namespace {

using nlohmann::json;

// The chain's error numbers are the token programs' TokenError and the system program's
// SystemError, in the order of their definitions.
TEST(KnownFailureReason, NamesWhatTheFailingInstructionNeeded) {
    // Nothing here is sent, so random keys will do, and an account passed as an associated token
    // account need not be the derived address. `payer` pays the fee and is also the signing
    // authority or owner in the token rows.
    const Pubkey payer = Keypair::generate().pubkey();
    const Pubkey mint = Keypair::generate().pubkey();
    const Pubkey account = Keypair::generate().pubkey();
    const Pubkey other = Keypair::generate().pubkey();
    const Pubkey& classic = spl_token_program_id();
    const Pubkey& token_2022 = token_2022_program_id();
    // custom(1, 4) gives {"InstructionError": [1, {"Custom": 4}]}. Both parameters are int, so the
    // numbers are stored as signed JSON integers, go through the signed branch of whole_number and
    // can be negative.
    const auto custom = [](int index, int code) { return json{{"InstructionError", {index, {{"Custom", code}}}}}; };

    // `want` without a value means that the failure has no known sentence.
    struct Row {
        const char* name;
        std::vector<Instruction> instructions;
        json error;
        std::optional<std::string> want;
    };
    // The number 4 leads to three different sentences here, by the tag and, for set_authority, by
    // the authority type after it; from the associated token program it leads to none. In the row
    // for minting by another key, index 1 picks mint_to, whose tag 7 selects the mint authority;
    // index 0 would pick the account's creation and give nothing.
    const Row rows[] = {
        {"freeze by another key", {token::freeze_account(classic, account, mint, payer)}, custom(0, 4),
         "the signer is not the mint's freeze authority"},
        {"thaw by another key, Token-2022", {token::thaw_account(token_2022, account, mint, payer)}, custom(0, 4),
         "the signer is not the mint's freeze authority"},
        // The failing instruction is the second one: the first is the recipient's account.
        {"minting by another key",
         {associated_token::create_idempotent(payer, account, other, mint, classic),
          token::mint_to(classic, mint, account, payer, 5)},
         custom(1, 4), "the signer is not the mint's mint authority"},
        {"changing the mint authority by another key",
         {token::set_authority(classic, mint, token::AuthorityType::MintTokens, other, payer)}, custom(0, 4),
         "the signer is not the mint's mint authority"},
        {"changing the freeze authority by another key",
         {token::set_authority(classic, mint, token::AuthorityType::FreezeAccount, other, payer)}, custom(0, 4),
         "the signer is not the mint's freeze authority"},
        {"a transfer from another key's account",
         {token::transfer_checked(classic, account, mint, other, payer, 1, 0)}, custom(0, 4),
         "the signer is not the owner of the token account"},
        {"a transfer from a frozen account", {token::transfer_checked(classic, account, mint, other, payer, 1, 0)},
         custom(0, 0x11), "the token account is frozen"},
        {"minting to a frozen account", {token::mint_to(classic, mint, account, payer, 5)}, custom(0, 0x11),
         "the token account is frozen"},
        {"a transfer of more tokens than held", {token::transfer_checked(classic, account, mint, other, payer, 9, 0)},
         custom(0, 1), "insufficient funds: the token account holds less than the amount"},
        {"minting without a mint authority", {token::mint_to(classic, mint, account, payer, 5)}, custom(0, 5),
         "the mint has no mint authority: its supply is fixed"},
        {"freezing without a freeze authority", {token::freeze_account(classic, account, mint, payer)}, custom(0, 0x10),
         "the mint has no freeze authority"},
        {"freezing a frozen account", {token::freeze_account(classic, account, mint, payer)}, custom(0, 0xd),
         "the token account is already frozen"},
        {"thawing an account that is not frozen", {token::thaw_account(classic, account, mint, payer)}, custom(0, 0xd),
         "the token account is not frozen"},
        {"a SOL transfer beyond the balance", {system::transfer(payer, other, 5)}, custom(0, 1),
         "insufficient funds: the paying account holds less SOL than the amount"},
        {"a fee payer that never held SOL", {system::transfer(payer, other, 5)}, json("AccountNotFound"),
         "insufficient funds: the fee payer holds no SOL"},
        // Unknown: another program's number means something else, and so do other shapes.
        {"the same number from another program",
         {associated_token::create_idempotent(payer, account, other, mint, classic)}, custom(0, 4), std::nullopt},
        {"an invalid state of a transfer", {token::transfer_checked(classic, account, mint, other, payer, 1, 0)},
         custom(0, 0xd), std::nullopt},
        {"an index past the instructions", {token::freeze_account(classic, account, mint, payer)}, custom(1, 4),
         std::nullopt},
        {"a built-in instruction error", {token::freeze_account(classic, account, mint, payer)},
         json{{"InstructionError", {0, "InvalidAccountData"}}}, std::nullopt},
        {"a negative code", {token::freeze_account(classic, account, mint, payer)}, custom(0, -4), std::nullopt},
        {"another transaction error", {system::transfer(payer, other, 5)}, json("BlockhashNotFound"), std::nullopt},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The blockhash plays no part in the lookup, so a default one is enough. value() relies on
        // each row compiling into a message.
        const Message message = Message::compile(row.instructions, payer, Hash{}).value();
        EXPECT_EQ(known_failure_reason(row.error, message), row.want);
        // The chain's wording follows the words, so the number stays for whoever looks it up.
        const std::string text = transaction_error_text(row.error, message);
        // The one-argument overload gives the chain's wording alone. With a known reason the text
        // must be the sentence, a space and that wording in brackets; without one it must equal
        // the wording exactly.
        EXPECT_EQ(text, row.want ? *row.want + " (" + transaction_error_text(row.error) + ")"
                                 : transaction_error_text(row.error));
    }
}

}  // namespace
}  // namespace pelmor::solana
