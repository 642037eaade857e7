#pragma once
// Base58 with the Bitcoin alphabet, no checksum or version byte (Solana's keys and signatures).
//
// Pure functions; safe from any thread. Decoding error texts never include the input, so the
// same decoder serves secret keys.
//
// Decoding takes time quadratic in the text's length (a quarter of a megabyte took half a
// minute): a caller decoding text from outside refuses it by its length first, against the
// longest text of the most bytes it accepts (base58_max_length).

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"
#include "platform/crypto/secret_bytes.h"
#include "platform/crypto/secret_string.h"

namespace pelmor::crypto {

// The longest text that `bytes` bytes encode to: 44 for a public key, 88 for a 64-byte key pair.
[[nodiscard]] constexpr size_t base58_max_length(size_t bytes) {
    // log(256) / log(58) < 1.365659, rounded up.
    return (bytes * 1365659 + 999999) / 1000000;
}
static_assert(base58_max_length(32) == 44 && base58_max_length(64) == 88);

[[nodiscard]] std::string base58_encode(std::span<const uint8_t> bytes);

// Fails with "Invalid Base58 string" on a character outside the alphabet.
[[nodiscard]] Result<std::vector<uint8_t>> base58_decode(std::string_view text);

// The same for secret keys: the text and the bytes live in wiped storage. Decoding fails with
// texts that name the first offending byte but never the rest of the text:
// "provided string contained invalid character '0' at byte 3" or
// "provided string contained non-ascii character starting at byte 3".
[[nodiscard]] SecretString base58_encode_secret(std::span<const uint8_t> bytes);
[[nodiscard]] Result<SecretBytes> base58_decode_secret(std::string_view text);
// base58_decode_secret's refusal of the first byte outside the alphabet, in one pass and without
// decoding: a text refused by its length is still refused for a wrong character first.
[[nodiscard]] Status<> base58_check_secret_alphabet(std::string_view text);

}  // namespace pelmor::crypto
