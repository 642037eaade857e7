/*
 * Builds the addresses and instructions for creating a pool and for wrapping and unwrapping SOL,
 * without any network access. For a new pool the two deposits are put in mint order, the pool's
 * addresses are derived from that order, and the amounts and accounts are laid out as the program
 * expects them. Keys that arrive as text go through parse_labeled_pubkey, which puts the caller's
 * label into the error.
 */
#include "domains/pool/providers/raydium_cpmm_instructions.h"

#include <algorithm>
#include <string>

#include "core/text.h"
#include "domains/pool/errors.h"
#include "platform/crypto/hash.h"

namespace pelmor::pool {
namespace {

using solana::AccountMeta;
using solana::Pubkey;

// Views the bytes of the text without copying, so the text must outlive the seed; the callers here
// pass literals or constants.
std::span<const uint8_t> seed(std::string_view text) {
    return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

Result<Pubkey, PoolError> derive(const solana::Seeds& seeds, const Pubkey& program_id, std::string_view what) {
    auto found = solana::find_program_address(seeds, program_id);
    if (!found)
        return fail(PoolError::internal("no program address for " + std::string(what)));
    return found->address;
}

// Writes the lowest byte first: 2000000000 is 0x77359400 and becomes 00 94 35 77 00 00 00 00.
void put_u64(std::vector<uint8_t>& out, uint64_t value) {
    for (int i = 0; i < 8; ++i)
        out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

}  // namespace

// Anchor programs recognise a method by the first 8 bytes of the SHA-256 of "global:" and its
// name. Changing a single character of the preimage would address another method.
std::array<uint8_t, 8> anchor_discriminator() {
    constexpr std::string_view preimage = "global:initialize";
    std::array<uint8_t, crypto::SHA256_SIZE> digest{};
    crypto::sha256(digest, seed(preimage));
    std::array<uint8_t, 8> out{};
    std::copy_n(digest.begin(), out.size(), out.begin());
    return out;
}

// Surrounding Unicode white space is removed first, so a pasted key with a trailing line break
// still parses.
Result<Pubkey, PoolError> parse_labeled_pubkey(std::string_view text, std::string_view label) {
    auto key = Pubkey::parse_labelled(label, trim_unicode(text));
    if (!key)
        return fail(PoolError::internal(key.error().message));
    return key.value();
}

Pubkey cpmm_amm_config_address(const Pubkey& program_id, uint16_t index) {
    // High byte first, unlike the amounts in the instruction data: index 1 gives 00 01 and index
    // 258 gives 01 02.
    const uint8_t index_be[] = {static_cast<uint8_t>(index >> 8), static_cast<uint8_t>(index & 0xff)};
    // Two short constant seeds always give an address.
    return solana::find_program_address({seed("amm_config"), index_be}, program_id)->address;
}

// The mints must already be in the pool's order, since swapping them gives a different pool state
// address. The LP mint, the vaults and the observation account use that address as a seed, so it
// has to be derived before them. The authority depends on the program id alone and is shared by
// all its pools.
Result<CpmmPoolAddresses, PoolError> derive_cpmm_pool_addresses(const Pubkey& program_id, const Pubkey& amm_config,
                                                                const Pubkey& mint_0, const Pubkey& mint_1) {
    CpmmPoolAddresses out;
    out.authority = TRY(derive({seed("vault_and_lp_mint_auth_seed")}, program_id, "authority"));
    out.pool_state = TRY(derive({seed("pool"), amm_config.bytes, mint_0.bytes, mint_1.bytes}, program_id, "pool state"));
    out.lp_mint = TRY(derive({seed("pool_lp_mint"), out.pool_state.bytes}, program_id, "LP mint"));
    out.vault_0 = TRY(derive({seed("pool_vault"), out.pool_state.bytes, mint_0.bytes}, program_id, "vault 0"));
    out.vault_1 = TRY(derive({seed("pool_vault"), out.pool_state.bytes, mint_1.bytes}, program_id, "vault 1"));
    out.observation = TRY(derive({seed("observation"), out.pool_state.bytes}, program_id, "observation"));
    return out;
}

Result<CpmmInitialize, PoolError> build_cpmm_initialize(const CpmmAccounts& accounts, const Pubkey& creator,
                                                        const Pubkey& owner, const CpmmDeposit& a,
                                                        const CpmmDeposit& b) {
    // The pool program keeps its two mints in byte order; equal mints leave a first.
    const bool a_first = a.mint.bytes <= b.mint.bytes;
    // Whole deposits are swapped, so each amount and token program stays with its mint. If a's
    // mint starts with byte 9 and b's with byte 6, b becomes token_0 and its amount is written
    // first.
    const CpmmDeposit& token_0 = a_first ? a : b;
    const CpmmDeposit& token_1 = a_first ? b : a;
    const Pubkey& program_0 = solana::token_program_id(token_0.program);
    const Pubkey& program_1 = solana::token_program_id(token_1.program);
    const Pubkey& lp_program = solana::spl_token_program_id();

    const CpmmPoolAddresses pda =
        TRY(derive_cpmm_pool_addresses(accounts.program_id, accounts.amm_config, token_0.mint, token_1.mint));
    // Each account is derived under its own token's program, while the LP account below uses the
    // classic token program whatever the two tokens use.
    const Pubkey creator_token_0 = solana::associated_token::address(owner, token_0.mint, program_0);
    const Pubkey creator_token_1 = solana::associated_token::address(owner, token_1.mint, program_1);
    const Pubkey creator_lp = solana::associated_token::address(owner, pda.lp_mint, lp_program);

    std::vector<uint8_t> data;
    const auto discriminator = anchor_discriminator();
    // The data is 32 bytes: the 8-byte discriminator, the two amounts in mint order and the open
    // time, 8 bytes each.
    data.assign(discriminator.begin(), discriminator.end());
    put_u64(data, token_0.amount);
    put_u64(data, token_1.amount);
    put_u64(data, 0);  // open time: open at once

    auto writable = [](const Pubkey& key) { return AccountMeta::writable(key); };
    auto readonly = [](const Pubkey& key) { return AccountMeta::readonly(key); };
    // The program reads its accounts by position, so the order of these 20 entries is part of the
    // interface. The _0 entries must match the first amount and the _1 entries the second. The
    // creator is the only signer among them.
    solana::Instruction instruction{
        accounts.program_id,
        {
            AccountMeta::writable_signer(creator),
            writable(accounts.amm_config),
            writable(pda.authority),
            writable(pda.pool_state),
            writable(token_0.mint),
            writable(token_1.mint),
            writable(pda.lp_mint),
            writable(creator_token_0),
            writable(creator_token_1),
            writable(creator_lp),
            writable(pda.vault_0),
            writable(pda.vault_1),
            writable(accounts.fee_receiver),
            writable(pda.observation),
            readonly(lp_program),
            readonly(program_0),
            readonly(program_1),
            readonly(solana::associated_token_program_id()),
            readonly(solana::system_program_id()),
            readonly(solana::rent_sysvar_id()),
        },
        std::move(data)};
    return CpmmInitialize{std::move(instruction), pda.pool_state, pda.lp_mint};
}

Result<std::vector<solana::Instruction>, PoolError> wrap_sol_ixs(std::string_view owner, std::string_view account,
                                                                std::string_view token_program_id,
                                                                uint64_t lamports) {
    const Pubkey owner_key = TRY(parse_labeled_pubkey(owner, "wsol.owner"));
    const Pubkey account_key = TRY(parse_labeled_pubkey(account, "wsol.ata"));
    const Pubkey program = TRY(parse_labeled_pubkey(token_program_id, "wsol.token_program_id"));
    // The transfer only raises the account's lamports; sync_native then brings its token balance
    // in line with them. In the reverse order the new lamports would not show up as wrapped SOL.
    return std::vector<solana::Instruction>{solana::system::transfer(owner_key, account_key, lamports),
                                            solana::token::sync_native(program, account_key)};
}

Result<solana::Instruction, PoolError> close_wsol_account_ix(std::string_view owner, std::string_view account,
                                                            std::string_view token_program_id) {
    // Owner and program are parsed before the account because the fallback below derives the
    // address from them.
    const Pubkey owner_key = TRY(parse_labeled_pubkey(owner, "wsol.owner"));
    const Pubkey program = TRY(parse_labeled_pubkey(token_program_id, "wsol.token_program_id"));
    Pubkey account_key;
    if (!is_blank(account)) {
        account_key = TRY(parse_labeled_pubkey(account, "wsol.ata"));
    } else {
        const Pubkey& wsol_mint = solana::native_mint_id();
        account_key = solana::associated_token::address(owner_key, wsol_mint, program);
    }
    // The owner appears twice, as the receiver of the account's lamports and as the authority for
    // closing it. A wrapped-SOL account may be closed with a balance, so what is left in it
    // returns as plain SOL together with the rent.
    return solana::token::close_account(program, account_key, owner_key, owner_key);
}

}  // namespace pelmor::pool
