/*
 * Carries a transaction from blockhash to confirmation, each step running only if the one before
 * it succeeded. Every failure comes back as a SendError whose text starts with that step's prefix,
 * or with none for the instruction source and the keep hook. The overload that takes ready
 * instructions wraps them in a source and calls the other, so both share one path.
 */
#include "platform/solana/send.h"

#include <string>

namespace pelmor::solana {

Result<Signature, SendError> sign_and_send(const RpcClient& client, const InstructionSource& instructions,
                                           std::span<const Keypair* const> signers, const SendTexts& texts,
                                           const SendHooks& hooks) {
    const auto failed = [](std::string_view prefix, const std::string& reason) {
        return fail(SendError{SendError::Outcome::Failed, std::string(prefix) + reason});
    };
    auto blockhash = client.get_latest_blockhash();
    if (!blockhash)
        return failed(texts.blockhash, blockhash.error().message);
    auto built = instructions();
    if (!built)
        return failed("", built.error().message);
    auto transaction = Transaction::build_and_sign(built.value(), signers, blockhash.value().blockhash);
    if (!transaction)
        return failed(texts.sign, transaction.error().message);
    // The signature exists as soon as signing is done, so the hooks can record it before anything
    // reaches the network.
    const Sending sending{transaction.value().signature(), blockhash.value().last_valid_block_height};
    if (hooks.keep) {
        if (auto kept = hooks.keep(sending, transaction.value()); !kept)
            return failed("", kept.error().display());
    }
    if (hooks.sending)
        hooks.sending(sending);
    // Passes on the same height the hooks were given, so a stored record and the wait for
    // confirmation agree on when the transaction expires.
    auto signature = client.send_and_confirm_transaction(transaction.value(), sending.last_valid_block_height);
    if (!signature) {
        SendError error = std::move(signature).error();
        if (!error.unknown() && hooks.failed)
            hooks.failed(sending.signature);
        // An unknown outcome keeps its text whole: it names the signature to look up, and no
        // caller's reason may turn it into a failure's.
        if (!error.unknown() && hooks.reason) {
            if (std::optional<std::string> reason = hooks.reason(error.message, transaction.value()))
                error.message = std::move(*reason);
        }
        // The prefix goes in last, so the reason hook sees the client's bare text and its
        // replacement is prefixed too.
        error.message.insert(0, texts.send);
        return fail(std::move(error));
    }
    if (hooks.confirmed)
        hooks.confirmed(signature.value());
    return signature.value();
}

Result<Signature, SendError> sign_and_send(const RpcClient& client, std::span<const Instruction> instructions,
                                           std::span<const Keypair* const> signers, const SendTexts& texts,
                                           const SendHooks& hooks) {
    // Captures only the view; the copy is made when the source is called, which happens before
    // this function returns.
    const InstructionSource known = [instructions]() -> Result<std::vector<Instruction>> {
        return std::vector<Instruction>(instructions.begin(), instructions.end());
    };
    return sign_and_send(client, known, signers, texts, hooks);
}

}  // namespace pelmor::solana
