/*
 * Converts key schemes between the enum and their texts, using the position in `KEY_SCHEME_NAMES`
 * as the enum value, so both must keep the same order.
 */
#include "domains/wallet/records.h"

#include "core/text.h"
#include "domains/wallet/errors.h"

namespace pelmor::wallet {

std::string_view key_scheme_text(WalletKeyScheme scheme) { return KEY_SCHEME_NAMES[static_cast<size_t>(scheme)]; }

Result<WalletKeyScheme, WalletError> read_key_scheme(std::string_view stored) {
    std::string_view stripped = trim_unicode(stored);
    for (size_t i = 0; i < KEY_SCHEME_NAMES.size(); ++i) {
        if (stripped == KEY_SCHEME_NAMES[i])
            return static_cast<WalletKeyScheme>(i);
    }
    return fail(WalletError::internal("invalid key_scheme " + shown_value(stripped, Quote::Single) +
                                      ", expected solana_ed25519|evm_secp256k1"));
}

// The fallback also covers an unknown text, without an error: only an exact "evm_secp256k1"
// selects EVM.
WalletKeyScheme key_scheme_of_argument(const std::optional<std::string>& argument) {
    if (argument && *argument == key_scheme_text(WalletKeyScheme::EvmSecp256k1))
        return WalletKeyScheme::EvmSecp256k1;
    return WalletKeyScheme::SolanaEd25519;
}

}  // namespace pelmor::wallet
