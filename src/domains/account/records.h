#pragma once
// The records of the token-account domain: the values one `accounts` row is written from
// (`AccountUpsert`) and one token account as the page lists it (`TokenAccountRow`).
//
// Plain values; safe to copy and to use from any thread.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "command/invoke.h"
#include "core/row_window.h"

namespace pelmor::account {

// Where an `accounts` row came from; the last writer's origin is the one kept.
inline constexpr const char* ORIGIN_TRANSFER_SYNC = "transfer-sync";
inline constexpr const char* ORIGIN_LOCAL_CREATE = "local-create";
inline constexpr const char* ORIGIN_INTERNAL = "internal";

// The values of one `accounts` row; the owner's public key travels beside it.
struct AccountUpsert {
    std::string ata_address;
    std::string mint_address;
    // "classic" or "2022" from the synchronization; a program's base58 id from the recordings
    // after an account or mint creation, until the next synchronization replaces it.
    std::string program;
    // Stored in the signed INTEGER column with the same 64 bits.
    uint64_t raw_balance = 0;
    uint8_t decimals = 0;
    bool is_frozen = false;
    std::string origin;
};

// One token account as the page lists it.
struct TokenAccountRow {
    std::string owner;
    std::string address;
    std::string mint;
    std::string token_symbol;
    double balance = 0.0;
    uint64_t raw_balance = 0;
    uint8_t decimals = 0;
    bool is_frozen = false;
    std::string program;
};

// The token accounts of one wallet, as the page lists them.
struct WalletAccounts {
    std::string wallet_id;
    std::vector<TokenAccountRow> accounts;
};

// How many token accounts a wallet lists.
struct WalletAccountCount {
    std::string wallet_id;
    uint64_t count = 0;
};

// How many token accounts a wallet has, and how many of them have a mint of the mint list.
struct AccountCounts {
    uint64_t all = 0;
    uint64_t listed = 0;
    uint64_t unlisted = 0;
};

// The row as a JSON object, members in declared order; a balance that is not finite is null.
[[nodiscard]] command::OrderedJson to_json(const TokenAccountRow& row);
[[nodiscard]] command::OrderedJson to_json(const std::vector<TokenAccountRow>& rows);
// {"<wallet id>": [rows], ...} in the order of `wallets`, each wallet id once (the rows' texts
// are moved into the answer).
[[nodiscard]] command::OrderedJson to_json(std::vector<WalletAccounts>&& wallets);
// {"<wallet id>": n, ...} in the order of `counts`, each wallet id once.
[[nodiscard]] command::OrderedJson to_json(std::vector<WalletAccountCount>&& counts);
// {"all": n, "mint": n, "ata": n}: the counts under the page's filter words.
[[nodiscard]] command::OrderedJson to_json(const AccountCounts& counts);

}  // namespace pelmor::account
