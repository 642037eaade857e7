#pragma once
// Random bytes from the operating system's cryptographic generator (through libsodium).
//
// Safe from any thread. These calls cannot fail: libsodium aborts the process if the system
// generator is unusable, which is the only safe answer for a key generator.

#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/crypto/secret_bytes.h"

namespace pelmor::crypto {

void random_fill(std::span<uint8_t> out);

[[nodiscard]] SecretBytes random_secret(size_t size);

// Makes sure libsodium is initialised; every function of this folder that uses it calls this.
void ensure_sodium();

}  // namespace pelmor::crypto
