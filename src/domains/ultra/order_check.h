#pragma once
// The proof, before the wallet signs an order's transaction, that its effect on everything the
// wallet controls is exactly the trade asked for (ultra/order_terms): the node simulates the
// transaction, and the accounts it may write are compared before and after. The aggregator holds
// the signed transaction and sends it when it likes, so the proof relies only on what it cannot
// change after the check (ultra/order_instructions).
//
// What the wallet controls: its system account; every token account owned by the wallet or by an
// SPL multisig that lists the wallet among its signers (a "controlled key"); every other account
// whose data names a controlled key (a mint it may mint or freeze, a nonce, stake or vote account,
// a lookup table or program it may change, the multisig itself). Multisigs are found among all the
// accounts the transaction names, those it loads from lookup tables included. A multisig counts as
// the wallet itself (as owner of what the wallet receives, as delegate or close authority) only
// where its other signers cannot reach its threshold without the wallet; what any multisig that
// lists the wallet holds still counts when it loses, never when it gains.
//
// What counts as the wallet's: the lamports of its system account and, for each mint, the raw
// amount in its token accounts (wrapped SOL counting as SOL). Lamports held by token accounts are
// never the wallet's: rent it puts into one is spent, rent that comes out must come back to it.
//
// The transaction is signed only when all of these hold:
// - it calls only the built-in programs and the swap programs of the settings, and no instruction
//   of a built-in program pays the wallet an amount that another key may change before the order
//   lands, or makes the wallet pay for an account it will not own (ultra/order_instructions);
// - the wallet gives at most the asked input, the network fee it pays, and the rent of the token
//   accounts it makes for itself, counted for one account each of the input's wrapped SOL and the
//   output mint, at most the rent of a standard account of their mint;
// - it receives at least the trade's least output of the output mint, in accounts the wallet
//   itself owns (its system account for SOL);
// - a token account it controlled still exists with the same owner, or was closed with its
//   lamports back to the wallet; a controlled token account the transaction changes or makes has
//   no delegate, no close authority and no freeze on it but the controlled keys', and changes in
//   nothing but its balance (and the fees a Token-2022 mint withholds in it); a token account
//   that becomes the wallet's has the standard data of its mint's associated account apart from
//   its balance, and only one that did not exist before counts as made for it;
// - no other controlled account changes, and the wallet's own account keeps its owner and data;
// - the transaction expires with its blockhash (no durable nonce) and asks no priority fee above
//   the ceiling of the settings when the wallet pays it.
//
// Pure functions over values; safe from any thread. A failure's message is the reason shown after
// "order transaction does not match the order: ".

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "core/result.h"
#include "domains/ultra/order_instructions.h"
#include "domains/ultra/order_terms.h"
#include "platform/solana/rpc_client.h"
#include "platform/solana/versioned_transaction.h"

namespace pelmor::ultra {

// The program that owns address lookup tables.
[[nodiscard]] const solana::Pubkey& address_lookup_table_program_id();

// The addresses that `lookup` loads from its table's account (none when the table is missing):
// its writable ones, then its read-only ones, in the order the lookup names them.
struct LoadedAddresses {
    std::vector<solana::Pubkey> writable;
    std::vector<solana::Pubkey> readonly;
};
[[nodiscard]] Result<LoadedAddresses> loaded_addresses(const solana::AddressTableLookup& lookup,
                                                       const std::optional<solana::AccountInfo>& table);

// The accounts to compare: the wallet first, then every account the message may write (the
// writable static keys, then `loaded_writable`), each once.
[[nodiscard]] std::vector<solana::Pubkey> accounts_to_compare(const solana::VersionedMessage& message,
                                                              std::span<const solana::Pubkey> loaded_writable,
                                                              const solana::Pubkey& wallet);

// Every account the message names: `compared` first (as accounts_to_compare answers them), then
// the read-only static keys and `loaded_readonly`, each once.
[[nodiscard]] std::vector<solana::Pubkey> accounts_named(const solana::VersionedMessage& message,
                                                         std::span<const solana::Pubkey> compared,
                                                         std::span<const solana::Pubkey> loaded_readonly);

// What the runtime charges the message's fee payer: 5,000 lamports for each signature (those that
// precompile instructions check included), and the priority fee, the compute-unit price times the
// unit limit the message sets (at most 1,400,000), or when it sets none the runtime's default
// limit: 3,000 units for each instruction of a built-in program, 200,000 for any other.
struct NetworkFee {
    uint64_t signatures = 0;
    uint64_t priority = 0;
    [[nodiscard]] uint64_t total() const;
};
[[nodiscard]] NetworkFee network_fee(const solana::VersionedMessage& message);

// Whether the fee payer's priority fee stays within `ceiling` lamports; the failure says so.
[[nodiscard]] Status<Error> check_priority_fee(const NetworkFee& fee, uint64_t ceiling);

// Whether the message keeps to its blockhash: a first instruction that advances a nonce account
// would make it valid for as long as the nonce is not advanced again.
[[nodiscard]] Status<Error> check_expires_with_blockhash(const solana::VersionedMessage& message);

// A token account of the SPL Token or Token-2022 program, read from its data; none for any other
// account (uninitialised, a mint, a multisig, another program's).
struct TokenAccountState {
    solana::Pubkey mint;
    solana::Pubkey owner;
    uint64_t amount = 0;
    std::optional<solana::Pubkey> delegate;
    uint64_t delegated_amount = 0;
    bool is_native = false;
    bool frozen = false;
    std::optional<solana::Pubkey> close_authority;
};
[[nodiscard]] std::optional<TokenAccountState> read_token_account(const solana::AccountInfo& account);

// An initialised SPL multisig of either token program: `m` of the keys in `signers` must sign (a
// key listed twice counts twice).
struct MultisigState {
    uint8_t m = 0;
    std::vector<solana::Pubkey> signers;
};
[[nodiscard]] std::optional<MultisigState> read_multisig(const solana::AccountInfo& account);

// The size of a standard token account of `mint` (an account of either token program): 165 bytes
// for the classic program; for Token-2022 the size of the mint's associated account, its base, the
// account-type byte and the extensions the mint requires of its accounts, with the immutable owner
// every associated account has.
[[nodiscard]] Result<uint64_t> standard_account_size(const solana::AccountInfo& mint);

// What the check keeps of one state of an account, so that accounts of several MiB (order books)
// need not stay in memory: its lamports and owner, its data's size and digest, its reading as a
// token account or multisig, and the first of the controlled keys its data names anywhere.
struct AccountState {
    uint64_t lamports = 0;
    solana::Pubkey owner;
    uint64_t data_size = 0;
    std::array<uint8_t, 32> data_digest{};
    std::optional<TokenAccountState> token;
    // For a token account: the digest of its data with the balance, the freeze (judged on its
    // own) and the fees a Token-2022 mint withholds in it left out.
    std::array<uint8_t, 32> token_rest_digest{};
    // For a Token-2022 token account: its extensions' types in the order of its data, and whether
    // its transfer hook's marker says a transfer is under way.
    std::vector<uint16_t> extensions;
    bool in_transfer = false;
    std::optional<MultisigState> multisig;
    std::optional<solana::Pubkey> names;

