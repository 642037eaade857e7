/*
 * Finds the pool program's addresses for the cluster an RPC client talks to and confirms on chain
 * that they exist. The cluster name is taken from the client's URL and selects a fixed set of
 * addresses, each of which then goes through first_existing_account. The first one missing ends
 * the lookup with an error. Nothing is cached, so each successful call makes three requests.
 */
#include "domains/pool/providers/raydium_cpmm_accounts.h"

#include <string>

#include "domains/pool/errors.h"
#include "platform/solana/cluster.h"

namespace pelmor::pool {
namespace {

// The pool program's public deployments. On devnet the configuration is the devnet program's own
// index-0 configuration (seeds "amm_config" and 0 as a big-endian uint16_t under the program id): the
// configuration of another deployment would make every devnet pool creation fail on chain. The
// mainnet configuration is the same derivation under the mainnet program.
constexpr CpmmCandidates DEVNET = {
    "DRaycpLY18LhpbydsBWbVJtxpNv9oXPgjRSfpF2bWpYb",
    "5MxLgy9oPdTC3YgkiePHqr3EoCRD9uLVYRQS2ANAs7wy",
    "3oE58BKVt8KuYkGxx8zBojugnymWmBiyafWgMrnb6eYy",
};
constexpr CpmmCandidates MAINNET = {
    "CPMMoo8L3F4NbTegBCKVNunggL7H1ZpdTHKxQB5qKP1C",
    "D4FPEruKEHrG5TenZ2mpDGEfu1iUvTiqBxvpU8HLBvC2",
    "DNXgeM9EiiaAbaWvwjHj9fQQLAX5ZsfHyvmYUNRAdNC8",
};

}  // namespace

// The result points to a constant that lives as long as the program, so it may be kept and must
// not be freed. Names are matched exactly; "testnet" gives null like any unknown name.
const CpmmCandidates* cpmm_candidates(std::string_view cluster) {
    if (cluster == "devnet")
        return &DEVNET;
    if (cluster == "mainnet-beta")
        return &MAINNET;
    return nullptr;
}

Result<solana::Pubkey, PoolError> first_existing_account(const solana::RpcClient& client, std::string_view what,
                                                         std::string_view cluster,
                                                         std::span<const std::string_view> candidates,
                                                         bool must_be_executable) {
    std::string tried;
    for (std::string_view candidate : candidates) {
        if (!tried.empty())
            tried += ", ";
        // Noted before any test, so the error also lists candidates that did not parse.
        tried += candidate;
        auto key = solana::Pubkey::parse(candidate);
        if (!key)
            continue;
        auto account = client.get_account_info(key.value());
        if (!account || !account.value())
            continue;
        // A deployed program's account carries the executable flag; an ordinary account at the
        // same address is passed over.
        if (must_be_executable && !account.value()->executable)
            continue;
        return key.value();
    }
    return fail(PoolError::internal(std::string(what) + ": none of the candidate accounts exist on " +
                                    std::string(cluster) + ": " + tried));
}

Result<CpmmAccounts, PoolError> resolve_cpmm_accounts(const solana::RpcClient& client) {
    const std::string cluster = solana::cluster_from_rpc_url(client.url());
    // Asked before the table, which would also give null for testnet and so lead to the message
    // about custom RPC URLs.
    if (cluster == "testnet")
        return fail(PoolError::internal("Raydium CPMM is not deployed on testnet"));
    const CpmmCandidates* candidates = cpmm_candidates(cluster);
    if (candidates == nullptr)
        return fail(PoolError::internal("Raydium CPMM not supported on custom RPC"));
    CpmmAccounts accounts;
    // The lookup takes a list, so the single field is viewed as a span of length one. Only the
    // program has to be executable; the configuration and the fee receiver are plain accounts.
    accounts.program_id = TRY(first_existing_account(client, "cpmm program id", cluster,
                                                     std::span(&candidates->program_id, 1), /*must_be_executable=*/true));
    accounts.amm_config = TRY(first_existing_account(client, "amm_config", cluster,
                                                     std::span(&candidates->amm_config, 1), /*must_be_executable=*/false));
    accounts.fee_receiver = TRY(first_existing_account(client, "fee_receiver", cluster,
                                                       std::span(&candidates->fee_receiver, 1),
                                                       /*must_be_executable=*/false));
    return accounts;
}

}  // namespace pelmor::pool
