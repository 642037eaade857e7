/*
 * Names the cluster behind an RPC URL and supplies the program ids, account addresses and
 * instructions that token operations are built from. A caller gets the program id from
 * token_program_id and hands it to the address and instruction builders, which forward to the
 * Solana platform layer. The functions share no state.
 */
#include "domains/token/solana_helpers.h"

namespace pelmor::token {

std::string cluster_from_rpc_url(std::string_view url) {
    // The word may stand anywhere in the URL, and the first test that matches decides:
    // "/devnet?x=mainnet" gives "devnet" although "mainnet" occurs too.
    if (url.find("devnet") != std::string_view::npos)
        return "devnet";
    if (url.find("testnet") != std::string_view::npos)
        return "testnet";
    if (url.find("mainnet") != std::string_view::npos)
        return "mainnet-beta";
    return "custom";
}

solana::Pubkey associated_token_address(const solana::Pubkey& owner, const solana::Pubkey& mint,
                                        const solana::Pubkey& token_program) {
    // The token program is one of the address seeds, so the same owner and mint have a different
    // account under each program.
    return solana::associated_token::address(owner, mint, token_program);
}

Result<solana::Pubkey> token_program_id(bool is_token_2022) {
    const std::string_view id = is_token_2022 ? "TokenzQdBNbLqP5VEhdkAS6EPFLC1PHnBqCXEpPxuEb"
                                              : "TokenkegQfeZyiNwAJbNbGKPFXCWuBvf9Ss623VQ5DA";
    auto key = solana::Pubkey::parse(id);
    if (!key.ok())
        return fail_text("token program id `" + std::string(id) + "` invalid: " + key.error().message);
    return key.value();
}

solana::Instruction create_associated_token_account_ix(const solana::Pubkey& payer,
                                                       const solana::Pubkey& associated_account,
                                                       const solana::Pubkey& owner, const solana::Pubkey& mint,
                                                       const solana::Pubkey& token_program) {
    return solana::associated_token::create_idempotent(payer, associated_account, owner, mint, token_program);
}

solana::Instruction token_transfer_ix(const solana::Pubkey& token_program, const solana::Pubkey& source,
                                      const solana::Pubkey& destination, const solana::Pubkey& owner,
                                      uint64_t amount) {
    return solana::token::transfer(token_program, source, destination, owner, amount);
}

}  // namespace pelmor::token
