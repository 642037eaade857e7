// An order's transaction and the node's answers to its preview, checked as an execution checks
// it before signing: the input is a 2-byte little-endian length, that many bytes of wire
// transaction, then the node's answer bodies in the order they are asked for (the lookup tables,
// the accounts before, again when they name a multisig of the wallet, the simulation, the mints
// and rents of new token accounts), separated by NUL bytes.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "domains/ultra/manager.h"
#include "platform/solana/instruction.h"

namespace {

// Answers the requests in turn with the bodies given; an empty object once they are used up.
class ScriptedAnswers final : public pelmor::http::Transport {
public:
    explicit ScriptedAnswers(std::vector<std::string> bodies) : m_bodies(std::move(bodies)) {}
    pelmor::Result<pelmor::http::Response, pelmor::http::SendFailure> send(const pelmor::http::Request&) const override {
        return pelmor::http::Response{200, next()};
    }

private:
    std::string next() const { return m_next < m_bodies.size() ? m_bodies[m_next++] : std::string("{}"); }

    std::vector<std::string> m_bodies;
    mutable size_t m_next = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace pelmor;
    if (size < 2)
        return 0;
    const size_t length = data[0] | size_t{data[1]} << 8;
    if (length > size - 2)
        return 0;
    auto transaction = solana::VersionedTransaction::deserialize(std::span(data + 2, length));
    if (!transaction || transaction->message().static_account_keys.empty())
        return 0;

    std::vector<std::string> bodies(1);
    for (size_t at = 2 + length; at < size; ++at) {
        if (data[at] == 0)
            bodies.emplace_back();
        else
            bodies.back().push_back(static_cast<char>(data[at]));
    }
    solana::ClientConfig config;
    config.url = "http://127.0.0.1:1/devnet";
    const solana::RpcClient client(config, std::make_shared<ScriptedAnswers>(std::move(bodies)));
    // The last signer as the wallet (the fee payer when it signs alone), selling SOL for a token:
    // fees, wrapped SOL, new accounts' rent and the output all count.
    const auto& message = transaction->message();
    const size_t signers = std::min<size_t>(message.header.num_required_signatures, message.static_account_keys.size());
    const solana::Pubkey wallet = message.static_account_keys[signers == 0 ? 0 : signers - 1];
    const ultra::Trade trade{{solana::native_mint_id(), 1'000'000'000}, solana::spl_token_program_id(), 1'000};
    (void)ultra::check_order_transaction(client, *transaction, wallet, trade);
    return 0;
}