    [[nodiscard]] bool same_as(const AccountState& other) const;
};
// `controlled` holds the keys to look for in the data, the wallet's first.
[[nodiscard]] AccountState account_state(const solana::AccountInfo& account,
                                         std::span<const solana::Pubkey> controlled);

// The multisigs among `states` (any account the transaction names, as it was before) that list
// the wallet among their signers, and of those the ones whose other signers cannot reach their
// threshold without the wallet (a key listed twice counts twice).
struct ControlledMultisigs {
    std::vector<solana::Pubkey> listing;
    std::vector<solana::Pubkey> needing_wallet;
};
[[nodiscard]] ControlledMultisigs controlled_multisigs(const solana::Pubkey& wallet,
                                                       std::span<const solana::Pubkey> addresses,
                                                       std::span<const std::optional<AccountState>> states);

// The controlled keys of one check: the wallet and the multisigs that list it.
struct ControlledKeys {
    const solana::Pubkey& wallet;
    const ControlledMultisigs& multisigs;

    // The wallet, or a multisig that cannot act without it: a power held by such a key is the
    // wallet's own.
    [[nodiscard]] bool holds(const solana::Pubkey& key) const;
    // A token account owned by a controlled key (any multisig that lists the wallet included).
    [[nodiscard]] const TokenAccountState* token_account(const std::optional<AccountState>& state) const;
};

// One compared account: its state before and after (none where it does not exist).
struct AccountChange {
    solana::Pubkey address;
    std::optional<AccountState> before;
    std::optional<AccountState> after;
};

// The mints of the token accounts that become the wallet's in `changes` (made for it, or handed
// to it), whose standard account `judge_changes` compares them with.
[[nodiscard]] std::set<solana::Pubkey> standard_mints_needed(const solana::Pubkey& wallet,
                                                             std::span<const AccountChange> changes);

// What a standard account of a mint is (its associated account's data) and the rent it holds.
struct StandardAccount {
    uint64_t size = 0;
    std::set<uint16_t> extensions;  // Token-2022 account extensions; none for the classic program
    uint64_t rent = 0;
};
// The size and extensions of a standard account of `mint` (rent left 0): see standard_account_size.
[[nodiscard]] Result<StandardAccount> standard_account(const solana::AccountInfo& mint);
using StandardAccounts = std::map<solana::Pubkey, StandardAccount>;

// Whether the changes are exactly `trade` for `wallet`, as the header says. `multisigs` are the
// controlled multisigs; `fee_allowance` is what the wallet pays the network (0 when another
// account pays the fee); `instructions` are the transaction's own (ultra/order_instructions),
// which tell who paid for each account they make; `standard` holds the mints of
// standard_mints_needed (a token account of a mint missing there is refused). The wallet's own
// system account must be among `changes`.
[[nodiscard]] Status<Error> judge_changes(const solana::Pubkey& wallet, const ControlledMultisigs& multisigs,
                                          const Trade& trade, uint64_t fee_allowance,
                                          std::span<const AccountChange> changes,
                                          std::span<const OrderInstruction> instructions,
                                          const StandardAccounts& standard);

}  // namespace pelmor::ultra
