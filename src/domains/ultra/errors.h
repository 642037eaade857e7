#pragma once
// The error of the swap-order domain: a wallet's or the HTTP client's failure as it stands, the
// aggregator's refusal ("Ultra API error: "), a transaction that could not be signed
// ("sign tx: "), or one that does not do what its order says.

#include <string>
#include <string_view>

#include "core/errors.h"
#include "domains/wallet/errors.h"

namespace pelmor {

namespace error_detail {
struct ApiTag { static constexpr std::string_view prefix = "Ultra API error: "; };
struct SignTxTag { static constexpr std::string_view prefix = "sign tx: "; };
struct OrderMismatchTag { static constexpr std::string_view prefix = "order transaction does not match the order: "; };
}  // namespace error_detail

class UltraError
    : public VariantError<error_detail::WalletWrap, error_detail::HttpWrap, error_detail::Prefixed<error_detail::ApiTag>,
                          error_detail::Prefixed<error_detail::SignTxTag>,
                          error_detail::Prefixed<error_detail::OrderMismatchTag>> {
public:
    using Wallet = error_detail::WalletWrap;
    using Http = error_detail::HttpWrap;
    using Api = error_detail::Prefixed<error_detail::ApiTag>;
    // The order's transaction could not be signed with the wallet's key.
    using Sign = error_detail::Prefixed<error_detail::SignTxTag>;
    // The order's transaction, simulated before signing, does what its order does not say (or
    // could not be simulated): nothing is signed or sent.
    using Mismatch = error_detail::Prefixed<error_detail::OrderMismatchTag>;
    using VariantError::VariantError;
    static UltraError api(std::string text) { return Api{std::move(text)}; }
    static UltraError sign(std::string text) { return Sign{std::move(text)}; }
    static UltraError mismatch(std::string text) { return Mismatch{std::move(text)}; }
};

}  // namespace pelmor
