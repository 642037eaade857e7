#include "platform/crypto/random.h"

#include <cstdlib>

#include <sodium.h>

namespace pelmor::crypto {

void ensure_sodium() {
    // sodium_init is thread-safe and idempotent; a negative answer means no usable generator.
    static const bool s_ready = sodium_init() >= 0;
    if (!s_ready)
        std::abort();
}

void random_fill(std::span<uint8_t> out) {
    ensure_sodium();
    if (!out.empty())
        randombytes_buf(out.data(), out.size());
}

SecretBytes random_secret(size_t size) {
    SecretBytes secret(size);
    random_fill(secret.span());
    return secret;
}

}  // namespace pelmor::crypto
