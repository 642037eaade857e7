#pragma once
// SecretBytes: a byte buffer for key material that is wiped when it dies.
//
// Move-only. Compare with `constant_time_equal`, never with ==. Never print it.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace pelmor::crypto {

class SecretBytes {
public:
    SecretBytes() = default;
    explicit SecretBytes(size_t size) : m_bytes(size) {}
    explicit SecretBytes(std::span<const uint8_t> bytes) : m_bytes(bytes.begin(), bytes.end()) {}
    ~SecretBytes() { wipe(); }

    SecretBytes(SecretBytes&& other) noexcept : m_bytes(std::move(other.m_bytes)) { other.m_bytes.clear(); }
    SecretBytes& operator=(SecretBytes&& other) noexcept {
        if (this != &other) {
            wipe();
            m_bytes = std::move(other.m_bytes);
            other.m_bytes.clear();
        }
        return *this;
    }
    SecretBytes(const SecretBytes&) = delete;
    SecretBytes& operator=(const SecretBytes&) = delete;

    [[nodiscard]] SecretBytes clone() const { return SecretBytes(std::span<const uint8_t>(m_bytes)); }

    [[nodiscard]] uint8_t* data() { return m_bytes.data(); }
    [[nodiscard]] const uint8_t* data() const { return m_bytes.data(); }
    [[nodiscard]] size_t size() const { return m_bytes.size(); }
    [[nodiscard]] bool empty() const { return m_bytes.empty(); }
    [[nodiscard]] std::span<uint8_t> span() { return m_bytes; }
    [[nodiscard]] std::span<const uint8_t> span() const { return m_bytes; }

    // Shrinks or grows the buffer; wipes the bytes dropped by a shrink.
    void resize(size_t size);

private:
    void wipe();
    std::vector<uint8_t> m_bytes;
};

// Wipes any buffer (a std::string holding a phrase, a stack array) in a way the compiler keeps.
void secure_wipe(void* data, size_t size);

// A fixed-size secret on the stack, for scratch key material on hot paths where a heap buffer per
// step would cost more than the step. Wiped when it dies; neither copied nor moved.
template <size_t N>
class SecretArray {
public:
    SecretArray() = default;
    ~SecretArray() { secure_wipe(m_bytes.data(), N); }
    SecretArray(const SecretArray&) = delete;
    SecretArray& operator=(const SecretArray&) = delete;

    [[nodiscard]] std::span<uint8_t, N> span() { return m_bytes; }
    [[nodiscard]] std::span<const uint8_t, N> span() const { return m_bytes; }

private:
    std::array<uint8_t, N> m_bytes{};
};

[[nodiscard]] bool constant_time_equal(std::span<const uint8_t> a, std::span<const uint8_t> b);

}  // namespace pelmor::crypto
