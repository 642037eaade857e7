/*
 * Turns bytes into padded base64 text and back through libsodium, with the same variant constant
 * both ways so that each accepts the other's output.
 */
#include "platform/crypto/base64.h"

#include <sodium.h>

namespace pelmor::crypto {

std::string base64_encode(std::span<const uint8_t> bytes) {
    const size_t capacity = sodium_base64_encoded_len(bytes.size(), sodium_base64_VARIANT_ORIGINAL);
    std::string out(capacity, '\0');
    sodium_bin2base64(out.data(), capacity, bytes.data(), bytes.size(), sodium_base64_VARIANT_ORIGINAL);
    out.resize(capacity - 1);  // drop the terminating NUL that libsodium counts in
    return out;
}

Result<std::vector<uint8_t>> base64_decode(std::string_view text) {
    std::vector<uint8_t> out(text.size() / 4 * 3 + 3);
    size_t length = 0;
    const char* end = nullptr;
    // Given an end pointer, libsodium reports where it stopped instead of failing on trailing
    // characters, so the second check refuses text that was only partly read.
    if (sodium_base642bin(out.data(), out.size(), text.data(), text.size(), nullptr, &length, &end,
                          sodium_base64_VARIANT_ORIGINAL) != 0 ||
        end != text.data() + text.size())
        return fail_text("Invalid base64 string");
    out.resize(length);
    return out;
}

}  // namespace pelmor::crypto
