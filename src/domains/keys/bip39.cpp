/*
 * Converts between entropy, English mnemonic phrases and 64-byte seeds. Going out, entropy gets
 * checksum bits appended and is cut into 11-bit word indexes; coming in, a phrase is normalised,
 * split, looked up word by word and packed back into bits to verify its checksum. Seeds are made
 * only from a phrase that has passed those checks, and from its normalised form, so differences in
 * spacing do not change the seed. Intermediate buffers are reserved at full size and wiped, which
 * keeps copies of the secret from lingering in memory.
 */
#include "domains/keys/bip39.h"

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "core/text.h"
#include "platform/crypto/hash.h"
#include "platform/crypto/unicode.h"

namespace pelmor::keys {

using namespace crypto;
namespace {

constexpr std::array<std::string_view, BIP39_WORD_COUNT> ENGLISH = {
#include "domains/keys/bip39_english.inc"
};

constexpr std::string_view INVALID_MNEMONIC = "invalid mnemonic: ";
constexpr uint32_t PBKDF2_ROUNDS = 2048;

// The length of the White_Space character at `pos`, or 0 for anything else. NFKD has already
// turned most of the spaces into U+0020, and its output is valid UTF-8.
size_t white_space_length(std::string_view text, size_t pos) {
    const Utf8Character character = decode_utf8(text.substr(pos));
    return character.length != 0 && is_white_space(character.code_point) ? character.length : 0;
}

// The returned views point into `text`, which has to outlive them. Runs of white space and blanks
// at either end yield no empty words.
std::vector<std::string_view> split_words(std::string_view text) {
    std::vector<std::string_view> words;
    size_t start = 0;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t space = white_space_length(text, pos);
        if (space == 0) {
            // Stepping by one byte is enough: a UTF-8 continuation byte cannot start a character,
            // so a space is found only at a character boundary.
            ++pos;
            continue;
        }
        if (pos > start)
            words.push_back(text.substr(start, pos - start));
        pos += space;
        start = pos;
    }
    if (pos > start)
        words.push_back(text.substr(start, pos - start));
    return words;
}

Failure<Error> invalid_mnemonic(std::string_view reason) {
    std::string text(INVALID_MNEMONIC);
    text.append(reason);
    return fail(Error(std::move(text)));
}

// Reads bit `bit` (from the most significant bit of byte 0) of the packed word indexes.
bool checksum_matches(const std::vector<uint16_t>& indexes) {
    size_t total_bits = indexes.size() * 11;
    // One checksum bit goes with every 32 entropy bits. 12 words give 132 bits, 4 of them
    // checksum, and 16 entropy bytes; 24 words give 264, 8 and 32.
    size_t checksum_bits = total_bits / 33;
    size_t entropy_bytes = (total_bits - checksum_bits) / 8;
    SecretBytes packed(entropy_bytes + 1);  // the checksum bits fit in the extra byte (at most 8)
    for (size_t i = 0; i < total_bits; ++i) {
        bool bit = (indexes[i / 11] >> (10 - i % 11)) & 1;
        if (bit)
            packed.data()[i / 8] |= static_cast<uint8_t>(0x80 >> (i % 8));
    }
    std::array<uint8_t, SHA256_SIZE> digest{};
    // The hash covers the entropy bytes alone, not the extra byte that holds the phrase's own
    // checksum.
    sha256(digest, packed.span().first(entropy_bytes));
    // Keeps the top checksum bits: 0xF0 for 12 words, 0xFF for 24. The unused low bits of the
    // extra byte must not take part in the comparison.
    auto mask = static_cast<uint8_t>(0xFF << (8 - checksum_bits));
    bool matches = (digest[0] & mask) == (packed.data()[entropy_bytes] & mask);
    secure_wipe(digest.data(), digest.size());
    return matches;
}

}  // namespace

std::span<const std::string_view, BIP39_WORD_COUNT> bip39_english_words() { return ENGLISH; }

std::optional<uint16_t> bip39_word_index(std::string_view word) {
    // Binary search relies on the list being in byte order. An empty word lands on the first entry
    // and fails the equality test.
    auto it = std::lower_bound(ENGLISH.begin(), ENGLISH.end(), word);
    if (it == ENGLISH.end() || *it != word)
        return std::nullopt;
    return static_cast<uint16_t>(it - ENGLISH.begin());
}

