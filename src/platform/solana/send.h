#pragma once
// One transaction from instructions to its confirmed signature: the latest blockhash, the
// signatures, then send and confirm. Each command family words its failures with its own
// prefixes; the reason after the prefix is the step's own text.
//
// Blocks on the network (RpcClient says how a task waits).

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"
#include "platform/solana/instruction.h"
#include "platform/solana/keypair.h"
#include "platform/solana/rpc_client.h"
#include "platform/solana/transaction.h"

namespace pelmor::solana {

// The beginnings the page reads of a failed blockhash and a failed send (app/error_prefixes.h),
// which every sender but the SOL transfer (its own "send_and_confirm_transaction: ") uses.
inline constexpr std::string_view BLOCKHASH_PREFIX = "blockhash: ";
inline constexpr std::string_view SEND_PREFIX = "send: ";

// The text put before the reason of each step's failure.
struct SendTexts {
    std::string_view blockhash = BLOCKHASH_PREFIX;
    std::string_view sign = "sign tx: ";
    std::string_view send = SEND_PREFIX;
};

// A signed transaction about to go out: its signature and the last block height at which it can
// still land.
struct Sending {
    Signature signature;
    uint64_t last_valid_block_height = 0;
};

// What a caller is told around the send; each may be left empty.
struct SendHooks {
    // Right before the transaction goes out, before `sending`: the record of what may land. Its
    // failure ends the send as Failed with the failure's own text, no prefix before it: nothing
    // went out.
    std::function<Status<Error>(const Sending&, const Transaction&)> keep;
    // Right before the transaction goes out (a command's "sending" stage).
    std::function<void(const Sending&)> sending;
    // After `sending`, once the transaction is known not to succeed (SendError::Outcome::Failed);
    // neither after its confirmation nor after an unknown outcome.
    std::function<void(const Signature&)> failed;
    // After the transaction's confirmation.
    std::function<void(const Signature&)> confirmed;
    // The reason of a send that failed (after `failed`) in the caller's own words, where it knows
    // better than the node what went wrong with its transaction; none keeps the client's text.
    // Never asked for an unknown outcome. The send prefix goes before it either way.
    std::function<std::optional<std::string>(const std::string& reason, const Transaction& transaction)> reason;
};

// The instructions of a transaction, asked for once the latest blockhash is known: for a caller
// whose checks and stages come between the blockhash and the signing. A failure ends the send as
// Failed with the failure's own text, no prefix before it.
using InstructionSource = std::function<Result<std::vector<Instruction>>()>;

// Fetches the latest blockhash, takes the instructions, signs them with every signer (the first
// pays the fee), calls the hooks, sends and waits for confirmation. A failure before the send is
// Failed; the send's own failure keeps the client's outcome
// (RpcClient::send_and_confirm_transaction).
[[nodiscard]] Result<Signature, SendError> sign_and_send(const RpcClient& client, const InstructionSource& instructions,
                                                         std::span<const Keypair* const> signers,
                                                         const SendTexts& texts, const SendHooks& hooks = {});
// The same for instructions known before the blockhash.
[[nodiscard]] Result<Signature, SendError> sign_and_send(const RpcClient& client,
                                                         std::span<const Instruction> instructions,
                                                         std::span<const Keypair* const> signers,
                                                         const SendTexts& texts, const SendHooks& hooks = {});

}  // namespace pelmor::solana
