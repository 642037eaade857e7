#include "domains/wallet/records.h"

#include "core/text.h"

namespace pelmor::wallet {

std::string_view key_scheme_text(WalletKeyScheme scheme) {
    switch (scheme) {
    case WalletKeyScheme::solana_ed25519: return "solana_ed25519";
    case WalletKeyScheme::evm_secp256k1: return "evm_secp256k1";
    }
    return "solana_ed25519";
}

Result<WalletKeyScheme, WalletError> read_key_scheme(std::string_view stored) {
    std::string_view stripped = trim_unicode(stored);
    if (stripped == "solana_ed25519")
        return WalletKeyScheme::solana_ed25519;
    if (stripped == "evm_secp256k1")
        return WalletKeyScheme::evm_secp256k1;
    return fail(WalletError::internal("invalid key_scheme " + shown_value(stripped, Quote::Single) +
                                      ", expected solana_ed25519|evm_secp256k1"));
}

WalletKeyScheme key_scheme_of_argument(const std::optional<std::string>& argument) {
    if (argument && *argument == "evm_secp256k1")
        return WalletKeyScheme::evm_secp256k1;
    return WalletKeyScheme::solana_ed25519;
}

}  // namespace pelmor::wallet
