#pragma once
// SOL balance snapshots: the balance of every wallet read from the chain and kept as one
// `wallet_balances` row per wallet (id "<wallet id>:SOL", asset "SOL", 9 decimals).
//
// The synchronization runs on a command's task, one batch of wallets after the other. A wallet
// that fails is reported on standard error with a "warning: " line and skipped, and counted in
// the command's answer.

#include <cstdint>
#include <string_view>

#include "core/errors.h"
#include "core/result.h"
#include "domains/wallet/errors.h"
#include "platform/solana/rpc_client.h"
#include "platform/sqlite/connection.h"

namespace pelmor::wallet {

// The beginning of a failed read of a wallet's balance, which the page reads to tell a node that
// could not be reached (app/error_prefixes.h).
inline constexpr std::string_view BALANCE_RPC_PREFIX = "RPC error: ";

// The balance in lamports of a public key (trimmed first), from the blocking `client`.
// Internal "Invalid public key" (an EVM address included) or Internal "RPC error: " + the
// client's text.
[[nodiscard]] Result<uint64_t, WalletError> sol_balance_of_public_key(const solana::RpcClient& client,
                                                                      std::string_view public_key);

// Reads one wallet's key and its balance, and upserts its snapshot.
[[nodiscard]] Status<WalletError> sync_wallet_sol_balance_to_db(sqlite::Connection& connection,
                                                                const solana::RpcClient& client,
                                                                std::string_view wallet_id);

// The snapshots of every wallet of `connection`, from the node of `client`: success once every
// wallet was tried, or, when wallets with a Solana key failed, "N of M wallets could not be
// synchronized: " and the first failure (the others are written all the same).
[[nodiscard]] Status<Error> sync_all_sol_balances(sqlite::Connection& connection, const solana::RpcClient& client);

}  // namespace pelmor::wallet
