#pragma once
// The preview of an order's transaction before the wallet signs it, as careful wallets do: the
// node simulates the transaction, and the accounts it may write, before and after, are compared
// with what the user asked the aggregator for.
//
// What the wallet may give is the request that `ultra_get_order` answered, never what the order
// says: its input mint and raw amount (wrapped SOL counting as SOL), plus the network fee as the
// runtime charges it when the wallet pays it, plus the rent of token accounts it makes for itself.
//
// The wallet's own accounts are its system account (its SOL) and every token account that the
// wallet owns before or after the transaction, found among the accounts the transaction may write
// (static keys and those loaded from address lookup tables); an account the transaction only reads
// cannot change, so it needs no look. Lamports count as the wallet's only where it can take them
// back: its system account, its wrapped-SOL accounts, and at most the rent-exempt minimum of any
// other token account it owns that is not frozen (a frozen account can be neither emptied nor
// closed, so nothing in it counts, tokens included). Wrapped SOL counts as SOL only.
//
// Besides the losses, a transaction is refused when it would give another key power over what the
// wallet controls: a delegate or a close authority on a token account of the wallet; a new owner
// or new data for the wallet's own account; or any change to another account whose data names the
// wallet's key before it runs (a mint whose mint or freeze authority the wallet is, a nonce or
// stake account it authorises, a lookup table or program it may change, a multisig it signs in).
// A transaction with a durable nonce never expires, so it is refused too.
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
#include "domains/ultra/records.h"
#include "platform/solana/rpc_client.h"
#include "platform/solana/versioned_transaction.h"

namespace pelmor::ultra {

// An input of tokens: a mint and a raw amount of it.
struct OrderInput {
    solana::Pubkey mint;
    uint64_t amount = 0;
};

// The order's `inputMint` (a public key) and `inAmount` (decimal digits of an unsigned 64-bit
// value).
[[nodiscard]] Result<OrderInput> order_input(const UltraOrderFull& order);

// What the user asked `ultra_get_order` for: the wallet, the input mint and the raw amount, as
// they were sent (trimmed).
struct AskedOrder {
    std::string wallet;
    std::string input_mint;
    uint64_t amount = 0;
};

// The input the wallet `signer` may give for an order read as `order`: the asked input, when the
// order was asked for that wallet and names exactly the asked input mint and amount.
[[nodiscard]] Result<OrderInput> asked_input(const OrderInput& order, const AskedOrder& asked,
                                             const solana::Pubkey& signer);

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

// What the check keeps of one state of an account, so that accounts of several MiB (order books)
// need not stay in memory: its lamports and owner, its data's size and digest, its reading as a
// token account, and whether its data names `wallet`'s key anywhere.
struct AccountState {
    uint64_t lamports = 0;
    solana::Pubkey owner;
    uint64_t data_size = 0;
    std::array<uint8_t, 32> data_digest{};
    std::optional<TokenAccountState> token;
    bool names_wallet = false;

    [[nodiscard]] bool same_as(const AccountState& other) const;
};
[[nodiscard]] AccountState account_state(const solana::AccountInfo& account, const solana::Pubkey& wallet);

// One compared account: its state before and after (none where it does not exist).
struct AccountChange {
    solana::Pubkey address;
    std::optional<AccountState> before;
    std::optional<AccountState> after;
};

// The rent-exempt minimum of an account by its data size.
using RentBySize = std::map<uint64_t, uint64_t>;

// The data sizes whose rent-exempt minimum `judge_changes` needs: those of the wallet's token
// accounts that hold no wrapped SOL.
[[nodiscard]] std::set<uint64_t> rent_sizes_needed(const solana::Pubkey& wallet,
                                                   std::span<const AccountChange> changes);

// Whether the changes keep `wallet` within `input`; `fee_allowance` is what it may pay the network
// (0 when another account pays the fee). The wallet's own system account must be among `changes`;
// `rent` holds every size of rent_sizes_needed (a missing one counts as 0).
[[nodiscard]] Status<Error> judge_changes(const solana::Pubkey& wallet, const OrderInput& input,
                                          uint64_t fee_allowance, std::span<const AccountChange> changes,
                                          const RentBySize& rent);

}  // namespace pelmor::ultra
