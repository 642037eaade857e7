#pragma once
// The Solana helpers that every chain operation of the token, mint and pool domains shares:
// cluster name of an RPC URL, associated token address, token program id and the two
// hand-built instructions. Pure functions; safe from any thread.

#include <cstdint>
#include <string>
#include <string_view>

#include "core/result.h"
#include "platform/solana/instruction.h"
#include "platform/solana/pubkey.h"

namespace pelmor::token {

// "devnet", "testnet", "mainnet-beta" or "custom": case-sensitive substring tests on the
// unchanged text, in that order.
[[nodiscard]] std::string cluster_from_rpc_url(std::string_view url);

// The owner's associated token account for the mint under the token program.
[[nodiscard]] solana::Pubkey associated_token_address(const solana::Pubkey& owner, const solana::Pubkey& mint,
                                                      const solana::Pubkey& token_program);

// Token-2022 when the flag is set, else the classic SPL Token program. The error text ("token
// program id `ID` invalid: REASON") cannot occur for the built-in ids.
[[nodiscard]] Result<solana::Pubkey> token_program_id(bool is_token_2022);

// Exactly "2022" selects Token-2022; any other text the classic program.
[[nodiscard]] inline bool is_token_2022_program_text(std::string_view program) { return program == "2022"; }

// The idempotent create of an associated token account (data 1); the account is not re-derived.
[[nodiscard]] solana::Instruction create_associated_token_account_ix(const solana::Pubkey& payer,
                                                                     const solana::Pubkey& associated_account,
                                                                     const solana::Pubkey& owner,
                                                                     const solana::Pubkey& mint,
                                                                     const solana::Pubkey& token_program);

// The token programs' plain Transfer (data 3 and the amount as u64 little-endian).
[[nodiscard]] solana::Instruction token_transfer_ix(const solana::Pubkey& token_program, const solana::Pubkey& source,
                                                    const solana::Pubkey& destination, const solana::Pubkey& owner,
                                                    uint64_t amount);

}  // namespace pelmor::token
