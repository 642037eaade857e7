#pragma once
// The chain work of the mint commands: creating a mint with its initial supply, minting more,
// changing an authority, and reading a mint's supply, each through the RPC client it is given;
// each blocks its thread for the network.
//
// The signer arrives as base58 text (`base58_secret`): it must be a 64-byte keypair, trimmed of
// white space first; the text lives in wiped storage, is dropped with the operation's input and
// never appears in an error text. Failures are plain texts, answered as they stand.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/result.h"
#include "domains/mint/records.h"
#include "platform/solana/instruction.h"
#include "platform/solana/keypair.h"
#include "platform/solana/pubkey.h"
#include "platform/solana/rpc_client.h"
#include "platform/solana/send.h"

namespace pelmor::mint {

// The beginnings of a failed read of the rent and of a mint's supply, which the page reads to
// tell a node that could not be reached (app/error_prefixes.h).
inline constexpr std::string_view RENT_PREFIX = "rent: ";
inline constexpr std::string_view TOKEN_SUPPLY_PREFIX = "get_token_supply: ";

// The signer's keypair from `base58_secret` (Unicode white space trimmed at both ends). A 32-byte
// secret alone, a mismatched public half or a bad character fails with "base58_secret is not a
// base58 Solana keypair: REASON", REASON never repeating the text.
[[nodiscard]] Result<solana::Keypair> signer_from_base58_secret(std::string_view base58_secret);

// A created mint and the owner (base58) whose associated account received the initial supply.
struct CreatedMint {
    CreateMintResult result;
    std::string recipient;
};

// One transaction, paid and signed by the signer together with a new mint keypair: the mint
// account (82 bytes, rent-exempt, owned by the token program), InitializeMint2 with the signer
// as mint authority, and with an initial supply above 0 the recipient's associated account
// (idempotent) and MintToChecked with the new mint's decimals. Failures, in the order checked: the signer, "recipient: invalid
// pubkey ...", "freeze_authority: invalid pubkey ...", "rent: ", "blockhash: ", "sign: ", "send: ".
// Each of these three takes the hooks told around its send (platform/solana/send.h).
[[nodiscard]] Result<CreatedMint> create_mint_with_supply(const solana::RpcClient& client, CreateMintInput input,
                                                          const solana::SendHooks& hooks = {});

// The recipient's associated account (idempotent) and MintTo of `amount` (MintToChecked when the
// input names the decimals), signed and paid by the signer as mint authority. "amount must be > 0"
// comes before every other check.
[[nodiscard]] Result<MintToExistingResult> mint_to_existing(const solana::RpcClient& client,
                                                              MintToExistingInput input,
                                                              const solana::SendHooks& hooks = {});

// SetAuthority of the mint's mint ("mint") or freeze ("freeze") authority to `new_authority`, or
// none when it is absent or blank; the signer is the current authority and pays.
[[nodiscard]] Status<Error> set_mint_authority(const solana::RpcClient& client, SetMintAuthorityInput input,
                                               const solana::SendHooks& hooks = {});

// getTokenSupply of the mint: "get_token_supply: " and the client's text.
[[nodiscard]] Result<solana::TokenAmount> fetch_token_supply(const solana::RpcClient& client, const solana::Pubkey& mint);

}  // namespace pelmor::mint
