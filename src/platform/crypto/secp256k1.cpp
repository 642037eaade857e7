/*
 * Checks secp256k1 secret keys, derives public keys and adds tweaks, all through one shared
 * library context. Both public key functions go through `serialize_public_key` and differ only in
 * output size and format flag. A failed derivation or tweak wipes the buffer it was given before
 * reporting the error.
 */
#include "platform/crypto/secp256k1.h"

#include <array>
#include <cstdlib>

#include <secp256k1.h>

#include "platform/crypto/random.h"
#include "platform/crypto/secret_bytes.h"

namespace pelmor::crypto::secp256k1 {
namespace {

// The static initialiser runs once even when several threads make the first call together, and the
// context then lives until the process ends.
const secp256k1_context* context() {
    static const secp256k1_context* s_context = [] {
        secp256k1_context* created = secp256k1_context_create(SECP256K1_CONTEXT_NONE);
        if (created == nullptr)
            std::abort();
        // Blinding for the key-generation multiplication; the context is read-only after this.
        std::array<uint8_t, 32> blinding{};
        random_fill(blinding);
        if (secp256k1_context_randomize(created, blinding.data()) != 1)
            std::abort();
        secure_wipe(blinding.data(), blinding.size());
        return created;
    }();
    return s_context;
}

Status<> serialize_public_key(std::span<uint8_t> out, std::span<const uint8_t, SECRET_KEY_SIZE> secret_key,
                              unsigned int flags) {
    secp256k1_pubkey point;
    // Goes in as the capacity and comes back as the bytes written, 33 or 65, so the span's size
    // must match the flag.
    size_t written = out.size();
    // The point is serialized only if it was created, which fails for a key of zero or not below
    // n.
    if (secp256k1_ec_pubkey_create(context(), &point, secret_key.data()) != 1 ||
        secp256k1_ec_pubkey_serialize(context(), out.data(), &written, &point, flags) != 1 ||
        written != out.size()) {
        secure_wipe(out.data(), out.size());
        return fail_text("secp256k1: invalid secret key");
    }
    return {};
}

}  // namespace

bool is_valid_secret_key(std::span<const uint8_t, SECRET_KEY_SIZE> secret_key) {
    return secp256k1_ec_seckey_verify(context(), secret_key.data()) == 1;
}

Status<> public_key_compressed(std::span<uint8_t, COMPRESSED_PUBLIC_KEY_SIZE> out,
                               std::span<const uint8_t, SECRET_KEY_SIZE> secret_key) {
    return serialize_public_key(out, secret_key, SECP256K1_EC_COMPRESSED);
}

Status<> public_key_uncompressed(std::span<uint8_t, UNCOMPRESSED_PUBLIC_KEY_SIZE> out,
                                 std::span<const uint8_t, SECRET_KEY_SIZE> secret_key) {
    return serialize_public_key(out, secret_key, SECP256K1_EC_UNCOMPRESSED);
}

Status<> tweak_add_secret_key(std::span<uint8_t, SECRET_KEY_SIZE> secret_key,
                              std::span<const uint8_t, SECRET_KEY_SIZE> tweak) {
    // The sum replaces the key in place, so a caller that still needs the old key must copy it
    // first.
    if (secp256k1_ec_seckey_tweak_add(context(), secret_key.data(), tweak.data()) != 1) {
        secure_wipe(secret_key.data(), secret_key.size());
        return fail_text("secp256k1: invalid key");
    }
    return {};
}

}  // namespace pelmor::crypto::secp256k1
