#pragma once
// Where the constant-product pool program lives: its program id, configuration and fee
// receiver per cluster, looked up on the chain before a pool is created.
//
// Blocking: every lookup is one getAccountInfo of the given client. Any thread may call these.

#include <span>
#include <string_view>

#include "core/errors.h"
#include "core/result.h"
#include "domains/pool/errors.h"
#include "domains/pool/providers/raydium_cpmm_instructions.h"
#include "platform/solana/rpc_client.h"

namespace pelmor::pool {

// The candidates of one cluster, one per role, in base58.
struct CpmmCandidates {
    std::string_view program_id;
    std::string_view amm_config;
    std::string_view fee_receiver;
};

// The fixed addresses of devnet and mainnet-beta; none for any other cluster name.
[[nodiscard]] const CpmmCandidates* cpmm_candidates(std::string_view cluster);

// The first candidate that parses, exists and (when asked) is executable; a failing request
// counts as a missing account. Otherwise Internal "WHAT: none of the candidate accounts exist on
// CLUSTER: C1, C2".
[[nodiscard]] Result<solana::Pubkey, PoolError> first_existing_account(const solana::RpcClient& client,
                                                                      std::string_view what,
                                                                      std::string_view cluster,
                                                                      std::span<const std::string_view> candidates,
                                                                      bool must_be_executable);

// The accounts for the cluster of `client`'s RPC URL. Testnet and
// custom URLs are refused: "Raydium CPMM is not deployed on testnet", "Raydium CPMM not
// supported on custom RPC".
[[nodiscard]] Result<CpmmAccounts, PoolError> resolve_cpmm_accounts(const solana::RpcClient& client);

}  // namespace pelmor::pool
