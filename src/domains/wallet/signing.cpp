/*
 * Loads a wallet's stored secret through the session's connection and parses it into a Solana key
 * pair, keeping a vault failure apart from a key failure.
 */
#include "domains/wallet/signing.h"

#include "core/text.h"
#include "domains/wallet/db.h"
#include "domains/wallet/errors.h"
#include "session/global_session.h"

namespace pelmor::wallet {

Result<WalletVault, WalletError> load_signing_vault(std::string_view wallet_id) {
    auto connection = TRY(session::session_connection());
    return load_wallet_vault(*connection, wallet_id);
}

Result<solana::Keypair> keypair_from_secret(std::string_view secret) {
    return solana::Keypair::from_base58(trim_unicode(secret));
}

Result<solana::Keypair, SigningKeyError> load_signing_keypair(std::string_view wallet_id) {
    auto vault = load_signing_vault(wallet_id);
    // Exactly one side of the error is filled: `vault` here, `key_reason` below.
    if (!vault)
        return fail(SigningKeyError{std::move(vault).error(), {}});
    auto keypair = keypair_from_secret(vault->secret_key.view());
    if (!keypair)
        return fail(SigningKeyError{std::nullopt, std::move(keypair).error().message});
    return std::move(keypair).value();
}

}  // namespace pelmor::wallet
