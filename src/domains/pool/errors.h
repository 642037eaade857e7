#pragma once
// The error of the pool domain: a wallet's, the session's or the database's failure as it
// stands, or "Internal error: TEXT".

#include "domains/wallet/errors.h"

namespace pelmor {

using PoolError = SigningDomainError<struct PoolDomain>;

}  // namespace pelmor
