#pragma once
// Base58 with the Bitcoin alphabet, no checksum or version byte (Solana's keys and signatures).
//
// Pure functions; safe from any thread. Decoding error texts never include the input, so the
// same decoder serves secret keys.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"

namespace pelmor::crypto {

[[nodiscard]] std::string base58_encode(std::span<const uint8_t> bytes);

// Fails with "Invalid Base58 string" on a character outside the alphabet.
[[nodiscard]] Result<std::vector<uint8_t>> base58_decode(std::string_view text);

}  // namespace pelmor::crypto
