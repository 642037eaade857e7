#pragma once
// The trade an order promises, and the trade the wallet signs for.
//
// The order's record names its input (`inputMint`, `inAmount`), its output (`outputMint`) and the
// least it delivers (`otherAmountThreshold`), which its `outAmount` and `slippageBps` bound from
// below. The trade the wallet signs for takes the input from the request that `ultra_get_order`
// answered, never from the order: the order must name exactly that input, the output mint asked
// for and, when a slippage was asked for, no more slippage than that.
//
// Pure functions over values; safe from any thread. A failure's message is the reason shown after
// "order transaction does not match the order: ".

#include <cstdint>
#include <optional>
#include <string>

#include "core/result.h"
#include "domains/ultra/net.h"
#include "domains/ultra/records.h"
#include "platform/solana/pubkey.h"

namespace pelmor::ultra {

// An amount of one mint, in raw units.
struct OrderInput {
    solana::Pubkey mint;
    uint64_t amount = 0;
};

// What an order's record promises. Only "ExactIn" orders (or orders naming no swap mode) are
// read: their threshold is the least output, where an "ExactOut" order's is the most input.
struct OrderTerms {
    OrderInput input;
    solana::Pubkey output_mint;
    uint64_t out_amount = 0;
    uint64_t min_output = 0;    // otherAmountThreshold
    uint16_t slippage_bps = 0;  // 0 when the order names none
};
[[nodiscard]] Result<OrderTerms> order_terms(const UltraOrderFull& order);

// What the user asked `ultra_get_order` for: its request as it was sent (trimmed).
using AskedOrder = OrderRequest;

// The trade `signer` signs for: the asked input, and at least `min_output` of `output_mint`
// (the wrapped-SOL mint meaning SOL, either way).
struct Trade {
    OrderInput input;
    solana::Pubkey output_mint;
    uint64_t min_output = 0;
};

// The trade of an order read as `terms`, when it was asked for `signer` and keeps to the request:
// its slippage at most the one asked for, or `max_slippage_bps` when none was.
[[nodiscard]] Result<Trade> asked_trade(const OrderTerms& terms, const AskedOrder& asked,
                                        const solana::Pubkey& signer, uint64_t max_slippage_bps);

}  // namespace pelmor::ultra