Result<SecretString> mnemonic_from_entropy(std::span<const uint8_t> entropy) {
    if (entropy.size() < 16 || entropy.size() > 32 || entropy.size() % 4 != 0)
        return fail_text("failed to create mnemonic from entropy");
    std::array<uint8_t, SHA256_SIZE> digest{};
    sha256(digest, entropy);
    SecretBytes packed(entropy.size() + 1);
    std::copy(entropy.begin(), entropy.end(), packed.data());
    // The whole first hash byte is appended, but the loop below reads only as many of its top bits
    // as the words need: 4 for 16 bytes of entropy.
    packed.data()[entropy.size()] = digest[0];
    secure_wipe(digest.data(), digest.size());

    // 16 bytes give (128 + 4) / 11 = 12 words, 32 bytes give (256 + 8) / 11 = 24.
    size_t word_count = (entropy.size() * 8 + entropy.size() / 4) / 11;
    std::string text;
    text.reserve(word_count * 9);  // words have at most 8 letters, plus a space: no reallocation
    for (size_t w = 0; w < word_count; ++w) {
        uint32_t index = 0;
        for (size_t b = 0; b < 11; ++b) {
            size_t bit = w * 11 + b;
            // Bits are taken most significant first, so each index is a plain 11-bit big-endian
            // number from 0 to 2047.
            index = (index << 1) | ((packed.data()[bit / 8] >> (7 - bit % 8)) & 1);
        }
        if (w > 0)
            text.push_back(' ');
        text.append(ENGLISH[index]);
        secure_wipe(&index, sizeof(index));
    }
    return SecretString::take_from(text);
}

Result<SecretString> normalize_mnemonic(std::string_view phrase) {
    SecretString normalized = TRY(nfkd(phrase));
    std::vector<std::string_view> words = split_words(normalized.view());
    size_t count = words.size();
    if (count < 12 || count > 24 || count % 3 != 0)
        return invalid_mnemonic("mnemonic has an invalid word count: " + std::to_string(count) +
                                ". Word count must be 12, 15, 18, 21, or 24");
    std::vector<uint16_t> indexes;
    // With room for all indexes, push_back never reallocates, so the wipes below reach the only
    // copy.
    indexes.reserve(count);
    for (size_t k = 0; k < count; ++k) {
        auto index = bip39_word_index(words[k]);
        if (!index) {
            secure_wipe(indexes.data(), indexes.size() * sizeof(uint16_t));
            return invalid_mnemonic("mnemonic contains an unknown word (word " + std::to_string(k) + ")");
        }
        indexes.push_back(*index);
    }
    bool valid = checksum_matches(indexes);
    secure_wipe(indexes.data(), indexes.size() * sizeof(uint16_t));
    if (!valid)
        return invalid_mnemonic("the mnemonic has an invalid checksum");

    std::string joined;
    // Enough for the result: each pair of words was separated by at least one byte in
    // `normalized`, and exactly one is put back.
    joined.reserve(normalized.size());
    for (size_t k = 0; k < count; ++k) {
        if (k > 0)
            joined.push_back(' ');
        joined.append(words[k]);
    }
    return SecretString::take_from(joined);
}

Result<SecretBytes> mnemonic_to_seed(std::string_view phrase, std::string_view passphrase) {
    SecretString words = TRY(normalize_mnemonic(phrase));
    SecretString normalized_passphrase = TRY(nfkd(passphrase));
    std::string salt_text;
    // 8 is the length of "mnemonic"; the exact reserve avoids a reallocation that would leave part
    // of the passphrase behind.
    salt_text.reserve(8 + normalized_passphrase.size());
    salt_text.append("mnemonic").append(normalized_passphrase.view());
    SecretString salt = SecretString::take_from(salt_text);

    SecretBytes seed(BIP39_SEED_SIZE);
    auto bytes = [](std::string_view text) {
        return std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(text.data()), text.size());
    };
    TRY(pbkdf2_hmac_sha512(seed.span(), bytes(words.view()), bytes(salt.view()), PBKDF2_ROUNDS));
    return seed;
}

Result<SecretBytes> seed_from_phrase(std::string_view phrase) { return mnemonic_to_seed(phrase, ""); }

}  // namespace pelmor::keys
