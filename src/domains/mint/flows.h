#pragma once
// The flows of the on-chain mint commands: their progress stages, the account row that follows a
// mint's creation, and the keeping of each send until it is settled (domains/transaction/
// held_sends.h): a mint's creation is held per signer, minting more and an authority's change per
// signer and mint. The commands decode their arguments, call one of these with the session's RPC
// client and write the answer.

#include "command/invoke.h"
#include "core/result.h"
#include "domains/mint/net.h"
#include "domains/mint/records.h"
#include "platform/solana/rpc_client.h"
#include "platform/sqlite/connection.h"

namespace pelmor::mint {

// `mint_create_onchain` on "mint-create-progress": starting, db_upsert when the initial supply
// went to a recipient's account (recorded for the recipient through a connection taken from
// `connections` then; a failure there, no database included, is a warning line and never undoes
// the mint), done; or error after starting.
[[nodiscard]] Result<CreateMintResult> create_mint_onchain(const command::AppHandle& app, solana::RpcClient client,
                                                             const sqlite::ConnectionSource& connections,
                                                             CreateMintInput input);

// `mint_mint_to_existing` on "mint-more-progress": starting, then done or error.
[[nodiscard]] Result<MintToExistingResult> mint_more_onchain(const command::AppHandle& app, solana::RpcClient client,
                                                               MintToExistingInput input);

// `mint_set_mint_authority`, without stages.
[[nodiscard]] Status<Error> change_authority_onchain(const solana::RpcClient& client, SetMintAuthorityInput input);

// `mint_get_onchain_info` for an address as typed (trimmed), without stages.
[[nodiscard]] Result<MintOnchainInfo> onchain_info(const solana::RpcClient& client, std::string_view address);

}  // namespace pelmor::mint
