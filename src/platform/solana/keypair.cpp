/*
 * Derives, checks and uses ed25519 keys through libsodium. Base58 text is decoded and handed to
 * from_bytes, which, like generate, ends in from_seed, the one place that constructs a Keypair.
 * Bad input comes back as a failed Result, while a libsodium that cannot start throws.
 */
#include "platform/solana/keypair.h"

#include <sodium.h>

#include <stdexcept>

#include "platform/crypto/base58.h"

namespace pelmor::solana {
namespace {

// The static runs sodium_init once, even when threads race here. Its result is kept, so after a
// failure each later call throws too.
void ensure_sodium() {
    static const int s_status = sodium_init();
    if (s_status < 0)
        throw std::runtime_error("libsodium failed to initialise");
}

}  // namespace

Result<Keypair> Keypair::from_bytes(std::span<const uint8_t> keypair_bytes) {
    if (keypair_bytes.size() != crypto_sign_SECRETKEYBYTES)
        return fail_text("keypair must be 64 bytes");
    Keypair keypair = from_seed(keypair_bytes.first<32>());
    // The pair is derived from the seed alone; the given public half only has to agree with it.
    if (!crypto::constant_time_equal(keypair.m_pubkey.bytes, keypair_bytes.subspan(32, 32)))
        return fail_text("keypair public key does not match its secret key");
    return keypair;
}

Result<Keypair> Keypair::from_base58(std::string_view text) {
    auto decoded = crypto::base58_decode(text, crypto_sign_SECRETKEYBYTES);
    if (!decoded && decoded.error().kind == crypto::Base58Error::Kind::TooLong)
        return fail_text("keypair must be 64 bytes");
    if (!decoded)
        return std::move(decoded).take_failure();
    crypto::SecretBytes bytes(std::span<const uint8_t>(decoded.value()));
    // Wiped only once `bytes` has been built from it; otherwise the secret would stay behind in
    // freed memory.
    crypto::secure_wipe(decoded.value().data(), decoded.value().size());
    return from_bytes(bytes.span());
}

Keypair Keypair::from_seed(std::span<const uint8_t, 32> seed) {
    ensure_sodium();
    crypto::SecretBytes secret(crypto_sign_SECRETKEYBYTES);
    Pubkey pubkey;
    crypto_sign_seed_keypair(pubkey.bytes.data(), secret.data(), seed.data());
    return Keypair(std::move(secret), pubkey);
}

Keypair Keypair::generate() {
    ensure_sodium();
    crypto::SecretBytes seed(32);
    randombytes_buf(seed.data(), seed.size());
    return from_seed(std::span<const uint8_t, 32>(seed.data(), 32));
}

// Needs no ensure_sodium: from_seed ran it before this object existed.
Signature Keypair::sign(std::span<const uint8_t> message) const {
    Signature signature;
    crypto_sign_detached(signature.bytes.data(), nullptr, message.data(), message.size(), m_secret.data());
    return signature;
}

bool verify_signature(const Pubkey& pubkey, std::span<const uint8_t> message, const Signature& signature) {
    ensure_sodium();
    return crypto_sign_verify_detached(signature.bytes.data(), message.data(), message.size(), pubkey.bytes.data()) == 0;
}

}  // namespace pelmor::solana
