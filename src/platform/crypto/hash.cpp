/*
 * Computes digests by three routes: libsodium does SHA-256 and HMAC-SHA-512, OpenSSL does PBKDF2,
 * and Keccak-256 is written out here over its own permutation. The libsodium routes call
 * `ensure_sodium` before their first library call. `HmacSha512Key` splits HMAC in two, absorbing
 * the key once in the constructor and finishing a copy of that state for each message in `mac`.
 * The HMAC and Keccak states held here are wiped after use.
 */
#include "platform/crypto/hash.h"

#include <array>
#include <climits>

#include <openssl/evp.h>
#include <sodium.h>

#include "platform/crypto/random.h"
#include "platform/crypto/secret_bytes.h"

namespace pelmor::crypto {

void sha256(std::span<uint8_t, SHA256_SIZE> out, std::span<const uint8_t> data) {
    ensure_sodium();
    crypto_hash_sha256(out.data(), data.data(), data.size());
}

void hmac_sha512(std::span<uint8_t, SHA512_SIZE> out, std::span<const uint8_t> key, std::span<const uint8_t> data) {
    ensure_sodium();
    crypto_auth_hmacsha512_state state;
    crypto_auth_hmacsha512_init(&state, key.data(), key.size());
    crypto_auth_hmacsha512_update(&state, data.data(), data.size());
    crypto_auth_hmacsha512_final(&state, out.data());
    secure_wipe(&state, sizeof(state));
}

HmacSha512Key::HmacSha512Key(std::span<const uint8_t> key) : m_state(new crypto_auth_hmacsha512_state) {
    ensure_sodium();
    crypto_auth_hmacsha512_init(m_state.get(), key.data(), key.size());
}

HmacSha512Key::~HmacSha512Key() = default;
// A move leaves the source with a null state, which `mac` would dereference, so a moved-from key
// may only be destroyed or assigned to.
HmacSha512Key::HmacSha512Key(HmacSha512Key&&) noexcept = default;
HmacSha512Key& HmacSha512Key::operator=(HmacSha512Key&&) noexcept = default;

// The wipe has to come before the delete, while the memory is still owned. unique_ptr does not
// call this for a null pointer.
void HmacSha512Key::Wiper::operator()(crypto_auth_hmacsha512_state* state) const {
    secure_wipe(state, sizeof(*state));
    delete state;
}

void HmacSha512Key::mac(std::span<uint8_t, SHA512_SIZE> out, std::span<const uint8_t> data) const {
    // The states are plain hash contexts: a copy continues from the absorbed key blocks.
    crypto_auth_hmacsha512_state state = *m_state;
    crypto_auth_hmacsha512_update(&state, data.data(), data.size());
    crypto_auth_hmacsha512_final(&state, out.data());
    secure_wipe(&state, sizeof(state));
}

Status<> pbkdf2_hmac_sha512(std::span<uint8_t> out, std::span<const uint8_t> password, std::span<const uint8_t> salt,
                            uint32_t iterations) {
    // OpenSSL takes these counts as int, so a larger value would not survive the casts below.
    if (password.size() > INT_MAX || salt.size() > INT_MAX || out.size() > INT_MAX || iterations == 0 ||
        iterations > INT_MAX) {
        secure_wipe(out.data(), out.size());
        return fail_text("pbkdf2: argument out of range");
    }
    // OpenSSL reads a null password pointer as "no password" only with length 0; keep it valid.
    static const char s_empty = 0;
    const char* password_data = password.empty() ? &s_empty : reinterpret_cast<const char*>(password.data());
    int ok = PKCS5_PBKDF2_HMAC(password_data, static_cast<int>(password.size()), salt.data(),
                               static_cast<int>(salt.size()), static_cast<int>(iterations), EVP_sha512(),
                               static_cast<int>(out.size()), out.data());
    if (ok != 1) {
        secure_wipe(out.data(), out.size());
        return fail_text("pbkdf2: the library refused the computation");
    }
    return {};
}

namespace {

constexpr std::array<uint64_t, 24> ROUND_CONSTANTS = {
    0x0000000000000001ULL, 0x0000000000008082ULL, 0x800000000000808aULL, 0x8000000080008000ULL,
    0x000000000000808bULL, 0x0000000080000001ULL, 0x8000000080008081ULL, 0x8000000000008009ULL,
    0x000000000000008aULL, 0x0000000000000088ULL, 0x0000000080008009ULL, 0x000000008000000aULL,
    0x000000008000808bULL, 0x800000000000008bULL, 0x8000000000008089ULL, 0x8000000000008003ULL,
    0x8000000000008002ULL, 0x8000000000000080ULL, 0x000000000000800aULL, 0x800000008000000aULL,
    0x8000000080008081ULL, 0x8000000000008080ULL, 0x0000000080000001ULL, 0x8000000080008008ULL,
};

// Rotation offsets and lane order of the combined rho and pi steps.
constexpr std::array<int, 24> ROTATIONS = {1,  3,  6,  10, 15, 21, 28, 36, 45, 55, 2,  14,
                                            27, 41, 56, 8,  25, 43, 62, 18, 39, 61, 20, 44};
constexpr std::array<int, 24> PI_LANES = {10, 7,  11, 17, 18, 3, 5,  16, 8,  21, 24, 4,
                                          15, 23, 19, 13, 12, 2, 20, 14, 22, 9,  6,  1};

// `shift` must lie between 1 and 63, since 0 would shift right by the full 64 bits, which is
// undefined. The offsets used here run from 1 to 62.
constexpr uint64_t rotl(uint64_t value, int shift) { return (value << shift) | (value >> (64 - shift)); }

void keccak_f1600(std::array<uint64_t, 25>& state) {
    for (uint64_t round_constant : ROUND_CONSTANTS) {
        std::array<uint64_t, 5> column{};
        for (int x = 0; x < 5; ++x)
            column[x] = state[x] ^ state[x + 5] ^ state[x + 10] ^ state[x + 15] ^ state[x + 20];
        for (int x = 0; x < 5; ++x) {
            // `(x + 4) % 5` is the column to the left, written so that x = 0 gives 4 and not a
            // negative index.
            uint64_t d = column[(x + 4) % 5] ^ rotl(column[(x + 1) % 5], 1);
            for (int y = 0; y < 25; y += 5)
                state[y + x] ^= d;
        }
        // One lane is carried around a single cycle of 24 moves. Old lane 1, rotated by 1, goes to
        // lane 10; old lane 10, rotated by 3, goes to lane 7; the last move fills lane 1. Lane 0
        // stays where it is.
        uint64_t carried = state[1];
        for (int i = 0; i < 24; ++i) {
            int lane = PI_LANES[i];
            uint64_t next = state[lane];
            state[lane] = rotl(carried, ROTATIONS[i]);
            carried = next;
        }
        for (int y = 0; y < 25; y += 5) {
            // Each new lane needs the next two old ones, so the row is copied first; reading from
            // `state` would pick up lanes already rewritten.
            std::array<uint64_t, 5> row{};
            for (int x = 0; x < 5; ++x)
                row[x] = state[y + x];
            for (int x = 0; x < 5; ++x)
                state[y + x] = row[x] ^ (~row[(x + 1) % 5] & row[(x + 2) % 5]);
        }
        state[0] ^= round_constant;
    }
}

}  // namespace

void keccak256(std::span<uint8_t, KECCAK256_SIZE> out, std::span<const uint8_t> data) {
    constexpr size_t RATE = 136;  // (1600 - 2 * 256) / 8
    std::array<uint64_t, 25> state{};
    auto absorb = [&state](const uint8_t* block) {
        // A block covers 17 lanes (136 / 8); input never reaches the other 8 directly. Bytes are
        // taken from 7 down to 0, so byte 0 ends in the low bits on any host.
        for (size_t i = 0; i < RATE / 8; ++i) {
            uint64_t lane = 0;
            for (int b = 7; b >= 0; --b)
                lane = (lane << 8) | block[i * 8 + static_cast<size_t>(b)];
            state[i] ^= lane;
        }
        keccak_f1600(state);
    };
    size_t offset = 0;
    // Leaves 0 to 135 bytes over. An input of exactly 136 bytes is absorbed here, and the block
    // below then holds padding alone.
    for (; data.size() - offset >= RATE; offset += RATE)
        absorb(data.data() + offset);
    std::array<uint8_t, RATE> last{};
    size_t rest = data.size() - offset;
    for (size_t i = 0; i < rest; ++i)
        last[i] = data[offset + i];
    // XOR, not assignment: with 135 bytes left over both marks fall on the last byte and must
    // combine to 0x81.
    last[rest] ^= 0x01;  // Keccak's padding; FIPS 202 SHA3 would use 0x06 here
    last[RATE - 1] ^= 0x80;
    absorb(last.data());
    // Lanes are read low byte first, so digest byte 9 is bits 8 to 15 of lane 1.
    for (size_t i = 0; i < KECCAK256_SIZE; ++i)
        out[i] = static_cast<uint8_t>(state[i / 8] >> (8 * (i % 8)));
    // Callers may hash secret material: leave no copy of it on the stack.
    secure_wipe(last.data(), last.size());
    secure_wipe(state.data(), sizeof(state));
}

}  // namespace pelmor::crypto
