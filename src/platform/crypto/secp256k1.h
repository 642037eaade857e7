#pragma once
// secp256k1 secret and public keys through libsecp256k1: what BIP-32 and EVM addresses need.
//
// One library context is made on first use (randomised against side channels) and shared; it is
// read-only afterwards, so every function is safe from any thread.

#include <cstddef>
#include <cstdint>
#include <span>

#include "core/result.h"

namespace pelmor::crypto::secp256k1 {

inline constexpr size_t SECRET_KEY_SIZE = 32;
inline constexpr size_t COMPRESSED_PUBLIC_KEY_SIZE = 33;
inline constexpr size_t UNCOMPRESSED_PUBLIC_KEY_SIZE = 65;

// True when the 32 big-endian bytes are a number from 1 to n - 1 (n the group order).
[[nodiscard]] bool is_valid_secret_key(std::span<const uint8_t, SECRET_KEY_SIZE> secret_key);

// The public key point, compressed (0x02/0x03 || X) or uncompressed (0x04 || X || Y). On failure
// (an invalid secret key) the output is zeroed.
[[nodiscard]] Status<> public_key_compressed(std::span<uint8_t, COMPRESSED_PUBLIC_KEY_SIZE> out,
                                             std::span<const uint8_t, SECRET_KEY_SIZE> secret_key);
[[nodiscard]] Status<> public_key_uncompressed(std::span<uint8_t, UNCOMPRESSED_PUBLIC_KEY_SIZE> out,
                                               std::span<const uint8_t, SECRET_KEY_SIZE> secret_key);

// secret_key := secret_key + tweak (mod n). Fails when the tweak is not below n, the secret key
// is invalid or the sum is zero, the cases in which BIP-32 calls a child key invalid; the secret
// key is zeroed then.
[[nodiscard]] Status<> tweak_add_secret_key(std::span<uint8_t, SECRET_KEY_SIZE> secret_key,
                                            std::span<const uint8_t, SECRET_KEY_SIZE> tweak);

}  // namespace pelmor::crypto::secp256k1
