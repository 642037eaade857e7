#pragma once
// The wallet records: the key scheme, the two records that carry wallets to the page (neither
// holds key material) and the vault record, the only one that does.

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "core/errors.h"
#include "core/result.h"
#include "domains/wallet/errors.h"
#include "platform/crypto/secret_string.h"

namespace pelmor::wallet {

enum class WalletKeyScheme { SolanaEd25519, EvmSecp256k1 };

// The same text in the column, the records and the argument.
inline constexpr std::array<std::string_view, 2> KEY_SCHEME_NAMES = {"solana_ed25519", "evm_secp256k1"};

[[nodiscard]] std::string_view key_scheme_text(WalletKeyScheme scheme);

// The reading of a stored `key_scheme` text: Unicode white space stripped at both ends, then an
// exact match. Otherwise Internal "invalid key_scheme '<stripped>', expected solana_ed25519|evm_secp256k1".
[[nodiscard]] Result<WalletKeyScheme, WalletError> read_key_scheme(std::string_view stored);

// The `keyScheme` argument as the decoder left it (already one of the two texts, or none):
// none means solana_ed25519.
[[nodiscard]] WalletKeyScheme key_scheme_of_argument(const std::optional<std::string>& argument);

// One row of `wallets`.
struct WalletRecord {
    std::string id;
    std::string box_id;
    std::string public_key;
    WalletKeyScheme key_scheme = WalletKeyScheme::SolanaEd25519;
    std::string title;
    std::string description;
};

// A wallet with the title of its box.
struct WalletWithBox {
    std::string id;
    std::string box_id;
    std::string box_title;
    std::string title;
    std::string public_key;
    WalletKeyScheme key_scheme = WalletKeyScheme::SolanaEd25519;
};

// The keys of one wallet as stored. For a Solana wallet `secret_key` is the base58 text of the
// 64-byte keypair; for an EVM wallet "0x" and 64 hex digits. Move-only: the secret is wiped when
// the record dies.
struct WalletVault {
    std::string wallet_id;
    std::string derivation_path;
    std::string public_key;
    crypto::SecretString secret_key;
};

}  // namespace pelmor::wallet
