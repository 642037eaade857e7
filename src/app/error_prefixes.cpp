/*
 * Builds a table, fixed at compile time, that pairs the page's name for each kind of failure with
 * the text constant used by the code that writes it. The table lives in this translation unit only
 * and is handed out as a read-only span, so callers never copy it. Nothing here runs at start-up
 * and nothing can fail at run time.
 */
#include "app/error_prefixes.h"

#include <array>

#include "command/command.h"
#include "core/errors.h"
#include "core/warning.h"
#include "domains/account/net.h"
#include "domains/account/sync.h"
#include "domains/box/recovery.h"
#include "domains/mint/manager.h"
#include "domains/mint/net.h"
#include "domains/sol/transfer.h"
#include "domains/ultra/errors.h"
#include "domains/ultra/manager.h"
#include "domains/wallet/sync.h"
#include "platform/http/http_client.h"
#include "platform/solana/rpc_client.h"
#include "platform/solana/send.h"

namespace pelmor::app {
namespace {

// The row count is deduced from the initializers, so a new row needs no size change. Each text
// must be a compile-time constant, and a renamed writer constant stops the build here instead of
// leaving a stale copy.
constexpr std::array PREFIXES = {
    // The steps that wrap a failed read of the node in their own words.
    ErrorPrefix{"internal", INTERNAL_ERROR_PREFIX},
    ErrorPrefix{"blockhash", solana::BLOCKHASH_PREFIX},
    ErrorPrefix{"rent", mint::RENT_PREFIX},
    ErrorPrefix{"mintInfo", account::MINT_INFO_PREFIX},
    ErrorPrefix{"tokenAccounts", account::TOKEN_ACCOUNTS_PREFIX},
    ErrorPrefix{"tokenSupply", mint::TOKEN_SUPPLY_PREFIX},
    ErrorPrefix{"loadMints", account::LOAD_MINTS_PREFIX},
    ErrorPrefix{"scanBalance", box::SCAN_BALANCE_PREFIX},
    ErrorPrefix{"walletBalance", wallet::BALANCE_RPC_PREFIX},
    ErrorPrefix{"orderMismatch", error_detail::OrderMismatchTag::prefix},
    ErrorPrefix{"lookupTables", ultra::UNREADABLE_LOOKUP_TABLES_PREFIX},
    ErrorPrefix{"tokenAccountRent", ultra::UNREADABLE_ACCOUNT_RENT_PREFIX},
    ErrorPrefix{"unreadableAccount", ultra::UNREADABLE_ACCOUNT_PREFIX},
    ErrorPrefix{"unsynchronizedWallets", UNSYNCHRONIZED_WALLETS_PREFIX},
    // A request the node did not answer.
    ErrorPrefix{"requestFailed", http::REQUEST_FAILED_PREFIX},
    ErrorPrefix{"bodyTooLarge", http::BODY_TOO_LARGE_PREFIX},
    ErrorPrefix{"notAsked", solana::NOT_ASKED_AFTER_TIMEOUT_TEXT},
    ErrorPrefix{"httpStatus", solana::HTTP_STATUS_PREFIX},
    // A send whose outcome is unknown.
    ErrorPrefix{"solSend", sol::SEND_AND_CONFIRM_PREFIX},
    ErrorPrefix{"send", solana::SEND_PREFIX},
    ErrorPrefix{"outcomeUnknown", solana::OUTCOME_UNKNOWN_TEXT},
    // A mint list's row that the list holds already.
    ErrorPrefix{"listedSymbol", mint::LISTED_SYMBOL_PREFIX},
    ErrorPrefix{"listedAddress", mint::LISTED_ADDRESS_PREFIX},
};
// Compares the names only, pair by pair. Two rows may carry the same text without tripping it.
static_assert(command::distinct_names(PREFIXES), "a prefix is named twice");

}  // namespace

// The array has static storage, so the span and the rows behind it stay valid for the whole run.
std::span<const ErrorPrefix> error_prefixes() { return PREFIXES; }

}  // namespace pelmor::app
