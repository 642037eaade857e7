#pragma once
// The statement of the token helpers over the `mints` table.
//
// Runs on the connection it is given (the session's shared connection); any thread may call it.

#include <vector>

#include "core/errors.h"
#include "core/result.h"
#include "domains/token/mint_supply.h"
#include "platform/sqlite/connection.h"

namespace pelmor::token::db {

// The `mints` rows ordered by their symbols with ASCII letters folded, without supplies; the
// first row that does not read fails the list.
[[nodiscard]] Result<std::vector<MintWithSupply>, DbError> list_mints(sqlite::Connection& connection);

}  // namespace pelmor::token::db
