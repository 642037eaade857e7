/*
 * Checks the cluster names, the two program ids, the derived account addresses and the exact bytes
 * of the instructions. The program ids feed the address derivation, and the derived addresses then
 * serve as the accounts of the instructions under test.
 */
#include "domains/token/solana_helpers.h"

#include <gtest/gtest.h>

namespace pelmor::token {
namespace {

TEST(ClusterFromRpcUrl, FirstMatchingWordWins) {
    // The second and third URLs hold two cluster words each and pin the order of the tests.
    // "Devnet" and "MAINNET" pin that case matters.
    const std::pair<const char*, const char*> cases[] = {
        {"https://api.devnet.solana.com", "devnet"},
        {"http://127.0.0.1:8899/devnet?x=mainnet", "devnet"},
        {"http://h/testnet/mainnet", "testnet"},
        {"https://api.mainnet-beta.solana.com", "mainnet-beta"},
        {"http://h/mainnet", "mainnet-beta"},
        {"http://h/Devnet", "custom"},
        {"http://h/MAINNET", "custom"},
        {"", "custom"},
        {"http://127.0.0.1:8899/custom", "custom"},
    };
    for (const auto& [url, cluster] : cases) {
        // Adds the URL to a failure message, as the loop body is the same for each case.
        SCOPED_TRACE(url);
        EXPECT_EQ(cluster_from_rpc_url(url), cluster);
    }
}

TEST(TokenHelpers, ProgramIdsAndInstructions) {
    EXPECT_EQ(token_program_id(false).value().to_base58(), "TokenkegQfeZyiNwAJbNbGKPFXCWuBvf9Ss623VQ5DA");
    EXPECT_EQ(token_program_id(true).value().to_base58(), "TokenzQdBNbLqP5VEhdkAS6EPFLC1PHnBqCXEpPxuEb");
    EXPECT_TRUE(is_token_2022_program_text("2022"));
    EXPECT_FALSE(is_token_2022_program_text(" 2022"));
    EXPECT_FALSE(is_token_2022_program_text("classic"));

    const auto owner = solana::Pubkey::parse("9C6hybhQ6Aycep9jaUnP6uL9ZYvDjUp1aSkFWPUFJtpj").value();
    const auto mint = solana::native_mint_id();
    const auto classic = associated_token_address(owner, mint, token_program_id(false).value());
    const auto t2022 = associated_token_address(owner, mint, token_program_id(true).value());
    EXPECT_NE(classic, t2022);
    // An associated token address is a program-derived address, which has to lie off the curve so
    // that no private key can exist for it.
    EXPECT_FALSE(classic.is_on_curve());
    EXPECT_EQ(classic, associated_token_address(owner, mint, token_program_id(false).value()));

    const auto transfer = token_transfer_ix(token_program_id(true).value(), classic, t2022, owner, 42);
    EXPECT_EQ(transfer.program_id, token_program_id(true).value());
    // The program reads its accounts by position, so the order source, destination, owner is part
    // of the check.
    const std::vector<solana::AccountMeta> accounts{solana::AccountMeta::writable(classic, false),
                                                    solana::AccountMeta::writable(t2022, false),
                                                    solana::AccountMeta::readonly(owner, true)};
    EXPECT_EQ(transfer.accounts, accounts);
    // 42 fits in the lowest byte, so it comes right after the tag and seven zero bytes fill up the
    // u64.
    EXPECT_EQ(transfer.data, (std::vector<uint8_t>{3, 42, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(create_associated_token_account_ix(owner, classic, owner, mint, token_program_id(false).value()).data,
              std::vector<uint8_t>{1});
}

}  // namespace
}  // namespace pelmor::token
