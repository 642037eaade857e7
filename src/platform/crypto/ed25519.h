#pragma once
// Ed25519 keys (RFC 8032) through libsodium.
//
// A Solana keypair is the 32-byte secret seed followed by the 32-byte public key, which is
// exactly libsodium's 64-byte secret key. Safe from any thread.

#include <cstddef>
#include <cstdint>
#include <span>

#include "core/result.h"

namespace pelmor::crypto::ed25519 {

inline constexpr size_t SEED_SIZE = 32;
inline constexpr size_t PUBLIC_KEY_SIZE = 32;
inline constexpr size_t KEYPAIR_SIZE = 64;

// The public key and the 64-byte keypair of a 32-byte secret seed. On failure both outputs are
// zeroed.
[[nodiscard]] Status<> keypair_from_seed(std::span<uint8_t, PUBLIC_KEY_SIZE> public_key,
                                         std::span<uint8_t, KEYPAIR_SIZE> keypair,
                                         std::span<const uint8_t, SEED_SIZE> seed);

}  // namespace pelmor::crypto::ed25519
