#pragma once
// Reads Solana's wire format front to back (transactions and messages of every version). Every
// read checks the remaining length. Lengths are compact-u16 ("short_vec"): one to three bytes
// of 7 bits, at most 0xFFFF, and only in their shortest form, as the cluster reads them, so that
// a message serialized again gives the same bytes. A value on the stack; not shared.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace pelmor::solana::wire {

class Reader {
public:
    explicit Reader(std::span<const uint8_t> bytes) : m_bytes(bytes) {}

    [[nodiscard]] bool byte(uint8_t& out) {
        if (m_offset >= m_bytes.size())
            return false;
        out = m_bytes[m_offset++];
        return true;
    }
    [[nodiscard]] bool short_vec(size_t& out) {
        out = 0;
        for (int position = 0; position < 3; ++position) {
            uint8_t b = 0;
            if (!byte(b))
                return false;
            // A zero byte after the first only lengthens the encoding of the same value.
            if (position > 0 && b == 0)
                return false;
            out |= size_t(b & 0x7f) << (7 * position);
            if ((b & 0x80) == 0)
                return out <= 0xffff;
        }
        return false;
    }
    [[nodiscard]] bool take(size_t count, std::span<const uint8_t>& out) {
        if (m_bytes.size() - m_offset < count)
            return false;
        out = m_bytes.subspan(m_offset, count);
        m_offset += count;
        return true;
    }
    template <size_t N>
    [[nodiscard]] bool fixed(std::array<uint8_t, N>& out) {
        std::span<const uint8_t> part;
        if (!take(N, part))
            return false;
        std::copy(part.begin(), part.end(), out.begin());
        return true;
    }
    [[nodiscard]] size_t offset() const { return m_offset; }
    [[nodiscard]] bool done() const { return m_offset == m_bytes.size(); }

private:
    std::span<const uint8_t> m_bytes;
    size_t m_offset = 0;
};

}  // namespace pelmor::solana::wire
