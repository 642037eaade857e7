#pragma once
// The reason of a failed transaction in words, for the failures a user of this program meets and
// can act on: a signer that is not the authority an instruction needs, a frozen account, too few
// tokens or lamports. The chain reports them as numbers ("custom program error: 0x4") whose
// meaning depends on the program and on the instruction that failed, both of which only the
// transaction itself names.
//
// Pure functions; any thread.

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "platform/solana/transaction.h"

namespace pelmor::solana {

// The words for `error` (a TransactionError as the node writes it in JSON) of a transaction made
// of `message`, or none when the failure is not one of the known ones.
[[nodiscard]] std::optional<std::string> known_failure_reason(const nlohmann::json& error, const Message& message);

}  // namespace pelmor::solana
