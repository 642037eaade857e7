#pragma once
// The error of the token-account domain: a wallet's, the session's or the database's failure as
// it stands, or "Internal error: TEXT".

#include "domains/wallet/errors.h"

namespace pelmor {

using AccountError = SigningDomainError<struct AccountDomain>;

}  // namespace pelmor
