#pragma once
// The instructions of the constant-product pool executor, built by hand: the pool program's
// `initialize` (create the pool and make the first deposit) with the program-derived addresses
// it needs, and the wrapping and closing of wrapped SOL. Pure functions; any thread.
//
// Key texts are trimmed and parsed as base58; a failure reads "LABEL: invalid pubkey `TEXT`:
// REASON" (public keys only: the text is echoed).

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

#include "core/errors.h"
#include "core/result.h"
#include "domains/pool/errors.h"
#include "domains/pool/records.h"
#include "platform/solana/instruction.h"
#include "platform/solana/pubkey.h"

namespace pelmor::pool {

// The pool program's accounts on one cluster.
struct CpmmAccounts {
    solana::Pubkey program_id;
    solana::Pubkey amm_config;    // the configuration the pool is created under (a seed of its address)
    solana::Pubkey fee_receiver;  // receives the pool program's creation fee
};

// The program-derived addresses of one pool (bump searched from 255 down).
struct CpmmPoolAddresses {
    solana::Pubkey authority;
    solana::Pubkey pool_state;
    solana::Pubkey lp_mint;
    solana::Pubkey vault_0;
    solana::Pubkey vault_1;
    solana::Pubkey observation;
};

// One side of the first deposit.
struct CpmmDeposit {
    solana::Pubkey mint;
    TokenProgram program = TokenProgram::Classic;
    uint64_t amount = 0;  // base units
};

struct CpmmInitialize {
    solana::Instruction instruction;
    solana::Pubkey pool_state;
    solana::Pubkey lp_mint;
};

// The first 8 bytes of SHA-256("global:initialize"): af af 6d 1f 0d 98 9b ed.
[[nodiscard]] std::array<uint8_t, 8> anchor_discriminator();

[[nodiscard]] Result<solana::Pubkey, PoolError> parse_labeled_pubkey(std::string_view text, std::string_view label);

// The configuration account of `index` under the pool program: seeds "amm_config" and the index
// as a big-endian uint16_t.
[[nodiscard]] solana::Pubkey cpmm_amm_config_address(const solana::Pubkey& program_id, uint16_t index);

// The pool's addresses for its two mints in pool order (mint 0 first).
[[nodiscard]] Result<CpmmPoolAddresses, PoolError> derive_cpmm_pool_addresses(const solana::Pubkey& program_id,
                                                                             const solana::Pubkey& amm_config,
                                                                             const solana::Pubkey& mint_0,
                                                                             const solana::Pubkey& mint_1);

// `initialize` for the deposits of tokens a and b: the smaller mint (bytes compared from the
// first, a on a tie) becomes token 0. `creator` signs and pays; `owner` owns the token accounts
// the deposit is taken from and the LP tokens go to. Data: discriminator, amount 0, amount 1,
// open time 0 (uint64_t little-endian each). 20 accounts; 2 to 14 requested writable.
[[nodiscard]] Result<CpmmInitialize, PoolError> build_cpmm_initialize(const CpmmAccounts& accounts,
                                                                      const solana::Pubkey& creator,
                                                                      const solana::Pubkey& owner,
                                                                      const CpmmDeposit& a, const CpmmDeposit& b);

// System Transfer of `lamports` from the owner into the wrapped-SOL account, then SyncNative.
// Labels "wsol.owner", "wsol.ata", "wsol.token_program_id".
[[nodiscard]] Result<std::vector<solana::Instruction>, PoolError> wrap_sol_ixs(std::string_view owner,
                                                                              std::string_view account,
                                                                              std::string_view token_program_id,
                                                                              uint64_t lamports);

// CloseAccount of the wrapped-SOL account, its lamports to the owner, who signs. A blank account
// text means the owner's associated wrapped-SOL account. Labels "wsol.owner", "wsol.ata",
// "wsol.mint", "wsol.token_program_id".
[[nodiscard]] Result<solana::Instruction, PoolError> close_wsol_account_ix(std::string_view owner,
                                                                          std::string_view account,
                                                                          std::string_view token_program_id);

}  // namespace pelmor::pool
