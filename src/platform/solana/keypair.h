#pragma once
// An ed25519 keypair in Solana's 64-byte form: the 32-byte secret seed followed by the public
// key. The secret half lives in a wiped SecretBytes and never reaches an error text.
//
// Move-only; signing is const and safe from any thread.

#include <span>
#include <string_view>

#include "core/result.h"
#include "platform/crypto/secret_bytes.h"
#include "platform/solana/pubkey.h"

namespace pelmor::solana {

class Keypair {
public:
    // 64 bytes whose public half must equal the key derived from the seed.
    [[nodiscard]] static Result<Keypair> from_bytes(std::span<const uint8_t> keypair_bytes);
    // Base58 text of the 64 bytes (at most 88 characters). Error texts never echo the input.
    [[nodiscard]] static Result<Keypair> from_base58(std::string_view text);
    [[nodiscard]] static Keypair from_seed(std::span<const uint8_t, 32> seed);
    // A new keypair from the operating system's random numbers.
    [[nodiscard]] static Keypair generate();

    [[nodiscard]] const Pubkey& pubkey() const { return m_pubkey; }
    [[nodiscard]] Signature sign(std::span<const uint8_t> message) const;
    [[nodiscard]] std::span<const uint8_t> secret_bytes() const { return m_secret.span(); }

private:
    Keypair(crypto::SecretBytes secret, Pubkey pubkey) : m_secret(std::move(secret)), m_pubkey(pubkey) {}
    crypto::SecretBytes m_secret;  // seed || public key, as libsodium signs with it
    Pubkey m_pubkey;
};

// Whether `signature` is the public key's signature over `message`.
[[nodiscard]] bool verify_signature(const Pubkey& pubkey, std::span<const uint8_t> message, const Signature& signature);

}  // namespace pelmor::solana
