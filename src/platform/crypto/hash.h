#pragma once
// Hashes and key stretching: SHA-256, HMAC-SHA-512, PBKDF2-HMAC-SHA-512 and the Keccak-256 of
// Ethereum (the original Keccak padding, not FIPS 202 SHA3-256).
//
// Outputs come first and have fixed sizes where the algorithm fixes them. Pure functions; safe
// from any thread.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include "core/result.h"

struct crypto_auth_hmacsha512_state;

namespace pelmor::crypto {

inline constexpr size_t SHA256_SIZE = 32;
inline constexpr size_t SHA512_SIZE = 64;
inline constexpr size_t KECCAK256_SIZE = 32;

void sha256(std::span<uint8_t, SHA256_SIZE> out, std::span<const uint8_t> data);

// HMAC-SHA-512 with a key of any length (RFC 2104, RFC 4231).
void hmac_sha512(std::span<uint8_t, SHA512_SIZE> out, std::span<const uint8_t> key, std::span<const uint8_t> data);

// HMAC-SHA-512 with its key absorbed once: the inner and outer hash states after the padded key
// blocks, so each message costs two compressions fewer (and no re-keying) than `hmac_sha512`.
// For one key over many messages, such as a parent chain code over its children. The states
// are as secret as the key: wiped on destruction. Move-only; `mac` is const and may run on
// several threads at once.
class HmacSha512Key {
public:
    explicit HmacSha512Key(std::span<const uint8_t> key);
    ~HmacSha512Key();
    HmacSha512Key(HmacSha512Key&&) noexcept;
    HmacSha512Key& operator=(HmacSha512Key&&) noexcept;
    HmacSha512Key(const HmacSha512Key&) = delete;
    HmacSha512Key& operator=(const HmacSha512Key&) = delete;

    void mac(std::span<uint8_t, SHA512_SIZE> out, std::span<const uint8_t> data) const;

private:
    struct Wiper {
        void operator()(crypto_auth_hmacsha512_state* state) const;
    };
    std::unique_ptr<crypto_auth_hmacsha512_state, Wiper> m_state;
};

// PBKDF2 with HMAC-SHA-512 (RFC 8018); fills all of `out`. On failure `out` is zeroed.
[[nodiscard]] Status<> pbkdf2_hmac_sha512(std::span<uint8_t> out, std::span<const uint8_t> password,
                                          std::span<const uint8_t> salt, uint32_t iterations);

// Keccak-256 as Ethereum uses it (domain byte 0x01).
void keccak256(std::span<uint8_t, KECCAK256_SIZE> out, std::span<const uint8_t> data);

}  // namespace pelmor::crypto
