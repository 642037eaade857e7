#pragma once
// The error of the wallet domain (and of the mint list's commands, which answer in its texts):
// the session's or the database's failure as it stands, "Wallet not found: ID", or
// "Internal error: TEXT".

#include <string>
#include <string_view>

#include "core/errors.h"

namespace pelmor {

namespace error_detail {
struct WalletNotFoundTag { static constexpr std::string_view prefix = "Wallet not found: "; };
}  // namespace error_detail

class WalletError : public VariantError<error_detail::SessionWrap, error_detail::DbWrap,
                                        error_detail::Prefixed<error_detail::WalletNotFoundTag>, error_detail::Internal> {
public:
    using Session = error_detail::SessionWrap;
    using Db = error_detail::DbWrap;
    using WalletNotFound = error_detail::Prefixed<error_detail::WalletNotFoundTag>;
    using Internal = error_detail::Internal;
    using VariantError::VariantError;
    static WalletError wallet_not_found(std::string text) { return WalletNotFound{std::move(text)}; }
    static WalletError internal(std::string text) { return Internal{std::move(text)}; }
};

namespace error_detail {
struct WalletTag {};
using WalletWrap = Wrapped<WalletError, WalletTag>;
}  // namespace error_detail

// The error of a domain that signs with a wallet's keys (token accounts, pools): a wallet's, the
// session's or the database's failure as it stands, the failure of sending a transaction as its
// own text says it ("send: " and the chain's refusal in words, "blockhash: ...": no fault of the
// program, so never labelled internal), or "Internal error: TEXT". `Domain` only keeps the
// domains' types apart.
template <typename Domain>
class SigningDomainError : public VariantError<error_detail::WalletWrap, error_detail::SessionWrap,
                                               error_detail::DbWrap, error_detail::Prefixed<error_detail::OtherTag>,
                                               error_detail::Internal> {
public:
    using Wallet = error_detail::WalletWrap;
    using Session = error_detail::SessionWrap;
    using Db = error_detail::DbWrap;
    using SendFailed = error_detail::Prefixed<error_detail::OtherTag>;
    using Internal = error_detail::Internal;
    using SigningDomainError::VariantError::VariantError;
    static SigningDomainError send_failed(std::string text, Outcome outcome = Outcome::Failed) {
        return SendFailed{std::move(text), outcome};
    }
    static SigningDomainError internal(std::string text, Outcome outcome = Outcome::Failed) {
        return Internal{std::move(text), outcome};
    }
};

}  // namespace pelmor
