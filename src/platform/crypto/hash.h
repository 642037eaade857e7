#pragma once
// Hashes and key stretching: SHA-256, HMAC-SHA-512, PBKDF2-HMAC-SHA-512 and the Keccak-256 of
// Ethereum (the original Keccak padding, not FIPS 202 SHA3-256).
//
// Outputs come first and have fixed sizes where the algorithm fixes them. Pure functions; safe
// from any thread.

#include <cstddef>
#include <cstdint>
#include <span>

#include "core/result.h"

namespace pelmor::crypto {

inline constexpr size_t SHA256_SIZE = 32;
inline constexpr size_t SHA512_SIZE = 64;
inline constexpr size_t KECCAK256_SIZE = 32;

void sha256(std::span<uint8_t, SHA256_SIZE> out, std::span<const uint8_t> data);

// HMAC-SHA-512 with a key of any length (RFC 2104, RFC 4231).
void hmac_sha512(std::span<uint8_t, SHA512_SIZE> out, std::span<const uint8_t> key, std::span<const uint8_t> data);

// PBKDF2 with HMAC-SHA-512 (RFC 8018); fills all of `out`. On failure `out` is zeroed.
[[nodiscard]] Status<> pbkdf2_hmac_sha512(std::span<uint8_t> out, std::span<const uint8_t> password,
                                          std::span<const uint8_t> salt, uint32_t iterations);

// Keccak-256 as Ethereum uses it (domain byte 0x01).
void keccak256(std::span<uint8_t, KECCAK256_SIZE> out, std::span<const uint8_t> data);

}  // namespace pelmor::crypto
