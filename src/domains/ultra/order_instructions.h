#pragma once
// An order's instructions as the order check reads them: the programs they call, and what the
// instructions of the built-in programs pay to or take from whom.
//
// The aggregator holds the signed transaction and sends it when it likes, after changing the chain
// if it likes, so the simulation proves only what the aggregator cannot change after the check.
// An order may call only the built-in programs (System, Compute Budget, SPL Token, Token-2022,
// Associated Token Account, Memo), whose effect the check reads from their instructions, and the
// swap programs of the settings, which are trusted to deliver on chain what they delivered in the
// simulation (their own slippage check). Of the built-in instructions, those whose amount is
// whatever an account holds when they run (a token account closed, its excess lamports withdrawn,
// a nested associated account recovered, withheld fees withdrawn) and those that make an account
// for whoever pays (an associated account made only when it is missing, an account of the System
// program, a Token-2022 account enlarged) are reported to the check, which rules on them with the
// accounts' states.
//
// Pure functions over values; safe from any thread. A failure's message is the reason shown after
// "order transaction does not match the order: ".

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/result.h"
#include "platform/solana/pubkey.h"
#include "platform/solana/versioned_transaction.h"

namespace pelmor::ultra {

// One top-level instruction with its program and accounts as addresses.
struct OrderInstruction {
    solana::Pubkey program;
    std::vector<solana::Pubkey> accounts;
    std::vector<uint8_t> data;
};

// The message's instructions, their indexes read against its static keys, then the addresses
// its lookup tables load (writable ones, then read-only ones, as the runtime orders them). An
// index beyond them all is refused, as the runtime refuses the message.
[[nodiscard]] Result<std::vector<OrderInstruction>> resolve_instructions(const solana::VersionedMessage& message,
                                                                        std::span<const solana::Pubkey> loaded_writable,
                                                                        std::span<const solana::Pubkey> loaded_readonly);

// The programs an order may call without being listed: System, Compute Budget, SPL Token,
// Token-2022, Associated Token Account and Memo (both of its addresses).
[[nodiscard]] bool is_built_in_program(const solana::Pubkey& program);

// Whether every instruction calls a built-in program or one of `swap_programs`, and the
// associated token account program calls no other program as a token program; the failure names
// the program.
[[nodiscard]] Status<Error> check_programs(std::span<const OrderInstruction> instructions,
                                           std::span<const solana::Pubkey> swap_programs);

// The swap programs of the settings (PELMOR_SWAP_PROGRAMS) as addresses; an entry that is none is
// refused, naming it.
[[nodiscard]] Result<std::vector<solana::Pubkey>> swap_programs_of_settings();

// A payment of whatever `source` holds when the instruction runs, to `destination`.
struct HeldPayment {
    enum class Kind {
        Close,                // a token account closed: its lamports (and wrapped SOL)
        ExcessLamports,       // a token account's, mint's or multisig's lamports beyond its rent
        NestedAccount,        // a nested associated account recovered: its tokens and lamports
        WithheldFees,         // the fees a Token-2022 mint or its accounts withheld
    };
    Kind kind = Kind::Close;
    solana::Pubkey source;
    solana::Pubkey destination;
};

// Lamports put into `account` by `payer`.
struct Funding {
    enum class Kind {
        AssociatedAccount,  // an associated account made (when missing) for `owner`
        SystemAccount,      // an account of the System program made with its rent
        Reallocation,       // a Token-2022 account enlarged for its owner `owner`
        Transfer,           // a fixed amount moved to it
    };
    Kind kind = Kind::Transfer;
    solana::Pubkey account;
    solana::Pubkey payer;
    std::optional<solana::Pubkey> owner;
};

struct InstructionEffects {
    std::vector<HeldPayment> held_payments;
    std::vector<Funding> funding;
};

// What the built-in programs' instructions pay, in the order of the instructions. An instruction
// too short for its accounts or data is left out: the runtime refuses it, and the simulation with
// it.
[[nodiscard]] InstructionEffects instruction_effects(std::span<const OrderInstruction> instructions);

}  // namespace pelmor::ultra
