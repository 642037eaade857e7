#include "platform/crypto/base58.h"

#include <array>
#include <cstdio>

namespace pelmor::crypto {
namespace {

constexpr std::string_view ALPHABET = "123456789ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnopqrstuvwxyz";

constexpr std::array<int8_t, 256> make_index() {
    std::array<int8_t, 256> index{};
    for (auto& entry : index)
        entry = -1;
    for (size_t i = 0; i < ALPHABET.size(); ++i)
        index[static_cast<uint8_t>(ALPHABET[i])] = static_cast<int8_t>(i);
    return index;
}

constexpr std::array<int8_t, 256> INDEX = make_index();

// Scratch digits of a key are as secret as the key: wipe them whatever the input was. Keys and
// signatures fit the inline buffer, so encoding them allocates nothing but the text.
template <typename Digit, size_t INLINE_SIZE>
class WipedScratch {
public:
    explicit WipedScratch(size_t size) : m_size(size) {
        if (size > INLINE_SIZE)
            m_heap.resize(size);
    }
    ~WipedScratch() { secure_wipe(data(), m_size * sizeof(Digit)); }
    WipedScratch(const WipedScratch&) = delete;
    WipedScratch& operator=(const WipedScratch&) = delete;

    Digit* data() { return m_size > INLINE_SIZE ? m_heap.data() : m_inline.data(); }

private:
    size_t m_size;
    std::array<Digit, INLINE_SIZE> m_inline{};
    std::vector<Digit> m_heap;
};

// Five base-58 digits per 32-bit limb: 58^5 < 2^32, so a limb times 2^32 plus a carry fits in
// 64 bits and the division by the constant 58^5 compiles to multiplications.
constexpr uint64_t LIMB_BASE = 58ull * 58 * 58 * 58 * 58;
constexpr size_t DIGITS_PER_LIMB = 5;

// Writes the encoding into `text` (reserved to its final size first, so it never reallocates).
// The number is converted 32 bits at a time into base-58^5 limbs. Every limb takes part in every
// step, so the conversion takes as long for every input of one length: keys pass through here.
// Only the leading zeros, which the text shows by its length anyway, change the time.
void encode_into(std::string& text, std::span<const uint8_t> bytes) {
    size_t zeros = 0;
    while (zeros < bytes.size() && bytes[zeros] == 0)
        ++zeros;
    // log(256) / log(58) < 1.3658: enough base-58 digits for all the bytes, rounded up to limbs.
    const size_t digit_count = bytes.size() * 13658 / 10000 + 1;
    const size_t limb_count = (digit_count + DIGITS_PER_LIMB - 1) / DIGITS_PER_LIMB;
    WipedScratch<uint32_t, 24> limb_scratch(limb_count);  // least significant first
    WipedScratch<uint8_t, 24 * DIGITS_PER_LIMB> digit_scratch(limb_count * DIGITS_PER_LIMB);
    uint32_t* limbs = limb_scratch.data();
    uint8_t* digits = digit_scratch.data();

    // The leading bytes that do not fill a word first, then whole big-endian words.
    size_t offset = 0;
    size_t chunk = bytes.size() % 4 == 0 ? 4 : bytes.size() % 4;
    while (offset < bytes.size()) {
        uint64_t carry = 0;
        for (size_t i = 0; i < chunk; ++i)
            carry = (carry << 8) | bytes[offset + i];
        const unsigned shift = static_cast<unsigned>(8 * chunk);
        for (size_t j = 0; j < limb_count; ++j) {
            // The carry can exceed 32 bits by a little: add it, do not OR it in.
            uint64_t value = (static_cast<uint64_t>(limbs[j]) << shift) + carry;
            limbs[j] = static_cast<uint32_t>(value % LIMB_BASE);
            carry = value / LIMB_BASE;
        }
        offset += chunk;
        chunk = 4;
    }
    for (size_t j = 0; j < limb_count; ++j) {
        uint32_t limb = limbs[j];
        for (size_t k = 0; k < DIGITS_PER_LIMB; ++k) {
            digits[(limb_count - 1 - j) * DIGITS_PER_LIMB + (DIGITS_PER_LIMB - 1 - k)] = static_cast<uint8_t>(limb % 58);
            limb /= 58;
        }
    }
    const size_t total = limb_count * DIGITS_PER_LIMB;
    size_t first = 0;
    while (first < total && digits[first] == 0)
        ++first;
    text.reserve(zeros + total - first);
    text.assign(zeros, '1');
    for (size_t i = first; i < total; ++i)
        text.push_back(ALPHABET[digits[i]]);
}

enum class DecodeFault { None, InvalidCharacter, NonAscii };

struct DecodeOutcome {
    DecodeFault fault = DecodeFault::None;
    size_t index = 0;
    char character = 0;
};

// The first byte outside the alphabet, found before any arithmetic so that finding it costs one
// pass over the text whatever its length.
DecodeOutcome find_fault(std::string_view text) {
    for (size_t i = 0; i < text.size(); ++i) {
        auto byte = static_cast<uint8_t>(text[i]);
        if (byte >= 0x80)
            return {DecodeFault::NonAscii, i, 0};
        if (INDEX[byte] < 0)
            return {DecodeFault::InvalidCharacter, i, static_cast<char>(byte)};
    }
    return {};
}

// Decodes into `out` (sized exactly). `out` is cleared on a fault.
DecodeOutcome decode_into(std::vector<uint8_t>& out, std::string_view text) {
    if (DecodeOutcome fault = find_fault(text); fault.fault != DecodeFault::None)
        return fault;
    size_t ones = 0;
    while (ones < text.size() && text[ones] == '1')
        ++ones;
    // log(58) / log(256) < 0.733
    const size_t size = (text.size() - ones) * 733 / 1000 + 1;
    WipedScratch<uint8_t, 96> scratch(size);
    std::span<uint8_t> bytes(scratch.data(), size);
    size_t used = 0;
    for (size_t i = ones; i < text.size(); ++i) {
        uint32_t carry = static_cast<uint32_t>(INDEX[static_cast<uint8_t>(text[i])]);
        size_t j = 0;
        for (auto it = bytes.rbegin(); (carry != 0 || j < used) && it != bytes.rend(); ++it, ++j) {
            carry += 58u * *it;
            *it = static_cast<uint8_t>(carry & 0xFF);
            carry >>= 8;
        }
        used = j;
    }
    out.reserve(ones + used);
    out.assign(ones, 0);
    out.insert(out.end(), bytes.end() - static_cast<std::ptrdiff_t>(used), bytes.end());
    return {};
}

// A character in single quotes, control characters and quotes written as escapes ('\t', '\''),
// as the decoding errors the page already knows show it.
std::string quoted_character(char character) {
    switch (character) {
    case '\0': return "'\\0'";
    case '\t': return "'\\t'";
    case '\n': return "'\\n'";
    case '\r': return "'\\r'";
    case '\'': return "'\\''";
    case '\\': return "'\\\\'";
    default: break;
    }
    auto byte = static_cast<unsigned char>(character);
    if (byte < 0x20 || byte == 0x7F) {
        char escaped[16];
        std::snprintf(escaped, sizeof(escaped), "'\\u{%x}'", byte);
        return escaped;
    }
    return std::string("'") + character + "'";
}

// The secret decoder's text for a fault, naming the byte but nothing else of the text.
Base58Error secret_fault(const DecodeOutcome& outcome) {
    if (outcome.fault == DecodeFault::InvalidCharacter)
        return {Base58Error::Kind::Alphabet, "provided string contained invalid character " +
                                                 quoted_character(outcome.character) + " at byte " +
                                                 std::to_string(outcome.index)};
    return {Base58Error::Kind::Alphabet,
            "provided string contained non-ascii character starting at byte " + std::to_string(outcome.index)};
}

Base58Error too_long(size_t max_bytes) {
    return {Base58Error::Kind::TooLong, "longer than the base58 text of " + std::to_string(max_bytes) + " bytes"};
}

}  // namespace

std::string base58_encode(std::span<const uint8_t> bytes) {
    std::string text;
    encode_into(text, bytes);
    return text;
}

Result<std::vector<uint8_t>, Base58Error> base58_decode(std::string_view text, size_t max_bytes) {
    if (text.size() > base58_max_length(max_bytes))
        return fail(too_long(max_bytes));
    std::vector<uint8_t> out;
    if (decode_into(out, text).fault != DecodeFault::None)
        return fail(Base58Error{Base58Error::Kind::Alphabet, "Invalid Base58 string"});
    return out;
}

SecretString base58_encode_secret(std::span<const uint8_t> bytes) {
    std::string text;
    encode_into(text, bytes);
    return SecretString::take_from(text);
}

Result<SecretBytes, Base58Error> base58_decode_secret(std::string_view text, size_t max_bytes) {
    if (DecodeOutcome fault = find_fault(text); fault.fault != DecodeFault::None)
        return fail(secret_fault(fault));
    if (text.size() > base58_max_length(max_bytes))
        return fail(too_long(max_bytes));
    std::vector<uint8_t> out;
    DecodeOutcome outcome = decode_into(out, text);
    if (outcome.fault != DecodeFault::None)
        return fail(secret_fault(outcome));
    SecretBytes secret(out);
    secure_wipe(out.data(), out.size());
    return secret;
}

}  // namespace pelmor::crypto
