/*
 * Compiles instructions into a Solana message, signs it, and converts messages and transactions to
 * and from their wire bytes. Positions in account_keys tie everything together: the header counts
 * split that list into groups, instructions refer to accounts by index, and signature i belongs to
 * key i. Reordering the keys after compiling would therefore break all three. Signing and
 * verifying both work on the bytes from Message::serialize, so its output must stay the same for
 * the same message.
 */
#include "platform/solana/transaction.h"

#include <algorithm>
#include <map>

#include "platform/crypto/base64.h"
#include "platform/solana/wire_reader.h"

namespace pelmor::solana {
namespace {

// Instructions store account positions in one byte, so 256 keys, numbered 0 to 255, is the most
// they can address.
constexpr size_t MAX_ACCOUNTS = 256;

using wire::Reader;

struct KeyFlags {
    bool signer = false;
    bool writable = false;
    size_t first_seen = 0;
};

// Ranks a key for the order the header counts rely on: writable signers, readonly signers,
// writable non-signers, readonly non-signers.
int group_of(const KeyFlags& flags) {
    if (flags.signer)
        return flags.writable ? 0 : 1;
    return flags.writable ? 2 : 3;
}

}  // namespace

// Writes seven bits per byte, lowest first, with the high bit set while more follow. A length of
// 300 leaves 44 in the low bits, giving 0xac, then 2, giving 0x02. The loop tests at its end so
// that length 0 still writes one zero byte.
void append_short_vec_length(std::vector<uint8_t>& out, size_t length) {
    do {
        uint8_t b = length & 0x7f;
        length >>= 7;
        if (length != 0)
            b |= 0x80;
        out.push_back(b);
    } while (length != 0);
}

Result<Message> Message::compile(std::span<const Instruction> instructions, const Pubkey& fee_payer,
                                 const Hash& recent_blockhash) {
    std::map<Pubkey, KeyFlags> flags;
    size_t order = 0;
    // A key met again keeps its first position and gains the flags of every meeting.
    auto note = [&](const AccountMeta& meta) {
        auto [it, inserted] = flags.try_emplace(meta.pubkey, KeyFlags{false, false, order});
        if (inserted)
            ++order;
        it->second.signer |= meta.is_signer;
        it->second.writable |= meta.is_writable;
    };
    // Noted first and as a writable signer, so the payer has those flags even if no instruction
    // mentions it or one lists it as readonly.
    note(AccountMeta::writable_signer(fee_payer));
    for (const auto& instruction : instructions) {
        // A program is noted as readonly and unsigned, which adds no rights; if the same key is
        // also passed as a writable account, it ends up writable.
        note(AccountMeta::readonly(instruction.program_id));
        for (const auto& meta : instruction.accounts)
            note(meta);
    }
    if (flags.size() > MAX_ACCOUNTS)
        return fail_text("too many accounts in one message");

    std::vector<std::pair<Pubkey, KeyFlags>> keys(flags.begin(), flags.end());
    // The map iterates in key order, so first_seen is what restores the order of appearance within
    // a group. The payer is compared before the groups because it must be key 0, whose signature
    // pays the fee.
    std::stable_sort(keys.begin(), keys.end(), [&](const auto& a, const auto& b) {
        const bool a_payer = a.first == fee_payer, b_payer = b.first == fee_payer;
        if (a_payer != b_payer)
            return a_payer;
        if (group_of(a.second) != group_of(b.second))
            return group_of(a.second) < group_of(b.second);
        return a.second.first_seen < b.second.first_seen;
    });

    Message message;
    message.recent_blockhash = recent_blockhash;
    std::map<Pubkey, uint8_t> index;
    // Indices are given out in the sorted order, and the header is counted in the same pass. With
    // a payer, one readonly signer, one writable and two readonly accounts, the header becomes 2,
    // 1, 2.
    for (const auto& [key, key_flags] : keys) {
        index[key] = static_cast<uint8_t>(message.account_keys.size());
        message.account_keys.push_back(key);
        if (key_flags.signer) {
            ++message.header.num_required_signatures;
            if (!key_flags.writable)
                ++message.header.num_readonly_signed_accounts;
        } else if (!key_flags.writable) {
            ++message.header.num_readonly_unsigned_accounts;
        }
    }
    for (const auto& instruction : instructions) {
        CompiledInstruction compiled;
        // Both lookups succeed because every program and account was noted above; at() would throw
        // on a key that was not.
        compiled.program_id_index = index.at(instruction.program_id);
        for (const auto& meta : instruction.accounts)
            compiled.accounts.push_back(index.at(meta.pubkey));
        compiled.data = instruction.data;
        message.instructions.push_back(std::move(compiled));
    }
    return message;
}

// Readonly keys sit at the end of the signer part and at the end of the whole list, so one
// comparison per part is enough. With header 2, 1, 2 and five keys, index 0 is below 2 - 1 and
// index 2 is below 5 - 2, so both are writable, while 1, 3 and 4 are not.
bool Message::is_writable(size_t index) const {
    const size_t signers = header.num_required_signatures;
    if (index < signers)
        return index < signers - header.num_readonly_signed_accounts;
    return index < account_keys.size() - header.num_readonly_unsigned_accounts;
}

// The field order here is the one Message::deserialize reads back, so the two must change
// together. Keys and the blockhash have a fixed size and carry no length of their own; the lists
// do.
void append_message_body(std::vector<uint8_t>& out, const MessageHeader& header, std::span<const Pubkey> account_keys,
                         const Hash& recent_blockhash, std::span<const CompiledInstruction> instructions) {
    out.insert(out.end(), {header.num_required_signatures, header.num_readonly_signed_accounts,
                           header.num_readonly_unsigned_accounts});
    append_short_vec_length(out, account_keys.size());
    for (const auto& key : account_keys)
        out.insert(out.end(), key.bytes.begin(), key.bytes.end());
    out.insert(out.end(), recent_blockhash.bytes.begin(), recent_blockhash.bytes.end());
    append_short_vec_length(out, instructions.size());
    for (const auto& instruction : instructions) {
        out.push_back(instruction.program_id_index);
        append_short_vec_length(out, instruction.accounts.size());
        out.insert(out.end(), instruction.accounts.begin(), instruction.accounts.end());
        append_short_vec_length(out, instruction.data.size());
        out.insert(out.end(), instruction.data.begin(), instruction.data.end());
    }
}

std::vector<uint8_t> Message::serialize() const {
    std::vector<uint8_t> out;
    append_message_body(out, header, account_keys, recent_blockhash, instructions);
    return out;
}

// Rights come back as the message holds them, merged over all instructions: an account that was
// readonly in one instruction and writable in another is writable in both here. An index beyond
// the keys makes at() throw.
std::vector<Instruction> Message::decompile() const {
    std::vector<Instruction> out;
    for (const auto& compiled : instructions) {
        Instruction instruction;
        instruction.program_id = account_keys.at(compiled.program_id_index);
        for (uint8_t i : compiled.accounts)
            instruction.accounts.push_back({account_keys.at(i), is_signer(i), is_writable(i)});
        instruction.data = compiled.data;
        out.push_back(std::move(instruction));
    }
    return out;
}

Result<Message> Message::deserialize(std::span<const uint8_t> bytes) {
    Reader reader(bytes);
    Message message;
    size_t key_count = 0;
    size_t instruction_count = 0;
    const auto invalid = [] { return fail_text("invalid message"); };
    // A set high bit in the first byte marks a versioned message in Solana's format, so only the
    // legacy layout gets past this check.
    if (!reader.byte(message.header.num_required_signatures) || (message.header.num_required_signatures & 0x80) ||
        !reader.byte(message.header.num_readonly_signed_accounts) ||
        !reader.byte(message.header.num_readonly_unsigned_accounts) || !reader.short_vec(key_count))
        return invalid();
    // The signer count is compared with key_count before it is subtracted from it; the subtraction
    // is unsigned and would otherwise wrap to a huge value and let a bad readonly count through.
    // Passing these checks also keeps the subtractions in is_writable from wrapping.
    if (key_count > MAX_ACCOUNTS || key_count < message.header.num_required_signatures ||
        message.header.num_readonly_signed_accounts > message.header.num_required_signatures ||
        message.header.num_readonly_unsigned_accounts > key_count - message.header.num_required_signatures)
        return invalid();
    message.account_keys.resize(key_count);
    for (auto& key : message.account_keys)
        if (!reader.fixed(key.bytes))
            return invalid();
    if (!reader.fixed(message.recent_blockhash.bytes) || !reader.short_vec(instruction_count))
        return invalid();
    for (size_t n = 0; n < instruction_count; ++n) {
        CompiledInstruction compiled;
        size_t count = 0;
        std::span<const uint8_t> part;
        // One byte can name 255 while the message has fewer keys, so the program index is checked
        // here and the account indices below, before anything looks them up.
        if (!reader.byte(compiled.program_id_index) || compiled.program_id_index >= key_count ||
            !reader.short_vec(count) || !reader.take(count, part))
            return invalid();
        compiled.accounts.assign(part.begin(), part.end());
        if (std::any_of(part.begin(), part.end(), [&](uint8_t i) { return i >= key_count; }))
            return invalid();
        if (!reader.short_vec(count) || !reader.take(count, part))
            return invalid();
        compiled.data.assign(part.begin(), part.end());
        message.instructions.push_back(std::move(compiled));
    }
    // Leftover bytes are an error, so the input has to be exactly one message.
    if (!reader.done())
        return invalid();
    return message;
}

// Every keypair given must belong to a required signer, and every required signer must have a
// keypair, in any order. The search covers only the first `required` keys, so the header must not
// claim more signers than there are keys.
Result<Transaction> Transaction::sign(Message message, std::span<const Keypair* const> signers) {
    const size_t required = message.header.num_required_signatures;
    for (const Keypair* signer : signers) {
        auto begin = message.account_keys.begin();
        if (std::find(begin, begin + required, signer->pubkey()) == begin + required)
            return fail_text("keypair-pubkey mismatch");
    }
    Transaction transaction;
    const std::vector<uint8_t> bytes = message.serialize();
    // Walks the keys rather than the signers, so signatures land in key order whatever order the
    // caller used.
    for (size_t i = 0; i < required; ++i) {
        auto found = std::find_if(signers.begin(), signers.end(),
                                  [&](const Keypair* k) { return k->pubkey() == message.account_keys[i]; });
        if (found == signers.end())
            return fail_text("not enough signers");
        transaction.signatures.push_back((*found)->sign(bytes));
    }
    transaction.message = std::move(message);
    return transaction;
}

Result<Transaction> Transaction::build_and_sign(std::span<const Instruction> instructions,
                                                std::span<const Keypair* const> signers, const Hash& recent_blockhash) {
    // Checked before front(), which is undefined on an empty span.
    if (signers.empty())
        return fail_text("not enough signers");
    Message message = TRY(Message::compile(instructions, signers.front()->pubkey(), recent_blockhash));
    return sign(std::move(message), signers);
}

std::vector<uint8_t> Transaction::serialize() const {
    std::vector<uint8_t> out;
    append_short_vec_length(out, signatures.size());
    for (const auto& signature : signatures)
        out.insert(out.end(), signature.bytes.begin(), signature.bytes.end());
    const std::vector<uint8_t> body = message.serialize();
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

std::string Transaction::to_base64() const { return crypto::base64_encode(serialize()); }

// Reads the signatures, then hands the rest of the bytes to Message::deserialize, which also
// rejects trailing data. The signatures themselves are not checked here; verify() does that.
Result<Transaction> Transaction::deserialize(std::span<const uint8_t> bytes) {
    Reader reader(bytes);
    size_t count = 0;
    if (!reader.short_vec(count) || count > MAX_ACCOUNTS)
        return fail_text("invalid transaction");
    Transaction transaction;
    transaction.signatures.resize(count);
    for (auto& signature : transaction.signatures)
        if (!reader.fixed(signature.bytes))
            return fail_text("invalid transaction");
    transaction.message = TRY(Message::deserialize(bytes.subspan(reader.offset())));
    // The signature count stands before the message, so it can be compared with the header only
    // once both are read.
    if (transaction.signatures.size() != transaction.message.header.num_required_signatures)
        return fail_text("invalid transaction");
    return transaction;
}

// The count is compared first, so a transaction with missing signatures fails instead of passing
// on those it has. Each signature is then checked against the key at its own position, so two
// valid signatures in swapped places fail.
bool Transaction::verify() const {
    if (signatures.size() != message.header.num_required_signatures)
        return false;
    const std::vector<uint8_t> bytes = message.serialize();
    for (size_t i = 0; i < signatures.size(); ++i)
        if (!verify_signature(message.account_keys[i], bytes, signatures[i]))
            return false;
    return true;
}

}  // namespace pelmor::solana
