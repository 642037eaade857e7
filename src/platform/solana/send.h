#pragma once
// One transaction from instructions to its confirmed signature: the latest blockhash, the
// signatures, then send and confirm. Each command family words its failures with its own
// prefixes; the reason after the prefix is the step's own text.
//
// Blocks on the network; call it from a task or the pool for blocking work.

#include <functional>
#include <span>
#include <string_view>

#include "core/result.h"
#include "platform/solana/instruction.h"
#include "platform/solana/keypair.h"
#include "platform/solana/rpc_client.h"
#include "platform/solana/transaction.h"

namespace pelmor::solana {

// The text put before the reason of each step's failure.
struct SendTexts {
    std::string_view blockhash = "blockhash: ";
    std::string_view sign = "sign tx: ";
    std::string_view send = "send: ";
};

// Signs `instructions` with every signer (the first pays the fee) over the latest blockhash,
// calls `before_send` (a command's "sending" stage), sends and waits for confirmation.
[[nodiscard]] Result<Signature> sign_and_send(const RpcClient& client, std::span<const Instruction> instructions,
                                              std::span<const Keypair* const> signers, const SendTexts& texts,
                                              const std::function<void()>& before_send = {});

}  // namespace pelmor::solana
