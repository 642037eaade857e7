/*
 * Draws 16 random bytes, overwrites six bits with the version and variant marks, and spells each
 * byte as two hex digits.
 */
#include "platform/crypto/uuid.h"

#include <array>

#include "platform/crypto/random.h"

namespace pelmor::crypto {

std::string uuid_v4_text() {
    std::array<uint8_t, 16> bytes{};
    random_fill(bytes);
    bytes[6] = static_cast<uint8_t>((bytes[6] & 0x0F) | 0x40);  // version 4
    bytes[8] = static_cast<uint8_t>((bytes[8] & 0x3F) | 0x80);  // variant 10xx (RFC 4122)
    constexpr char HEX[] = "0123456789abcdef";
    std::string text;
    text.reserve(36);
    for (size_t i = 0; i < bytes.size(); ++i) {
        // Hyphens before these bytes give groups of 8-4-4-4-12 digits, 36 characters in all.
        if (i == 4 || i == 6 || i == 8 || i == 10)
            text.push_back('-');
        text.push_back(HEX[bytes[i] >> 4]);
        text.push_back(HEX[bytes[i] & 0x0F]);
    }
    return text;
}

}  // namespace pelmor::crypto
