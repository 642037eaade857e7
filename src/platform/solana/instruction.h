#pragma once
// Instructions as the chain executes them: a program id, the accounts it touches with their
// signer and writable flags, and opaque data. Builders for the System, SPL Token / Token-2022 and
// Associated Token Account programs. Pure values and functions; safe from any thread.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/solana/pubkey.h"

namespace pelmor::solana {

// An account an instruction touches. Build one with the named constructors, which say at the call
// site whether the account signs and whether it is written.
struct AccountMeta {
    Pubkey pubkey;
    bool is_signer = false;
    bool is_writable = false;

    [[nodiscard]] static AccountMeta writable(const Pubkey& key) { return {key, false, true}; }
    [[nodiscard]] static AccountMeta writable_signer(const Pubkey& key) { return {key, true, true}; }
    [[nodiscard]] static AccountMeta readonly(const Pubkey& key) { return {key, false, false}; }
    [[nodiscard]] static AccountMeta readonly_signer(const Pubkey& key) { return {key, true, false}; }
    friend bool operator==(const AccountMeta&, const AccountMeta&) = default;
};

struct Instruction {
    Pubkey program_id;
    std::vector<AccountMeta> accounts;
    std::vector<uint8_t> data;
    friend bool operator==(const Instruction&, const Instruction&) = default;
};

// Well-known addresses as text, for the places that compare or send addresses as text (a node's
// answer, an aggregator's query, a plan's mint); the functions below give the same as keys.
inline constexpr std::string_view SPL_TOKEN_PROGRAM_ADDRESS = "TokenkegQfeZyiNwAJbNbGKPFXCWuBvf9Ss623VQ5DA";
inline constexpr std::string_view TOKEN_2022_PROGRAM_ADDRESS = "TokenzQdBNbLqP5VEhdkAS6EPFLC1PHnBqCXEpPxuEb";
inline constexpr std::string_view NATIVE_MINT_ADDRESS = "So11111111111111111111111111111111111111112";  // wrapped SOL

// Well-known program ids.
[[nodiscard]] const Pubkey& system_program_id();              // 11111111111111111111111111111111
[[nodiscard]] const Pubkey& spl_token_program_id();           // SPL_TOKEN_PROGRAM_ADDRESS
[[nodiscard]] const Pubkey& token_2022_program_id();          // TOKEN_2022_PROGRAM_ADDRESS
[[nodiscard]] const Pubkey& associated_token_program_id();    // ATokenGP...
[[nodiscard]] const Pubkey& rent_sysvar_id();                 // SysvarRent111...
[[nodiscard]] const Pubkey& native_mint_id();                 // NATIVE_MINT_ADDRESS (wrapped SOL)

// The two token programs; Token-2022 shares the classic program's instruction layouts.
enum class TokenProgram { Classic, Token2022 };

[[nodiscard]] const Pubkey& token_program_id(TokenProgram program);
// The program choice as the application stores and takes it: exactly "2022" selects Token-2022,
// any other text the classic program.
[[nodiscard]] TokenProgram token_program_from_text(std::string_view text);
// The program of such a choice; no choice is the classic program.
[[nodiscard]] const Pubkey& token_program_id(const std::optional<std::string>& choice);

namespace system {

// Transfer (index 2): from (signer, writable), to (writable); data uint32_t 2, uint64_t lamports (little-endian).
[[nodiscard]] Instruction transfer(const Pubkey& from, const Pubkey& to, uint64_t lamports);
// CreateAccount (index 0): from and the new account both sign and are writable; data uint32_t
// 0, uint64_t lamports, uint64_t space, 32-byte owner (52 bytes).
[[nodiscard]] Instruction create_account(const Pubkey& from, const Pubkey& new_account, uint64_t lamports,
                                         uint64_t space, const Pubkey& owner);

}  // namespace system

// The SPL Token program's instructions; Token-2022 shares these layouts, so each takes the
// program id to address.
namespace token {

enum class AuthorityType : uint8_t { MintTokens = 0, FreezeAccount = 1, AccountOwner = 2, CloseAccount = 3 };

inline constexpr uint64_t MINT_SIZE = 82;
inline constexpr uint64_t ACCOUNT_SIZE = 165;

// InitializeMint2 (20): mint (writable); 67 bytes with a freeze authority, 35 without.
[[nodiscard]] Instruction initialize_mint2(const Pubkey& program, const Pubkey& mint, uint8_t decimals,
                                           const Pubkey& mint_authority, const std::optional<Pubkey>& freeze_authority);
// Transfer (3): source, destination (writable), owner (signer); data 3, uint64_t amount.
[[nodiscard]] Instruction transfer(const Pubkey& program, const Pubkey& source, const Pubkey& destination,
                                   const Pubkey& owner, uint64_t amount);
// TransferChecked (12): source, mint (read-only), destination, owner (signer); data 12, uint64_t, decimals.
[[nodiscard]] Instruction transfer_checked(const Pubkey& program, const Pubkey& source, const Pubkey& mint,
                                           const Pubkey& destination, const Pubkey& owner, uint64_t amount,
                                           uint8_t decimals);
// MintTo (7): mint, destination (writable), authority (signer); data 7, uint64_t amount.
[[nodiscard]] Instruction mint_to(const Pubkey& program, const Pubkey& mint, const Pubkey& destination,
                                  const Pubkey& authority, uint64_t amount);
// MintToChecked (14): as MintTo, with the mint's decimals after the amount; the program refuses
// decimals that are not the mint's.
[[nodiscard]] Instruction mint_to_checked(const Pubkey& program, const Pubkey& mint, const Pubkey& destination,
                                          const Pubkey& authority, uint64_t amount, uint8_t decimals);
// SetAuthority (6): account (writable), current authority (signer); data 6, type, option key.
[[nodiscard]] Instruction set_authority(const Pubkey& program, const Pubkey& account, AuthorityType type,
                                        const std::optional<Pubkey>& new_authority, const Pubkey& current_authority);
// FreezeAccount (10) and ThawAccount (11): account (writable), mint, freeze authority (signer).
[[nodiscard]] Instruction freeze_account(const Pubkey& program, const Pubkey& account, const Pubkey& mint,
                                         const Pubkey& freeze_authority);
[[nodiscard]] Instruction thaw_account(const Pubkey& program, const Pubkey& account, const Pubkey& mint,
                                       const Pubkey& freeze_authority);
// CloseAccount (9): account, destination (writable), owner (signer).
[[nodiscard]] Instruction close_account(const Pubkey& program, const Pubkey& account, const Pubkey& destination,
                                        const Pubkey& owner);
// SyncNative (17): the wrapped-SOL account (writable).
[[nodiscard]] Instruction sync_native(const Pubkey& program, const Pubkey& account);

}  // namespace token

namespace associated_token {

// The owner's associated token account for the mint under the token program.
[[nodiscard]] Pubkey address(const Pubkey& owner, const Pubkey& mint, const Pubkey& token_program);
// CreateIdempotent (data 1): payer (signer, writable), account (writable), owner, mint, System
// program, token program. Succeeds on chain when the account already exists.
[[nodiscard]] Instruction create_idempotent(const Pubkey& payer, const Pubkey& account, const Pubkey& owner,
                                            const Pubkey& mint, const Pubkey& token_program);

}  // namespace associated_token

}  // namespace pelmor::solana
