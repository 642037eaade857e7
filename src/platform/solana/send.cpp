#include "platform/solana/send.h"

#include <string>

namespace pelmor::solana {

Result<Signature> sign_and_send(const RpcClient& client, std::span<const Instruction> instructions,
                                std::span<const Keypair* const> signers, const SendTexts& texts,
                                const std::function<void()>& before_send) {
    auto blockhash = client.get_latest_blockhash();
    if (!blockhash)
        return fail_text(std::string(texts.blockhash) + blockhash.error().message);
    auto transaction = Transaction::build_and_sign(instructions, signers, blockhash.value());
    if (!transaction)
        return fail_text(std::string(texts.sign) + transaction.error().message);
    if (before_send)
        before_send();
    auto signature = client.send_and_confirm_transaction(transaction.value());
    if (!signature)
        return fail_text(std::string(texts.send) + signature.error().message);
    return signature.value();
}

}  // namespace pelmor::solana
