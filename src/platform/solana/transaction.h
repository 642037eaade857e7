#pragma once
// Legacy messages and transactions: compilation from instructions, signing and the wire format
// (the bytes sendTransaction takes as base64). Values; safe to use from any thread.
//
// Compilation puts the fee payer first, then writable signers, read-only signers, writable
// non-signers and read-only non-signers; a key that appears more than once keeps one entry with
// its flags OR-ed; program ids enter as read-only non-signers. Inside a group the first
// appearance wins, which other libraries may order differently: compare decompiled instructions,
// never raw bytes.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "core/result.h"
#include "platform/solana/instruction.h"
#include "platform/solana/keypair.h"
#include "platform/solana/pubkey.h"

namespace pelmor::solana {

struct MessageHeader {
    uint8_t num_required_signatures = 0;
    uint8_t num_readonly_signed_accounts = 0;
    uint8_t num_readonly_unsigned_accounts = 0;
    friend bool operator==(const MessageHeader&, const MessageHeader&) = default;
};

struct CompiledInstruction {
    uint8_t program_id_index = 0;
    std::vector<uint8_t> accounts;
    std::vector<uint8_t> data;
    friend bool operator==(const CompiledInstruction&, const CompiledInstruction&) = default;
};

struct Message {
    MessageHeader header;
    std::vector<Pubkey> account_keys;
    Hash recent_blockhash;
    std::vector<CompiledInstruction> instructions;

    // Fails with "too many accounts in one message" past 256 distinct keys.
    [[nodiscard]] static Result<Message> compile(std::span<const Instruction> instructions, const Pubkey& fee_payer,
                                                 const Hash& recent_blockhash);
    [[nodiscard]] static Result<Message> deserialize(std::span<const uint8_t> bytes);

    [[nodiscard]] std::vector<uint8_t> serialize() const;
    [[nodiscard]] bool is_signer(size_t index) const { return index < header.num_required_signatures; }
    [[nodiscard]] bool is_writable(size_t index) const;
    // The instructions again, with keys and flags resolved from the header.
    [[nodiscard]] std::vector<Instruction> decompile() const;
};

struct Transaction {
    std::vector<Signature> signatures;
    Message message;

    // Signs with every required signer. Fails with "not enough signers" when a required signer
    // is missing and "keypair-pubkey mismatch" when a keypair is not one of them.
    [[nodiscard]] static Result<Transaction> sign(Message message, std::span<const Keypair* const> signers);
    // Compiles and signs in one step; the first signer is the fee payer.
    [[nodiscard]] static Result<Transaction> build_and_sign(std::span<const Instruction> instructions,
                                                            std::span<const Keypair* const> signers,
                                                            const Hash& recent_blockhash);
    [[nodiscard]] static Result<Transaction> deserialize(std::span<const uint8_t> bytes);

    [[nodiscard]] std::vector<uint8_t> serialize() const;
    [[nodiscard]] std::string to_base64() const;
    // The first signature: the transaction's id on the chain.
    [[nodiscard]] const Signature& signature() const { return signatures.front(); }
    [[nodiscard]] bool verify() const;
};

// Solana's compact length prefix (1 to 3 bytes, 7 bits each).
void append_short_vec_length(std::vector<uint8_t>& out, size_t length);

// The part of a message that every version writes alike: header, account keys, blockhash and
// instructions.
void append_message_body(std::vector<uint8_t>& out, const MessageHeader& header, std::span<const Pubkey> account_keys,
                         const Hash& recent_blockhash, std::span<const CompiledInstruction> instructions);

}  // namespace pelmor::solana
