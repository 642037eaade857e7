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

// Scratch digits of a key are as secret as the key: wipe them whatever the input was.
struct WipedDigits {
    std::vector<uint8_t> bytes;
    explicit WipedDigits(size_t size) : bytes(size) {}
    ~WipedDigits() { secure_wipe(bytes.data(), bytes.size()); }
    WipedDigits(const WipedDigits&) = delete;
    WipedDigits& operator=(const WipedDigits&) = delete;
};

// Writes the encoding into `text` (reserved to its final size first, so it never reallocates).
void encode_into(std::string& text, std::span<const uint8_t> bytes) {
    size_t zeros = 0;
    while (zeros < bytes.size() && bytes[zeros] == 0)
        ++zeros;
    // log(256) / log(58) < 1.38: enough base-58 digits for the rest.
    WipedDigits scratch((bytes.size() - zeros) * 138 / 100 + 1);
    auto& digits = scratch.bytes;
    size_t used = 0;
    for (size_t i = zeros; i < bytes.size(); ++i) {
        uint32_t carry = bytes[i];
        size_t j = 0;
        for (auto it = digits.rbegin(); (carry != 0 || j < used) && it != digits.rend(); ++it, ++j) {
            carry += 256u * *it;
            *it = static_cast<uint8_t>(carry % 58);
            carry /= 58;
        }
        used = j;
    }
    auto first = digits.begin() + static_cast<std::ptrdiff_t>(digits.size() - used);
    text.reserve(zeros + used);
    text.assign(zeros, '1');
    for (auto it = first; it != digits.end(); ++it)
        text.push_back(ALPHABET[*it]);
}

enum class DecodeFault { None, InvalidCharacter, NonAscii };

struct DecodeOutcome {
    DecodeFault fault = DecodeFault::None;
    size_t index = 0;
    char character = 0;
};

// Decodes into `out` (sized exactly). `out` is cleared on a fault.
DecodeOutcome decode_into(std::vector<uint8_t>& out, std::string_view text) {
    size_t ones = 0;
    while (ones < text.size() && text[ones] == '1')
        ++ones;
    // log(58) / log(256) < 0.733
    WipedDigits scratch((text.size() - ones) * 733 / 1000 + 1);
    auto& bytes = scratch.bytes;
    size_t used = 0;
    for (size_t i = ones; i < text.size(); ++i) {
        auto byte = static_cast<uint8_t>(text[i]);
        if (byte >= 0x80)
            return {DecodeFault::NonAscii, i, 0};
        int8_t value = INDEX[byte];
        if (value < 0)
            return {DecodeFault::InvalidCharacter, i, static_cast<char>(byte)};
        uint32_t carry = static_cast<uint32_t>(value);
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

}  // namespace

std::string base58_encode(std::span<const uint8_t> bytes) {
    std::string text;
    encode_into(text, bytes);
    return text;
}

Result<std::vector<uint8_t>> base58_decode(std::string_view text) {
    std::vector<uint8_t> out;
    if (decode_into(out, text).fault != DecodeFault::None)
        return fail_text("Invalid Base58 string");
    return out;
}

SecretString base58_encode_secret(std::span<const uint8_t> bytes) {
    std::string text;
    encode_into(text, bytes);
    return SecretString::take_from(text);
}

Result<SecretBytes> base58_decode_secret(std::string_view text) {
    std::vector<uint8_t> out;
    DecodeOutcome outcome = decode_into(out, text);
    switch (outcome.fault) {
    case DecodeFault::None: {
        SecretBytes secret(out);
        secure_wipe(out.data(), out.size());
        return secret;
    }
    case DecodeFault::InvalidCharacter:
        return fail_text("provided string contained invalid character " + quoted_character(outcome.character) +
                         " at byte " + std::to_string(outcome.index));
    case DecodeFault::NonAscii:
        break;
    }
    return fail_text("provided string contained non-ascii character starting at byte " +
                     std::to_string(outcome.index));
}

}  // namespace pelmor::crypto
