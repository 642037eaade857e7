/*
 * Turns a Solana message's compiled instructions into ones that carry full account keys, checks
 * which programs they call, and reports which accounts they fund or pay out of.
 * resolve_instructions comes first, since the other steps compare and record real keys instead of
 * indexes. check_programs then holds each instruction against the built-in programs and a list
 * such as the one swap_programs_of_settings parses. instruction_effects sorts instructions by
 * program into three readers, which append to one shared InstructionEffects. The readers decode
 * the instruction kind and account positions, not the amounts.
 */
#include "domains/ultra/order_instructions.h"

#include <algorithm>

#include "core/settings.h"
#include "core/text.h"
#include "platform/solana/instruction.h"

namespace pelmor::ultra {
namespace {

using solana::Pubkey;

// Calls value() without testing the parse, so it is meant for literals known to be good; text from
// settings goes through Pubkey::parse with a check instead.
Pubkey constant_key(std::string_view text) { return Pubkey::parse(text).value(); }

const Pubkey& compute_budget_program_id() {
    // A function-local static is parsed once, on the first call, and its initialization is
    // thread-safe.
    static const Pubkey s_id = constant_key("ComputeBudget111111111111111111111111111111");
    return s_id;
}

bool is_token_program(const Pubkey& program) {
    return program == solana::spl_token_program_id() || program == solana::token_2022_program_id();
}

// The caller must pass at least four bytes, as nothing is checked here. The lowest byte comes
// first, so 0b 00 00 00 reads as 11, SYSTEM_TRANSFER_WITH_SEED. Each byte is widened to uint32_t
// before shifting, which keeps a high top byte from being shifted into the sign bit of an int.
uint32_t read_u32_le(std::span<const uint8_t> bytes) {
    return static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
           static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24;
}

// The System program's instructions that move lamports, by their u32 discriminator.
constexpr uint32_t SYSTEM_CREATE_ACCOUNT = 0;
constexpr uint32_t SYSTEM_TRANSFER = 2;
constexpr uint32_t SYSTEM_CREATE_ACCOUNT_WITH_SEED = 3;
constexpr uint32_t SYSTEM_WITHDRAW_NONCE_ACCOUNT = 5;
constexpr uint32_t SYSTEM_TRANSFER_WITH_SEED = 11;

// The token programs' instructions, by their first byte, and the transfer-fee extension's
// withdrawals of withheld fees, by its second.
constexpr uint8_t TOKEN_CLOSE_ACCOUNT = 9;
constexpr uint8_t TOKEN_TRANSFER_FEE_EXTENSION = 26;
constexpr uint8_t TOKEN_REALLOCATE = 29;
constexpr uint8_t TOKEN_WITHDRAW_EXCESS_LAMPORTS = 38;
constexpr uint8_t FEE_WITHDRAW_WITHHELD_FROM_MINT = 2;
constexpr uint8_t FEE_WITHDRAW_WITHHELD_FROM_ACCOUNTS = 3;

// The associated token account program's: Create (also with no data), CreateIdempotent and
// RecoverNested; where each names the token program it calls.
constexpr uint8_t ASSOCIATED_CREATE = 0;
constexpr uint8_t ASSOCIATED_CREATE_IDEMPOTENT = 1;
constexpr uint8_t ASSOCIATED_RECOVER_NESTED = 2;
constexpr size_t CREATE_TOKEN_PROGRAM_AT = 5;
constexpr size_t RECOVER_TOKEN_PROGRAM_AT = 6;

// Empty data counts as Create, so both callers see the same kind for it. A value is returned on
// every path, which is why they dereference the result without a test.
std::optional<uint8_t> associated_instruction(const OrderInstruction& instruction) {
    return instruction.data.empty() ? ASSOCIATED_CREATE : instruction.data.front();
}

void read_system(const OrderInstruction& instruction, InstructionEffects& effects) {
    // The discriminator takes four bytes; shorter data names no instruction and must not reach
    // read_u32_le.
    if (instruction.data.size() < 4)
        return;
    const auto& accounts = instruction.accounts;
    // The arguments are positions in the account list, payer first, while the record takes the
    // account before the payer. Testing the larger position covers both: for positions 0 and 2, at
    // least three accounts are needed. A shorter list records nothing.
    const auto fund = [&](Funding::Kind kind, size_t payer, size_t account) {
        if (accounts.size() > std::max(payer, account))
            effects.funding.push_back({kind, accounts[account], accounts[payer], std::nullopt});
    };
    switch (read_u32_le(instruction.data)) {
    case SYSTEM_CREATE_ACCOUNT:
    case SYSTEM_CREATE_ACCOUNT_WITH_SEED: fund(Funding::Kind::SystemAccount, 0, 1); break;
    case SYSTEM_TRANSFER: fund(Funding::Kind::Transfer, 0, 1); break;
    // Position 1 holds the base key that signs for the derived address, so the recipient is at 2.
    case SYSTEM_TRANSFER_WITH_SEED: fund(Funding::Kind::Transfer, 0, 2); break;
    // Here the nonce account itself is the payer, and the recipient follows it.
    case SYSTEM_WITHDRAW_NONCE_ACCOUNT: fund(Funding::Kind::Transfer, 0, 1); break;
    default: break;
    }
}

void read_token(const OrderInstruction& instruction, InstructionEffects& effects) {
    if (instruction.data.empty())
        return;
    const auto& accounts = instruction.accounts;
    // All the instructions passed here list the account paid from first and the one paid to
    // second, so one helper serves them; with fewer than two accounts nothing is recorded.
    const auto pay = [&](HeldPayment::Kind kind) {
        if (accounts.size() >= 2)
            effects.held_payments.push_back({kind, accounts[0], accounts[1]});
    };
    // The fee extension and Reallocate are read for Token-2022 alone; the close and
    // excess-lamports cases apply to either token program.
    const bool extended = instruction.program == solana::token_2022_program_id();
    switch (instruction.data.front()) {
    case TOKEN_CLOSE_ACCOUNT: pay(HeldPayment::Kind::Close); break;
    case TOKEN_WITHDRAW_EXCESS_LAMPORTS: pay(HeldPayment::Kind::ExcessLamports); break;
    case TOKEN_TRANSFER_FEE_EXTENSION:
        // The size test must come before data[1] is read, because the switch has only established
        // that the first byte exists.
        if (extended && instruction.data.size() >= 2 &&
            (instruction.data[1] == FEE_WITHDRAW_WITHHELD_FROM_MINT ||
             instruction.data[1] == FEE_WITHDRAW_WITHHELD_FROM_ACCOUNTS))
            pay(HeldPayment::Kind::WithheldFees);
        break;
    case TOKEN_REALLOCATE:
        // Account, payer, the System program, then the account's owner.
        if (extended && accounts.size() >= 4)
            effects.funding.push_back({Funding::Kind::Reallocation, accounts[0], accounts[1], accounts[3]});
        break;
    default: break;
    }
}

void read_associated(const OrderInstruction& instruction, InstructionEffects& effects) {
    const auto& accounts = instruction.accounts;
    switch (*associated_instruction(instruction)) {
    case ASSOCIATED_CREATE:
    case ASSOCIATED_CREATE_IDEMPOTENT:
        // Funder, the associated account, its owner, the mint, the System and token programs.
        if (accounts.size() > CREATE_TOKEN_PROGRAM_AT)
            effects.funding.push_back({Funding::Kind::AssociatedAccount, accounts[1], accounts[0], accounts[2]});
        break;
    case ASSOCIATED_RECOVER_NESTED:
        // The nested account, its mint, the destination associated account, the owner's
        // associated account and its mint, the owner (who gets the lamports), the token program.
        if (accounts.size() > RECOVER_TOKEN_PROGRAM_AT)
            effects.held_payments.push_back({HeldPayment::Kind::NestedAccount, accounts[0], accounts[5]});
        break;
    default: break;
    }
}

}  // namespace

Result<std::vector<OrderInstruction>> resolve_instructions(const solana::VersionedMessage& message,
                                                           std::span<const Pubkey> loaded_writable,
                                                           std::span<const Pubkey> loaded_readonly) {
    // Indexes run through the static keys, then the loaded writable keys, then the loaded readonly
    // ones; swapping the two loaded lists would resolve to wrong accounts. With 3 static and 2
    // writable keys, index 4 becomes 1 in the writable list and index 5 becomes 0 in the readonly
    // list. Each subtraction follows a failed bounds check, so it cannot wrap below zero.
    const auto key_at = [&](size_t index) -> std::optional<Pubkey> {
        const auto& keys = message.static_account_keys;
        if (index < keys.size())
            return keys[index];
        index -= keys.size();
        if (index < loaded_writable.size())
            return loaded_writable[index];
        index -= loaded_writable.size();
        if (index < loaded_readonly.size())
            return loaded_readonly[index];
        return std::nullopt;
    };
    std::vector<OrderInstruction> instructions;
    instructions.reserve(message.instructions.size());
    for (size_t i = 0; i < message.instructions.size(); ++i) {
        const auto& compiled = message.instructions[i];
        const auto missing = [&] {
            return fail_text("its instruction " + std::to_string(i) + " names an account the transaction does not hold");
        };
        const auto program = key_at(compiled.program_id_index);
        // One index beyond all three key lists fails the whole message, so callers never get a
        // partly resolved list.
        if (!program)
            return missing();
        OrderInstruction instruction{*program, {}, compiled.data};
        for (const uint8_t index : compiled.accounts) {
            const auto account = key_at(index);
            if (!account)
                return missing();
            instruction.accounts.push_back(*account);
        }
        instructions.push_back(std::move(instruction));
    }
    return instructions;
}

bool is_built_in_program(const Pubkey& program) {
    static const Pubkey s_memo[] = {constant_key("Memo1UhkJRfHyvLMcVucJwxXeuD728EqVDDwQDxFMNo"),
                                    constant_key("MemoSq4gqABAXKb96qnH8TysNcWxMyWCqXgDLGmfcHr")};
    return program == solana::system_program_id() || program == compute_budget_program_id() || is_token_program(program) ||
           program == solana::associated_token_program_id() || std::ranges::find(s_memo, program) != std::end(s_memo);
}

Status<Error> check_programs(std::span<const OrderInstruction> instructions, std::span<const Pubkey> swap_programs) {
    for (const auto& instruction : instructions) {
        // A program passes if it is in either set, so with an empty swap_programs just the
        // built-in ones are accepted. The first mismatch ends the check.
        if (!is_built_in_program(instruction.program) && std::ranges::find(swap_programs, instruction.program) == swap_programs.end())
            return fail_text("it calls the program " + instruction.program.to_base58() +
                             ", which is neither a built-in program nor a swap program of PELMOR_SWAP_PROGRAMS");
        if (instruction.program != solana::associated_token_program_id())
            continue;
        // The associated token account program calls the token program it is given.
        const uint8_t kind = *associated_instruction(instruction);
        const size_t at = kind == ASSOCIATED_RECOVER_NESTED ? RECOVER_TOKEN_PROGRAM_AT : CREATE_TOKEN_PROGRAM_AT;
        // Kinds above RecoverNested are passed over, so the position picked for them above is
        // never used. The size test guards the access that follows it.
        if (kind <= ASSOCIATED_RECOVER_NESTED && instruction.accounts.size() > at && !is_token_program(instruction.accounts[at]))
            return fail_text("it has the associated token account program call the program " +
                             instruction.accounts[at].to_base58() + " as its token program");
    }
    return {};
}

Result<std::vector<Pubkey>> swap_programs_of_settings() {
    std::vector<Pubkey> programs;
    for (const std::string& entry : settings::swap_programs()) {
        auto program = Pubkey::parse(entry);
        // One unreadable entry fails the whole setting instead of being dropped, and the error
        // quotes it.
        if (!program)
            return fail_text("the setting PELMOR_SWAP_PROGRAMS holds " + shown_value(entry, Quote::Double) +
                             ", which is not a program's address");
        programs.push_back(program.value());
    }
    return programs;
}

// Effects keep the order of the instructions within each list. Compute budget, memo and swap
// program instructions match no branch and add nothing, so an empty result does not mean that a
// swap moves no lamports.
InstructionEffects instruction_effects(std::span<const OrderInstruction> instructions) {
    InstructionEffects effects;
    for (const auto& instruction : instructions) {
        if (instruction.program == solana::system_program_id())
            read_system(instruction, effects);
        else if (is_token_program(instruction.program))
            read_token(instruction, effects);
        else if (instruction.program == solana::associated_token_program_id())
            read_associated(instruction, effects);
    }
    return effects;
}

}  // namespace pelmor::ultra
