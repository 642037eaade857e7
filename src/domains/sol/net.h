#pragma once
// The SOL domain's network work: the health probe of an endpoint, the balance of one address and
// the conversion of a typed SOL amount into the lamports of a transfer.
//
// The probe and the balance block their caller for up to the client's time-out. Any thread may
// call these.

#include <cstdint>
#include <string>
#include <string_view>

#include "core/result.h"
#include "domains/sol/records.h"
#include "platform/solana/rpc_client.h"

namespace pelmor::sol {

// Asks `client` for its node's health once and reports it for the client's URL. Never fails: a
// failed probe is `ok` false with the client's text.
[[nodiscard]] RpcStatus probe_rpc_status(const solana::RpcClient& client);

// The balance of `pubkey` (untrimmed base58) in SOL. "Invalid public key" when it does not parse
// (no request is made), else the client's error text.
[[nodiscard]] Result<double> sol_balance_of(const solana::RpcClient& client, std::string_view pubkey);

// The lamports of a transfer of `amount_sol`: amount × 10^9 rounded half away from zero. Refuses
// "amount must be > 0" for a non-finite or non-positive amount, "amount out of range" for more
// lamports than 64 bits hold, and "amount too small (<= provider fee)" when the rounded lamports
// leave the recipient nothing.
[[nodiscard]] Result<uint64_t> transfer_lamports(double amount_sol);

}  // namespace pelmor::sol
