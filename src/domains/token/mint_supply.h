#pragma once
// The mint list with each mint's supply as the network reports it, for the account
// synchronization and the mint list's own command.
//
// Runs on the caller's thread and blocks it for one network request per mint with a valid
// address, one after the other. Keeps nothing between calls.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/errors.h"
#include "core/result.h"
#include "platform/sqlite/connection.h"

namespace pelmor::token {

struct MintWithSupply {
    std::string id;
    std::string symbol;
    std::string address;
    uint8_t decimals = 0;
    // The raw supply in base units (not scaled by the decimals); none when the address is no
    // public key, the request failed or its amount is no number.
    std::optional<double> supply;
};

// Asks the network for the raw supply of the mint at `address` (the stored text, unchanged):
// the amount's decimal text, or none when the address is no public key or the request fails.
using SupplySource = std::function<std::optional<std::string>(std::string_view address)>;

// The `mints` rows ordered by their symbols with ASCII letters folded, each with its supply from
// `source`. A failure of the query or of a row is WalletError Db and no list.
[[nodiscard]] Result<std::vector<MintWithSupply>, WalletError> list_mints_with_supply(sqlite::Connection& connection,
                                                                                    const SupplySource& source);

// The same for the session: its connection (WalletError Session when none) and one blocking RPC
// client asking getTokenSupply for every address that parses as a public key.
[[nodiscard]] Result<std::vector<MintWithSupply>, WalletError> list_mints_with_supply();

// The supply of an amount text: a decimal number, or none.
[[nodiscard]] std::optional<double> parse_supply_amount(std::string_view text);

}  // namespace pelmor::token
