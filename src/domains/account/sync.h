#pragma once
// Synchronization of the `accounts` table from the network: every token account that the SPL
// Token and Token-2022 programs hold for an owner is read (parsed JSON) and written with the
// origin "transfer-sync". Rows are only added or updated, never removed: an account the node no
// longer reports keeps its last row.
//
// Each takes the connection it reads and writes and the RPC client it asks. The network requests
// block the calling thread (up to the client's time-out each). All reads of an owner end before
// its first write. Keeps nothing between calls; any thread may call.

#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/errors.h"
#include "core/result.h"
#include "domains/account/errors.h"
#include "domains/account/records.h"
#include "domains/token/mint_supply.h"
#include "platform/solana/rpc_client.h"
#include "platform/sqlite/connection.h"

namespace pelmor::account {

// The beginnings of a failed read of a wallet's token accounts and of the mint list, which the
// page reads to tell a node that could not be reached (app/error_prefixes.h).
inline constexpr std::string_view TOKEN_ACCOUNTS_PREFIX = "get_token_accounts_by_owner: ";
inline constexpr std::string_view LOAD_MINTS_PREFIX = "load mints failed: ";

// A listed mint's symbol and decimals, keyed by its address in lower case; a later mint of the
// list replaces an earlier one with the same key.
struct ListedMint {
    std::string symbol;
    uint8_t decimals = 0;
};
using MintLookup = std::unordered_map<std::string, ListedMint>;

[[nodiscard]] MintLookup build_mint_lookup(const std::vector<token::MintWithSupply>& mints);

// The failure of reading the mint list: Internal "load mints failed: " and the reason.
[[nodiscard]] AccountError mint_list_failure(std::string_view reason);

// Where a synchronization takes the mint list from: the stored list (its symbols, never the
// node's supplies, which a synchronization does not use), read the first time an owner needs it,
// then kept for the owners after it. A reading that fails is not kept, so the next owner reads
// again. Lives for one synchronization of all wallets; one thread.
class MintList {
public:
    // The mint_list_failure with the engine's text when the list cannot be read.
    [[nodiscard]] Result<const MintLookup*, AccountError> lookup(sqlite::Connection& connection);

private:
    std::optional<MintLookup> m_lookup;
};

// One account of the node's as read_token_account_rows reads each (the account must not be in
// the encoded form, which that reading skips).
[[nodiscard]] Result<TokenAccountRow, AccountError> read_token_account_row(const solana::Pubkey& owner,
                                                                        const solana::KeyedParsedAccount& account,
                                                                        const MintLookup& mints);

// Turns the node's accounts of `owner` (SPL Token first, then Token-2022) into rows, sorted stably
// by the lower-cased symbol. Accounts not in the parsed form are skipped; a parsed account without
// an object "info", a text "mint" or an object "tokenAmount", with an address or mint that is no
// base58 public key, or whose "owner" is not `owner` fails the whole reading (Internal), so that
// nothing of such an answer is written.
[[nodiscard]] Result<std::vector<TokenAccountRow>, AccountError> read_token_account_rows(
    const solana::Pubkey& owner, const std::vector<solana::KeyedParsedAccount>& accounts, const MintLookup& mints);

// The owner's token accounts under one token program, as the node lists them.
[[nodiscard]] Result<std::vector<solana::KeyedParsedAccount>, AccountError> fetch_token_accounts_by_program(
    const solana::RpcClient& client, const solana::Pubkey& owner, const solana::Pubkey& program);

// Reads (never writes) the token accounts of `owner` (trimmed before parsing), with the mint list
// of `mints`, or a list of its own.
[[nodiscard]] Result<std::vector<TokenAccountRow>, AccountError> fetch_owner_token_accounts(
    sqlite::Connection& connection, const solana::RpcClient& client, std::string_view owner, MintList& mints);
[[nodiscard]] Result<std::vector<TokenAccountRow>, AccountError> fetch_owner_token_accounts(
    sqlite::Connection& connection, const solana::RpcClient& client, std::string_view owner);

// Upserts the rows with the origin "transfer-sync" for every wallet whose key is `owner` exactly
// as given, in transactions of a thousand rows (db::upsert_changed_accounts): only the rows whose
// values differ from the stored ones are written. An owner that is no wallet writes nothing. The
// first failing upsert ends the work; the rows written before it stay.
[[nodiscard]] Status<AccountError> write_owner_rows(sqlite::Connection& connection, std::string_view owner,
                                                    const std::vector<TokenAccountRow>& rows);

// Reads the owner's accounts and writes them (write_owner_rows).
[[nodiscard]] Status<AccountError> sync_wallet_accounts_to_db(sqlite::Connection& connection,
                                                              const solana::RpcClient& client, std::string_view owner,
                                                              MintList& mints);
[[nodiscard]] Status<AccountError> sync_wallet_accounts_to_db(sqlite::Connection& connection,
                                                              const solana::RpcClient& client, std::string_view owner);

// How a synchronization of all wallets went: of the wallets with a Solana key, how many there
// were and how many failed, and the text of the first failure.
struct SyncSummary {
    size_t wallets = 0;
    size_t failed = 0;
    std::string first_failure;
};

// Wallets whose token accounts sync_all_accounts asks for in one request: a JSON-RPC batch of
// 100 calls, both token programs for each wallet.
inline constexpr size_t WALLETS_PER_ACCOUNT_BATCH = 50;

// Synchronizes every wallet of the database, one after the other, with one reading of the mint
// list. A failing wallet is one "warning: " line on `warnings` and the next wallet goes on; only
// the wallet query fails. The summary lets the caller report the wallets that failed.
// The token accounts are read WALLETS_PER_ACCOUNT_BATCH wallets a request, before the first of
// them is written; answers, rows and warnings are those of reading each wallet on its own (a
// batch the node does not answer is asked wallet by wallet). Once a request has timed out the
// node is asked nothing more: each wallet not read yet fails with the client's
// NOT_ASKED_AFTER_TIMEOUT_TEXT, and those of the batch that timed out with its time-out.
[[nodiscard]] Result<SyncSummary, AccountError> sync_all_accounts(sqlite::Connection& connection,
                                                                  const solana::RpcClient& client,
                                                                  std::ostream& warnings);

// Full Unicode lower-casing of UTF-8 text (code point by code point); invalid bytes stay.
[[nodiscard]] std::string unicode_lower(std::string_view text);

}  // namespace pelmor::account
