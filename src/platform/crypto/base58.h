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
#include "platform/crypto/secret_bytes.h"
#include "platform/crypto/secret_string.h"

namespace pelmor::crypto {

[[nodiscard]] std::string base58_encode(std::span<const uint8_t> bytes);

// Fails with "Invalid Base58 string" on a character outside the alphabet.
[[nodiscard]] Result<std::vector<uint8_t>> base58_decode(std::string_view text);

// The same for secret keys: the text and the bytes live in wiped storage. Decoding fails with
// texts that name the first offending byte but never the rest of the text:
// "provided string contained invalid character '0' at byte 3" or
// "provided string contained non-ascii character starting at byte 3".
[[nodiscard]] SecretString base58_encode_secret(std::span<const uint8_t> bytes);
[[nodiscard]] Result<SecretBytes> base58_decode_secret(std::string_view text);

}  // namespace pelmor::crypto
