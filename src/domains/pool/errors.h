#pragma once
// The error of the pool domain: a wallet's, the session's or the database's failure as it
// stands, or "Internal error: TEXT".

#include <string>

#include "core/errors.h"
#include "domains/wallet/errors.h"

namespace pelmor {

class PoolError : public VariantError<error_detail::WalletWrap, error_detail::SessionWrap, error_detail::DbWrap,
                                      error_detail::Internal> {
public:
    using Wallet = error_detail::WalletWrap;
    using Session = error_detail::SessionWrap;
    using Db = error_detail::DbWrap;
    using Internal = error_detail::Internal;
    using VariantError::VariantError;
    static PoolError internal(std::string text) { return Internal{std::move(text)}; }
};

}  // namespace pelmor
