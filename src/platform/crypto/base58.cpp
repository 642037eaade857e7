#include "platform/crypto/base58.h"

#include <array>

namespace pelmor::crypto {
namespace {

constexpr std::string_view kAlphabet = "123456789ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnopqrstuvwxyz";

constexpr std::array<int8_t, 256> make_index() {
    std::array<int8_t, 256> index{};
    for (auto& entry : index)
        entry = -1;
    for (size_t i = 0; i < kAlphabet.size(); ++i)
        index[static_cast<uint8_t>(kAlphabet[i])] = static_cast<int8_t>(i);
    return index;
}

constexpr std::array<int8_t, 256> kIndex = make_index();

}  // namespace

std::string base58_encode(std::span<const uint8_t> bytes) {
    size_t zeros = 0;
    while (zeros < bytes.size() && bytes[zeros] == 0)
        ++zeros;
    // log(256) / log(58) < 1.38: enough base-58 digits for the rest.
    std::vector<uint8_t> digits((bytes.size() - zeros) * 138 / 100 + 1);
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
    std::string text(zeros, '1');
    text.reserve(zeros + used);
    for (auto it = first; it != digits.end(); ++it)
        text.push_back(kAlphabet[*it]);
    return text;
}

Result<std::vector<uint8_t>> base58_decode(std::string_view text) {
    size_t ones = 0;
    while (ones < text.size() && text[ones] == '1')
        ++ones;
    // log(58) / log(256) < 0.733
    std::vector<uint8_t> bytes((text.size() - ones) * 733 / 1000 + 1);
    size_t used = 0;
    for (size_t i = ones; i < text.size(); ++i) {
        int8_t value = kIndex[static_cast<uint8_t>(text[i])];
        if (value < 0)
            return fail_text("Invalid Base58 string");
        uint32_t carry = static_cast<uint32_t>(value);
        size_t j = 0;
        for (auto it = bytes.rbegin(); (carry != 0 || j < used) && it != bytes.rend(); ++it, ++j) {
            carry += 58u * *it;
            *it = static_cast<uint8_t>(carry & 0xFF);
            carry >>= 8;
        }
        used = j;
    }
    std::vector<uint8_t> out(ones, 0);
    out.insert(out.end(), bytes.end() - static_cast<std::ptrdiff_t>(used), bytes.end());
    return out;
}

}  // namespace pelmor::crypto
