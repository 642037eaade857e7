#pragma once
// Transactions in either message format, as the cluster and other programs hand them around:
// legacy messages and version 0 messages, which may load further accounts from address lookup
// tables. Read strictly (every length checked, shortest length prefixes, no trailing bytes, the
// cluster's structural rules), so that a message serialized again gives the bytes it came from.
//
// Signing a transaction that someone else built (`VersionedTransaction::sign`) signs the message
// bytes exactly as received and fills only the signer's own slot; the other signatures stay as
// they came. Values; safe to use from any thread.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "core/result.h"
#include "platform/solana/keypair.h"
#include "platform/solana/pubkey.h"
#include "platform/solana/transaction.h"

namespace pelmor::solana {

enum class MessageVersion { Legacy, V0 };

// Accounts a version 0 message loads from one address lookup table, by index into the table.
struct AddressTableLookup {
    Pubkey account_key;
    std::vector<uint8_t> writable_indexes;
    std::vector<uint8_t> readonly_indexes;
    friend bool operator==(const AddressTableLookup&, const AddressTableLookup&) = default;
};

struct VersionedMessage {
    MessageVersion version = MessageVersion::Legacy;
    MessageHeader header;
    // The accounts written in the message; the first `num_required_signatures` of them sign.
    std::vector<Pubkey> static_account_keys;
    Hash recent_blockhash;
    // Account indexes count the static keys first, then every table's writable, then every
    // table's read-only addresses.
    std::vector<CompiledInstruction> instructions;
    // Always empty for a legacy message.
    std::vector<AddressTableLookup> address_table_lookups;

    // Fails with "invalid transaction: " and a short reason ("unsupported message version 1",
    // "truncated", "trailing bytes", ...).
    [[nodiscard]] static Result<VersionedMessage> deserialize(std::span<const uint8_t> bytes);
    [[nodiscard]] std::vector<uint8_t> serialize() const;

    // The signature slot of `key`: its position among the required signers, if it is one.
    [[nodiscard]] std::optional<size_t> signer_index(const Pubkey& key) const;
};

class VersionedTransaction {
public:
    // An unsigned transaction: one all-zero signature per required signer.
    explicit VersionedTransaction(VersionedMessage message);

    // The wire form: signatures (one per required signer), then the message.
    [[nodiscard]] static Result<VersionedTransaction> deserialize(std::span<const uint8_t> wire);
    [[nodiscard]] std::vector<uint8_t> serialize() const;

    [[nodiscard]] const std::vector<Signature>& signatures() const { return m_signatures; }
    [[nodiscard]] const VersionedMessage& message() const { return m_message; }
    // What every signer signs: the message as it was read (or serialized, for a new one).
    [[nodiscard]] std::span<const uint8_t> message_bytes() const { return m_message_bytes; }

    // Puts `signer`'s signature of the message bytes into its own slot. Fails with
    // "keypair-pubkey mismatch" when the signer is not one of the required signers.
    [[nodiscard]] Status<Error> sign(const Keypair& signer);
    // Whether slot `index` holds its signer's valid signature.
    [[nodiscard]] bool verify_signature(size_t index) const;

private:
    VersionedTransaction() = default;

    std::vector<Signature> m_signatures;
    VersionedMessage m_message;
    std::vector<uint8_t> m_message_bytes;
};

}  // namespace pelmor::solana
