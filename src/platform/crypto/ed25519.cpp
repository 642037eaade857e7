/*
 * Derives an Ed25519 key pair from a seed with libsodium, once the library is initialised, and
 * wipes both outputs if the derivation fails.
 */
#include "platform/crypto/ed25519.h"

#include <sodium.h>

#include "platform/crypto/random.h"
#include "platform/crypto/secret_bytes.h"

namespace pelmor::crypto::ed25519 {

// Only raw pointers reach libsodium, without lengths, so a size that differed from its own would
// read or write out of bounds.
static_assert(crypto_sign_SEEDBYTES == SEED_SIZE);
static_assert(crypto_sign_PUBLICKEYBYTES == PUBLIC_KEY_SIZE);
static_assert(crypto_sign_SECRETKEYBYTES == KEYPAIR_SIZE);

Status<> keypair_from_seed(std::span<uint8_t, PUBLIC_KEY_SIZE> public_key, std::span<uint8_t, KEYPAIR_SIZE> keypair,
                           std::span<const uint8_t, SEED_SIZE> seed) {
    ensure_sodium();
    if (crypto_sign_seed_keypair(public_key.data(), keypair.data(), seed.data()) != 0) {
        secure_wipe(public_key.data(), public_key.size());
        secure_wipe(keypair.data(), keypair.size());
        return fail_text("ed25519: key generation failed");
    }
    return {};
}

}  // namespace pelmor::crypto::ed25519
