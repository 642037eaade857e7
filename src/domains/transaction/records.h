#pragma once
// The records of the transaction log: what one write puts into a `transactions` row, and what one
// row of the listing becomes for the page.
//
// Plain values; any thread may use them.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace pelmor::transaction {

// The 19 values of one log write, bound in this order as ?1 .. ?19. Texts are stored unchanged:
// an empty text stays an empty text, never NULL.
struct TransactionLogEntry {
    std::string tx_id;
    std::string watched_address;
    std::string mint;
    std::string symbol;
    std::string network;
    std::string direction;
    std::string status;
    int64_t amount = 0;
    int64_t network_fee = 0;
    int64_t provider_fee = 0;
    std::optional<std::string> native_fee_symbol;
    int64_t token_decimals = 0;
    std::string from_address;
    std::string to_address;
    int64_t timestamp = 0;
    bool internal = false;
    std::optional<std::string> raw_data;
    std::optional<std::string> note;
    std::string cluster;
};

// The network's fee for one signature, in lamports: what a transaction without a priority fee pays
// per signature on every cluster.
inline constexpr int64_t LAMPORTS_PER_SIGNATURE = 5'000;

// The fee that the transfers this program sends pay: each is signed by its sender alone and asks
// for no priority fee. A pending transfer's row keeps no fee of its own, so its settlement logs
// this one.
inline constexpr int64_t TRANSFER_NETWORK_FEE = LAMPORTS_PER_SIGNATURE;

// An outgoing transfer as its log row describes it ("solana", "out", "success", fees counted in
// SOL are added by the writer).
struct OutgoingTransfer {
    std::string signature;
    std::string from;  // the sender, also the row's watched address
    std::string to;
    std::string mint;
    std::string symbol;
    int64_t amount = 0;  // in base units
    int64_t token_decimals = 0;
    int64_t provider_fee = 0;
    int64_t network_fee = TRANSFER_NETWORK_FEE;  // in lamports, paid by the sender
    std::optional<std::string> note;
    std::string cluster;  // of the endpoint the transfer actually went to
    int64_t timestamp = 0;
};

// A transfer whose transaction went out (or was about to) and whose outcome is not known yet: its
// log row to be, and the last block height at which its transaction can still land.
struct PendingTransfer {
    OutgoingTransfer transfer;
    uint64_t last_valid_block_height = 0;
};

// The sends other than transfers that are kept until they are settled, as the `pending_sends` rows
// name them ("mint_more", "mint_create", "account_create", "account_freeze", "mint_authority",
// "pool_execute"). Freezing and thawing are one kind: either may follow the other unsettled.
enum class SendKind { MintMore, MintCreate, AccountCreate, AccountFreeze, MintAuthority, PoolExecute };

[[nodiscard]] std::string_view send_kind_text(SendKind kind);
[[nodiscard]] std::optional<SendKind> send_kind_from_text(std::string_view text);

// What holds a send: its kind, its signer (the fee payer, base58), and its subject, the mint or
// token account the kind is held for ("" for a kind where every send of one signer is the same,
// such as a mint's creation). While one send of a hold may still land on a cluster, no other of the
// same hold is sent to it: both would land.
struct SendHold {
    SendKind kind = SendKind::MintMore;
    std::string signer;
    std::string subject;
};

// A send other than a transfer whose transaction went out (or was about to) and whose outcome is
// not known yet: its hold, what it does as the page shows it (a JSON object whose members depend on
// the kind), and the last block height at which it can still land.
struct PendingSend {
    std::string signature;
    SendHold hold;
    nlohmann::ordered_json details = nlohmann::ordered_json::object();
    std::string cluster;  // of the endpoint the transaction actually went to
    int64_t timestamp = 0;
    uint64_t last_valid_block_height = 0;
};

// One row of the log as the page receives it; the field order is the listing's column order and
// the order of the JSON members.
struct TransactionRecord {
    std::string tx_id;
    std::string watched_address;
    std::optional<std::string> mint;
    std::optional<std::string> symbol;
    std::optional<std::string> network;
    std::optional<std::string> direction;
    std::optional<std::string> status;
    std::optional<int64_t> amount;
    std::optional<int64_t> network_fee;
    std::optional<int64_t> provider_fee;
    std::optional<std::string> native_fee_symbol;
    std::optional<int64_t> token_decimals;
    std::optional<std::string> from_address;
    std::optional<std::string> to_address;
    std::optional<int64_t> timestamp;
    std::optional<int64_t> created_at;
    std::optional<int64_t> slot;
    std::optional<int64_t> confirmations;
    std::optional<int64_t> block_height;
    bool internal = false;
    std::optional<std::string> raw_data;
    std::optional<std::string> note;
    std::optional<std::string> cluster;
};

// The JSON object of a record: all 23 members in field order, absent values as null.
[[nodiscard]] nlohmann::ordered_json to_json(const TransactionRecord& record);

}  // namespace pelmor::transaction
