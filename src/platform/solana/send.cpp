#include "platform/solana/send.h"

#include <string>

namespace pelmor::solana {

Result<Signature, SendError> sign_and_send(const RpcClient& client, std::span<const Instruction> instructions,
                                           std::span<const Keypair* const> signers, const SendTexts& texts,
                                           const SendHooks& hooks) {
    const auto failed = [](std::string_view prefix, const std::string& reason) {
        return fail(SendError{SendError::Outcome::Failed, std::string(prefix) + reason});
    };
    auto blockhash = client.get_latest_blockhash_with_context();
    if (!blockhash)
        return failed(texts.blockhash, blockhash.error().message);
    auto transaction = Transaction::build_and_sign(instructions, signers, blockhash.value().blockhash);
    if (!transaction)
        return failed(texts.sign, transaction.error().message);
    const Sending sending{transaction.value().signature(), blockhash.value().last_valid_block_height};
    if (hooks.sending)
        hooks.sending(sending);
    auto signature = client.send_and_confirm_transaction(transaction.value(), sending.last_valid_block_height);
    if (!signature) {
        SendError error = std::move(signature).error();
        if (!error.unknown() && hooks.failed)
            hooks.failed(sending.signature);
        error.message.insert(0, texts.send);
        return fail(std::move(error));
    }
    return signature.value();
}

}  // namespace pelmor::solana
