#pragma once
// The mint list with each mint's supply as the network reports it, for the account
// synchronization and the mint list's own command.
//
// Runs on the caller's thread and blocks it on the network: the supplies of up to 100 mints are
// read in one request, the first request alone and then up to MAX_SUPPLY_BATCHES_IN_FLIGHT at
// once on threads of its own that end before it returns. Keeps nothing between calls.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/errors.h"
#include "core/result.h"
#include "core/row_window.h"
#include "platform/solana/rpc_client.h"
#include "platform/sqlite/connection.h"

namespace pelmor::token {

struct MintWithSupply {
    std::string id;
    std::string symbol;
    std::string address;
    uint8_t decimals = 0;
    // The raw supply in base units (not scaled by the decimals); none when the address is no
    // public key, the request failed or its amount is no raw amount.
    std::optional<double> supply;
    // Why there is no supply (the node could not be reached, the address is no mint of the
    // node's cluster, ...), so that the page can say it; none with a supply, or when not known.
    std::optional<std::string> supply_error;
    // The decimals the chain reports for the mint, read with its supply; the list's `decimals`
    // are what was typed when the entry was added and may differ. None without a supply.
    std::optional<uint8_t> chain_decimals;
};

// What the network said of the supplies of a list of mints, in the list's order: each amount's
// decimal text, or none; and where there is none, why (the client's text, or the reading's own).
// `failures` is empty when the reasons are not known, else as long as `amounts`.
struct SupplyAnswers {
    std::vector<std::optional<std::string>> amounts;
    std::vector<std::string> failures;
    // Each mint's decimals as the chain reports them, where an amount was read; empty when not known.
    std::vector<std::optional<uint8_t>> decimals;

    SupplyAnswers() = default;
    // Amounts whose missing ones have no known reason.
    SupplyAnswers(std::vector<std::optional<std::string>> amounts_without_reasons)
        : amounts(std::move(amounts_without_reasons)) {}
};

// Asks the network for the raw supplies of the mints at `addresses` (the stored texts, unchanged,
// in list order): one answer per address, the amount's decimal text, or none when the address is
// no public key or the network does not give the mint's supply.
using SupplySource = std::function<SupplyAnswers(const std::vector<std::string>& addresses)>;

// The `mints` rows ordered by their symbols with ASCII letters folded, each with its supply from
// `source`; the rows of `window` only when it names some, and only their supplies are asked for.
// A failure of the query or of a row is the DbError and no list.
[[nodiscard]] Result<std::vector<MintWithSupply>, DbError> list_mints_with_supply(sqlite::Connection& connection,
                                                                                    const SupplySource& source,
                                                                                    const RowWindow& window = {});

// Requests of one reading of supplies that wait on the node at the same time.
inline constexpr size_t MAX_SUPPLY_BATCHES_IN_FLIGHT = 4;

// The supplies of `addresses` from the node of `config`, as a SupplySource answers them. The
// addresses that parse as public keys are read up to 100 mints a request from the mint accounts;
// a mint whose supply that reading cannot vouch for, and every mint of a request that fails, is
// asked for with getTokenSupply on its own, so each supply is the one getTokenSupply gives. The
// first request is sent alone; the others up to MAX_SUPPLY_BATCHES_IN_FLIGHT at a time, the
// answer in list order all the same. Once a request has timed out the node is asked nothing
// more: the mints not read yet have no supply (NOT_ASKED_AFTER_TIMEOUT_TEXT as their reason).
[[nodiscard]] SupplyAnswers read_mint_supplies(solana::ClientConfig config, const std::vector<std::string>& addresses);

// The same with the supplies from the node of `client`.
[[nodiscard]] Result<std::vector<MintWithSupply>, DbError> list_mints_with_supply(sqlite::Connection& connection,
                                                                                    const solana::RpcClient& client,
                                                                                    const RowWindow& window = {});

// A decimal number (an optional sign, digits, fraction and exponent), or none.
[[nodiscard]] std::optional<double> parse_decimal_number(std::string_view text);

// The supply of an amount text: a decimal number that a raw amount can be (see is_raw_amount), or
// none; a node's negative, infinite or over-64-bit supply is no supply.
[[nodiscard]] std::optional<double> parse_supply_amount(std::string_view text);

}  // namespace pelmor::token
