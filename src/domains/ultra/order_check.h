#pragma once
// The preview of an order's transaction before the wallet signs it, as careful wallets do: the
// node simulates the transaction, and the wallet's own accounts before and after are compared
// with what the order says it spends.
//
// The wallet's own accounts are its system account (its SOL) and every token account that the
// wallet owns before or after the transaction, found among the accounts the transaction may write
// (static keys and those loaded from address lookup tables); an account the transaction only reads
// cannot change, so it needs no look. Lamports held by the wallet's token accounts stay the
// wallet's SOL, so rent for a token account it creates for itself and SOL it wraps cost nothing,
// and wrapped SOL is counted as SOL only (never again as a token amount). The transaction may
// take no more SOL than the network fees when the wallet pays them, plus `inAmount` when the
// order's input is the wrapped-SOL mint; no more of the order's input mint than `inAmount`;
// nothing of any other mint; and it may not hand the wallet's system account to a program or let
// another key spend from or close a token account of the wallet.
//
// Pure functions over values; safe from any thread. A failure's message is the reason shown after
// "order transaction does not match the order: ".

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "core/result.h"
#include "domains/ultra/records.h"
#include "platform/solana/rpc_client.h"
#include "platform/solana/versioned_transaction.h"

namespace pelmor::ultra {

// What the wallet agreed to give: the order's input mint and its raw input amount.
struct OrderInput {
    solana::Pubkey mint;
    uint64_t amount = 0;
};

// The order's `inputMint` (a public key) and `inAmount` (decimal digits of an unsigned 64-bit
// value).
[[nodiscard]] Result<OrderInput> order_input(const UltraOrderFull& order);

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

// The most the message's fee payer can be charged: 5,000 lamports for each signature (those that
// precompile instructions check included) and the priority fee at the message's compute-unit
// price over its compute-unit limit (the largest limit when it sets none).
[[nodiscard]] uint64_t network_fee_bound(const solana::VersionedMessage& message);

// A token account of the SPL Token or Token-2022 program, read from its data; none for any other
// account (uninitialised, a mint, a multisig, another program's).
struct TokenAccountState {
    solana::Pubkey mint;
    solana::Pubkey owner;
    uint64_t amount = 0;
    std::optional<solana::Pubkey> delegate;
    uint64_t delegated_amount = 0;
    bool is_native = false;
    std::optional<solana::Pubkey> close_authority;
};
[[nodiscard]] std::optional<TokenAccountState> read_token_account(const solana::AccountInfo& account);

// One compared account: its state before and after (none where it does not exist).
struct AccountChange {
    solana::Pubkey address;
    std::optional<solana::AccountInfo> before;
    std::optional<solana::AccountInfo> after;
};

// Whether the changes keep `wallet` within `input`; `fee_allowance` is what it may pay the network
// (0 when another account pays the fee). The wallet's own system account must be among `changes`.
[[nodiscard]] Status<Error> judge_changes(const solana::Pubkey& wallet, const OrderInput& input,
                                          uint64_t fee_allowance, std::span<const AccountChange> changes);

}  // namespace pelmor::ultra
