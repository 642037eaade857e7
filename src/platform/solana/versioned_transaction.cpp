/*
 * Reads, checks, signs and writes legacy and version 0 transactions. Both deserialize functions go
 * through read_message, which parses fields in wire order and ends with check_structure, and then
 * refuse leftover bytes. A transaction keeps the message's encoded bytes beside the parsed
 * message: signing, verifying and serializing use those bytes, while the parsed form tells which
 * key owns which signature slot. Slot n belongs to static key n, since signers come first in the
 * key list.
 */
#include "platform/solana/versioned_transaction.h"

#include <algorithm>
#include <set>
#include <string>

#include "platform/solana/wire_reader.h"

namespace pelmor::solana {
namespace {

// The high bit of the first byte marks a versioned message and the low seven bits hold the
// version. A legacy message starts with its signer count instead, which must therefore stay below
// 128.
constexpr uint8_t VERSION_PREFIX = 0x80;
// Instructions name accounts by one-byte indexes, 0 to 255, so a 257th account could not be
// addressed.
constexpr size_t MAX_ACCOUNTS = 256;
constexpr size_t SIGNATURE_SIZE = 64;

Failure<Error> invalid(std::string_view reason) { return fail(Error("invalid transaction: " + std::string(reason))); }

// Leaves out untouched on failure, as it is assigned after both reads succeed.
bool read_bytes(wire::Reader& reader, std::vector<uint8_t>& out) {
    size_t count = 0;
    std::span<const uint8_t> part;
    if (!reader.short_vec(count) || !reader.take(count, part))
        return false;
    out.assign(part.begin(), part.end());
    return true;
}

void append_bytes(std::vector<uint8_t>& out, std::span<const uint8_t> bytes) {
    append_short_vec_length(out, bytes.size());
    out.insert(out.end(), bytes.begin(), bytes.end());
}

// The cluster's structural rules: the fee payer signs and is writable, the header's counts fit
// the keys, every index names an account, programs are static keys other than the fee payer,
// each table lookup loads something, and no static key appears twice.
Status<Error> check_structure(const VersionedMessage& message) {
    const MessageHeader& header = message.header;
    const size_t static_keys = message.static_account_keys.size();
    // Writable signers precede read-only ones, so at least one writable signer means key 0 is
    // writable. The comparison also refuses a message with no signers, as 0 >= 0.
    if (header.num_readonly_signed_accounts >= header.num_required_signatures)
        return invalid("the fee payer must sign and be writable");
    // Signers fill the front of the static keys and read-only non-signers the back; a larger sum
    // would make the two groups overlap.
    if (size_t{header.num_required_signatures} + header.num_readonly_unsigned_accounts > static_keys)
        return invalid("header counts exceed the account keys");
    // Looked-up accounts are numbered after the static keys. With 3 static keys and a lookup
    // loading 2, account indexes run from 0 to 4, but program indexes may be just 1 or 2.
    size_t total = static_keys;
    for (const auto& lookup : message.address_table_lookups) {
        if (lookup.writable_indexes.empty() && lookup.readonly_indexes.empty())
            return invalid("an address table lookup loads no account");
        total += lookup.writable_indexes.size() + lookup.readonly_indexes.size();
    }
    if (total > MAX_ACCOUNTS)
        return invalid("more than 256 accounts");
    for (const auto& instruction : message.instructions) {
        if (instruction.program_id_index == 0 || instruction.program_id_index >= static_keys)
            return invalid("program index out of range");
        if (std::any_of(instruction.accounts.begin(), instruction.accounts.end(),
                        [&](uint8_t index) { return index >= total; }))
            return invalid("account index out of range");
    }
    const std::set<Pubkey> distinct(message.static_account_keys.begin(), message.static_account_keys.end());
    if (distinct.size() != static_keys)
        return invalid("an account key appears twice");
    return {};
}

Result<VersionedMessage> read_message(wire::Reader& reader) {
    VersionedMessage message;
    uint8_t first = 0;
    if (!reader.byte(first))
        return invalid("truncated");
    // In a legacy message this byte already is the signer count, so it is stored, not read again.
    // For version 0 the count is the next byte; 0x81 would be version 1 and is refused.
    if (first & VERSION_PREFIX) {
        const uint8_t version = first & ~VERSION_PREFIX;
        if (version != 0)
            return invalid("unsupported message version " + std::to_string(version));
        message.version = MessageVersion::V0;
        if (!reader.byte(message.header.num_required_signatures))
            return invalid("truncated");
    } else {
        message.header.num_required_signatures = first;
    }
    size_t key_count = 0;
    if (!reader.byte(message.header.num_readonly_signed_accounts) ||
        !reader.byte(message.header.num_readonly_unsigned_accounts) || !reader.short_vec(key_count))
        return invalid("truncated");
    // Checked before the resize, so that a large length prefix cannot cause a large allocation.
    if (key_count > MAX_ACCOUNTS)
        return invalid("more than 256 accounts");
    message.static_account_keys.resize(key_count);
    for (auto& key : message.static_account_keys)
        if (!reader.fixed(key.bytes))
            return invalid("truncated");
    size_t instruction_count = 0;
    if (!reader.fixed(message.recent_blockhash.bytes) || !reader.short_vec(instruction_count))
        return invalid("truncated");
    for (size_t n = 0; n < instruction_count; ++n) {
        CompiledInstruction instruction;
        if (!reader.byte(instruction.program_id_index) || !read_bytes(reader, instruction.accounts) ||
            !read_bytes(reader, instruction.data))
            return invalid("truncated");
        message.instructions.push_back(std::move(instruction));
    }
    if (message.version == MessageVersion::V0) {
        size_t lookup_count = 0;
        if (!reader.short_vec(lookup_count))
            return invalid("truncated");
        for (size_t n = 0; n < lookup_count; ++n) {
            AddressTableLookup lookup;
            if (!reader.fixed(lookup.account_key.bytes) || !read_bytes(reader, lookup.writable_indexes) ||
                !read_bytes(reader, lookup.readonly_indexes))
                return invalid("truncated");
            message.address_table_lookups.push_back(std::move(lookup));
        }
    }
    // Runs last because the valid range of account indexes depends on the table lookups, which
    // come after the instructions on the wire.
    TRY(check_structure(message));
    return message;
}

}  // namespace

Result<VersionedMessage> VersionedMessage::deserialize(std::span<const uint8_t> bytes) {
    wire::Reader reader(bytes);
    VersionedMessage message = TRY(read_message(reader));
    if (!reader.done())
        return invalid("trailing bytes");
    return message;
}

std::vector<uint8_t> VersionedMessage::serialize() const {
    std::vector<uint8_t> out;
    if (version == MessageVersion::V0)
        out.push_back(VERSION_PREFIX);
    append_message_body(out, header, static_account_keys, recent_blockhash, instructions);
    // Version 0 writes the lookup count even when it is zero; a legacy message ends after its
    // instructions.
    if (version == MessageVersion::V0) {
        append_short_vec_length(out, address_table_lookups.size());
        for (const auto& lookup : address_table_lookups) {
            out.insert(out.end(), lookup.account_key.bytes.begin(), lookup.account_key.bytes.end());
            append_bytes(out, lookup.writable_indexes);
            append_bytes(out, lookup.readonly_indexes);
        }
    }
    return out;
}

std::optional<size_t> VersionedMessage::signer_index(const Pubkey& key) const {
    // A message filled in by hand may claim more signers than it has keys; the smaller number
    // keeps the search inside the vector. A key that is present but not a signer gives nullopt.
    const size_t signers = std::min<size_t>(header.num_required_signatures, static_account_keys.size());
    const auto end = static_account_keys.begin() + static_cast<std::ptrdiff_t>(signers);
    const auto found = std::find(static_account_keys.begin(), end, key);
    if (found == end)
        return std::nullopt;
    return static_cast<size_t>(found - static_account_keys.begin());
}

// Makes one signature slot per required signer and fixes the bytes to be signed. The bytes come
// from m_message, as the parameter has been moved from, so m_message must be declared before
// m_message_bytes.
VersionedTransaction::VersionedTransaction(VersionedMessage message)
    : m_signatures(message.header.num_required_signatures),
      m_message(std::move(message)),
      m_message_bytes(m_message.serialize()) {}

Result<VersionedTransaction> VersionedTransaction::deserialize(std::span<const uint8_t> wire) {
    wire::Reader reader(wire);
    size_t signature_count = 0;
    if (!reader.short_vec(signature_count))
        return invalid("truncated");
    if (signature_count > MAX_ACCOUNTS)
        return invalid("more than 256 signatures");
    VersionedTransaction transaction;
    transaction.m_signatures.resize(signature_count);
    for (auto& signature : transaction.m_signatures)
        if (!reader.fixed(signature.bytes))
            return invalid("truncated");
    const size_t message_offset = reader.offset();
    transaction.m_message = TRY(read_message(reader));
    if (!reader.done())
        return invalid("trailing bytes");
    if (signature_count != transaction.m_message.header.num_required_signatures)
        return invalid("the signature count does not match the required signers");
    // With no trailing bytes, the rest of the input is exactly the message. Keeping it as received
    // matters because signatures cover those bytes, and encoding the parsed message again need not
    // reproduce them.
    const auto message_bytes = wire.subspan(message_offset);
    transaction.m_message_bytes.assign(message_bytes.begin(), message_bytes.end());
    return transaction;
}

std::vector<uint8_t> VersionedTransaction::serialize() const {
    std::vector<uint8_t> out;
    append_short_vec_length(out, m_signatures.size());
    out.reserve(out.size() + m_signatures.size() * SIGNATURE_SIZE + m_message_bytes.size());
    for (const auto& signature : m_signatures)
        out.insert(out.end(), signature.bytes.begin(), signature.bytes.end());
    out.insert(out.end(), m_message_bytes.begin(), m_message_bytes.end());
    return out;
}

// Fills the signer's own slot and leaves the others alone, so several signers can sign in any
// order; signing again replaces the slot.
Status<Error> VersionedTransaction::sign(const Keypair& signer) {
    const auto slot = m_message.signer_index(signer.pubkey());
    if (!slot)
        return fail_text("keypair-pubkey mismatch");
    m_signatures[*slot] = signer.sign(m_message_bytes);
    return {};
}

bool VersionedTransaction::verify_signature(size_t index) const {
    if (index >= m_signatures.size() || index >= m_message.static_account_keys.size())
        return false;
    // The namespace is spelled out because the member of the same name hides the free function.
    return solana::verify_signature(m_message.static_account_keys[index], m_message_bytes, m_signatures[index]);
}

}  // namespace pelmor::solana
