#include "domains/ultra/manager.h"

#include "core/text.h"
#include "domains/wallet/signing.h"
#include "platform/crypto/base64.h"
#include "platform/solana/versioned_transaction.h"

namespace pelmor::ultra {
namespace {

// The wallet's key pair from its stored secret key; the public key stored beside it is not used.
Result<solana::Keypair, UltraError> load_signing_keypair(std::string_view wallet_id) {
    auto vault = wallet::load_signing_vault(wallet_id);
    if (!vault)
        return fail(UltraError(std::move(vault).error()));
    auto keypair = solana::Keypair::from_base58(trim_unicode(vault->secret_key.view()));
    if (!keypair)
        return fail(UltraError::sign("wallet key is not a base58 Solana keypair: " + keypair.error().message));
    return std::move(keypair).value();
}

}  // namespace

Result<UltraOrderFull, UltraError> get_order(OrderRequest request) {
    request.wallet_pubkey = std::string(trim_unicode(request.wallet_pubkey));
    request.input_mint = std::string(trim_unicode(request.input_mint));
    request.output_mint = std::string(trim_unicode(request.output_mint));
    return request_order(request);
}

Result<std::string, UltraError> sign_order_transaction(std::string_view transaction_base64,
                                                       const solana::Keypair& signer) {
    auto wire = crypto::base64_decode(trim_unicode(transaction_base64));
    if (!wire)
        return fail(UltraError::sign("the order's transaction is not base64"));
    auto transaction = solana::VersionedTransaction::deserialize(wire.value());
    if (!transaction)
        return fail(UltraError::sign(transaction.error().message));
    if (!transaction->sign(signer))
        return fail(UltraError::sign("wallet " + signer.pubkey().to_base58() +
                                     " is not a required signer of the order's transaction"));
    return crypto::base64_encode(transaction->serialize());
}

Result<UltraExecuteResponse, UltraError> execute_order(std::string_view wallet_id, std::string_view transaction_base64,
                                                       std::string_view request_id) {
    const std::string signed_transaction = TRY(([&]() -> Result<std::string, UltraError> {
        const solana::Keypair signer = TRY(load_signing_keypair(wallet_id));
        return sign_order_transaction(transaction_base64, signer);
    })());
    return request_execute(signed_transaction, request_id);
}

}  // namespace pelmor::ultra
