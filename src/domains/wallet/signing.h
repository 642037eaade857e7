#pragma once
// The one way other domains get a wallet's signing key: the wallet's vault read through the
// session's connection. Commands that sign (token accounts, transfers, pools, swap orders) call
// this instead of reaching the session and the vault statement themselves.
//
// Any thread may call it; it blocks on the database. The vault wipes its secret when it dies:
// keep it no longer than the signing needs, and never put the secret into an error text.

#include <optional>
#include <string>
#include <string_view>

#include "core/errors.h"
#include "core/result.h"
#include "domains/wallet/errors.h"
#include "domains/wallet/records.h"
#include "platform/solana/keypair.h"

namespace pelmor::wallet {

// The wallet's keys (see load_wallet_vault). Fails with the session's error (NotUnsealed,
// MutexPoisoned) wrapped as WalletError, WalletNotFound(wallet_id) for an unknown or watch-only
// wallet, or Db. Callers treat the secret as a base58 Solana keypair.
[[nodiscard]] Result<WalletVault, WalletError> load_signing_vault(std::string_view wallet_id);

// Why a wallet's key pair could not be had: its vault could not be read (`vault`), or the stored
// secret is not a base58 Solana key pair (`key_reason`, the parser's reason, which never repeats
// the key). Each caller shows these with its own texts.
struct SigningKeyError {
    std::optional<WalletError> vault;
    std::string key_reason;
};

// A secret key's text (a vault's, or one the user typed) as a Solana key pair: Unicode white
// space trimmed at both ends, then the base58 text of a 64-byte key pair whose public half matches
// its seed. The failure is the parser's reason, which never repeats the key; each caller words it.
[[nodiscard]] Result<solana::Keypair> keypair_from_secret(std::string_view secret);

// The wallet's key pair from its stored secret key (keypair_from_secret); its own public half
// names the signer, the public key stored beside it is not used.
[[nodiscard]] Result<solana::Keypair, SigningKeyError> load_signing_keypair(std::string_view wallet_id);

}  // namespace pelmor::wallet
