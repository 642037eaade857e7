#pragma once
// Base58 with the Bitcoin alphabet, no checksum or version byte (Solana's keys and signatures).
//
// Pure functions; safe from any thread. Decoding error texts never include the input, so the
// same decoder serves secret keys.
//
// Decoding takes time quadratic in the text's length (a quarter of a megabyte took half a
// minute), so every decode names the most bytes its caller accepts and a longer text is refused
// by its length, never decoded.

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

// Why a text did not decode: a character outside the alphabet, or more characters than any text
// of the bytes asked for (refused without decoding; each caller says it in its own words).
struct Base58Error {
    enum class Kind { Alphabet, TooLong };
    Kind kind = Kind::Alphabet;
    std::string message;
    [[nodiscard]] const std::string& display() const { return message; }
};

// The bytes of a text of at most base58_max_length(max_bytes) characters; a longer one is
// refused by its length before its characters are looked at, as a key parser refuses it. The
// bytes may still be more than `max_bytes` (44 characters hold up to 33): callers check the size
// they need. Fails with "Invalid Base58 string" on a character outside the alphabet.
[[nodiscard]] Result<std::vector<uint8_t>, Base58Error> base58_decode(std::string_view text, size_t max_bytes);

// The same for secret keys: the text and the bytes live in wiped storage. A wrong character is
// named before the length is refused (both cost one pass), with texts that name the first
// offending byte but never the rest of the text:
// "provided string contained invalid character '0' at byte 3" or
// "provided string contained non-ascii character starting at byte 3".
[[nodiscard]] SecretString base58_encode_secret(std::span<const uint8_t> bytes);
[[nodiscard]] Result<SecretBytes, Base58Error> base58_decode_secret(std::string_view text, size_t max_bytes);

}  // namespace pelmor::crypto
