#pragma once
// BIP-39 mnemonics with the English word list (the only list the program has).
//
// Phrases, entropy and seeds live in wiped storage; error texts never quote a word of the
// phrase, only counts and positions. Pure functions; safe from any thread.

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "core/result.h"
#include "platform/crypto/secret_bytes.h"
#include "platform/crypto/secret_string.h"

namespace pelmor::keys {

// The secret buffers of the platform are this domain's vocabulary.
using crypto::SecretBytes;
using crypto::SecretString;

inline constexpr size_t BIP39_WORD_COUNT = 2048;
inline constexpr size_t BIP39_SEED_SIZE = 64;

// The English word list, "abandon" to "zoo", in its order (which is also byte order).
[[nodiscard]] std::span<const std::string_view, BIP39_WORD_COUNT> bip39_english_words();

// The position of a word in the English list; exact and case-sensitive.
[[nodiscard]] std::optional<uint16_t> bip39_word_index(std::string_view word);

// 16, 20, 24, 28 or 32 bytes of entropy as words joined by single spaces. Any other length fails
// with "failed to create mnemonic from entropy".
[[nodiscard]] Result<SecretString> mnemonic_from_entropy(std::span<const uint8_t> entropy);

// Checks a phrase: NFKD, split at runs of Unicode white space, then the word count, each word
// in order, and the checksum. Fails with one of the texts
//   "invalid mnemonic: mnemonic has an invalid word count: N. Word count must be 12, 15, 18, 21, or 24"
//   "invalid mnemonic: mnemonic contains an unknown word (word K)"     (K counted from 0)
//   "invalid mnemonic: the mnemonic has an invalid checksum"
// On success gives the normalised words joined by single spaces.
[[nodiscard]] Result<SecretString> normalize_mnemonic(std::string_view phrase);

// The 64-byte seed of a phrase and a passphrase (PBKDF2-HMAC-SHA512, 2048 rounds, salt
// "mnemonic" + NFKD(passphrase)), after the checks of `normalize_mnemonic`.
[[nodiscard]] Result<SecretBytes> mnemonic_to_seed(std::string_view phrase, std::string_view passphrase);

// The seed as the program uses it: always with the empty passphrase.
[[nodiscard]] Result<SecretBytes> seed_from_phrase(std::string_view phrase);

}  // namespace pelmor::keys
