#pragma once
// The errors of the box domain: a seed scan that found nothing usable (CryptoError, its text as
// it stands), and the box commands' failures (the session's, the database's, the scan's, or
// "Wallet Box not found: ID").

#include <string>
#include <string_view>

#include "core/errors.h"

namespace pelmor {

class CryptoError : public VariantError<error_detail::Prefixed<error_detail::OtherTag>> {
public:
    using Other = error_detail::Prefixed<error_detail::OtherTag>;
    using VariantError::VariantError;
    static CryptoError other(std::string text) { return Other{std::move(text)}; }
};

namespace error_detail {
struct WalletBoxNotFoundTag { static constexpr std::string_view prefix = "Wallet Box not found: "; };
struct CryptoTag {};
using CryptoWrap = Wrapped<CryptoError, CryptoTag>;
}  // namespace error_detail

class BoxError : public VariantError<error_detail::SessionWrap, error_detail::CryptoWrap, error_detail::DbWrap,
                                     error_detail::Prefixed<error_detail::WalletBoxNotFoundTag>> {
public:
    using Session = error_detail::SessionWrap;
    using Crypto = error_detail::CryptoWrap;
    using Db = error_detail::DbWrap;
    using WalletBoxNotFound = error_detail::Prefixed<error_detail::WalletBoxNotFoundTag>;
    using VariantError::VariantError;
    static BoxError wallet_box_not_found(std::string id) { return WalletBoxNotFound{std::move(id)}; }
};

}  // namespace pelmor
