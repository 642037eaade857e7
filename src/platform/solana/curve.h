#pragma once
// The one ed25519 question program-derived addresses need: do 32 bytes decompress to a point of
// the curve? Pure function; safe from any thread.
//
// Not libsodium's crypto_core_ed25519_is_valid_point: that also demands the prime-order subgroup
// and refuses most points that are on the curve, which would pick wrong bump seeds.

#include <cstdint>
#include <span>

namespace pelmor::solana {

// True when the bytes are the compressed form of a curve point: y (the low 255 bits) is below
// p = 2^255 - 19 and (y^2 - 1) / (d*y^2 + 1) has a square root modulo p.
[[nodiscard]] bool is_on_curve(std::span<const uint8_t, 32> compressed);

}  // namespace pelmor::solana
