#include "platform/solana/curve.h"

#include <array>
#include <cstring>

namespace pelmor::solana {
namespace {

// Field elements modulo 2^255 - 19 in five 51-bit limbs.
using u128 = unsigned __int128;
using Fe = std::array<uint64_t, 5>;
constexpr uint64_t MASK51 = (uint64_t{1} << 51) - 1;

Fe fe_from_bytes(std::span<const uint8_t, 32> s) {
    auto load64 = [&](size_t offset) {
        uint64_t value = 0;
        for (size_t i = 0; i < 8 && offset + i < 32; ++i)
            value |= uint64_t{s[offset + i]} << (8 * i);
        return value;
    };
    Fe h;
    h[0] = load64(0) & MASK51;
    h[1] = (load64(6) >> 3) & MASK51;
    h[2] = (load64(12) >> 6) & MASK51;
    h[3] = (load64(19) >> 1) & MASK51;
    h[4] = (load64(24) >> 12) & MASK51;
    return h;
}

void fe_carry(Fe& h) {
    for (int round = 0; round < 2; ++round) {
        for (size_t i = 0; i < 4; ++i) {
            h[i + 1] += h[i] >> 51;
            h[i] &= MASK51;
        }
        h[0] += 19 * (h[4] >> 51);
        h[4] &= MASK51;
    }
}

Fe fe_add(const Fe& f, const Fe& g) {
    Fe h;
    for (size_t i = 0; i < 5; ++i)
        h[i] = f[i] + g[i];
    fe_carry(h);
    return h;
}

// f - g, computed as f + 2p - g so no limb goes negative (limbs of g stay below 2^52).
Fe fe_sub(const Fe& f, const Fe& g) {
    constexpr uint64_t two_p0 = 0xFFFFFFFFFFFDAull;
    constexpr uint64_t two_pi = 0xFFFFFFFFFFFFEull;
    Fe h;
    h[0] = f[0] + two_p0 - g[0];
    for (size_t i = 1; i < 5; ++i)
        h[i] = f[i] + two_pi - g[i];
    fe_carry(h);
    return h;
}

Fe fe_mul(const Fe& f, const Fe& g) {
    const uint64_t g1_19 = 19 * g[1], g2_19 = 19 * g[2], g3_19 = 19 * g[3], g4_19 = 19 * g[4];
    u128 r0 = (u128)f[0] * g[0] + (u128)f[1] * g4_19 + (u128)f[2] * g3_19 + (u128)f[3] * g2_19 + (u128)f[4] * g1_19;
    u128 r1 = (u128)f[0] * g[1] + (u128)f[1] * g[0] + (u128)f[2] * g4_19 + (u128)f[3] * g3_19 + (u128)f[4] * g2_19;
    u128 r2 = (u128)f[0] * g[2] + (u128)f[1] * g[1] + (u128)f[2] * g[0] + (u128)f[3] * g4_19 + (u128)f[4] * g3_19;
    u128 r3 = (u128)f[0] * g[3] + (u128)f[1] * g[2] + (u128)f[2] * g[1] + (u128)f[3] * g[0] + (u128)f[4] * g4_19;
    u128 r4 = (u128)f[0] * g[4] + (u128)f[1] * g[3] + (u128)f[2] * g[2] + (u128)f[3] * g[1] + (u128)f[4] * g[0];
    r1 += (uint64_t)(r0 >> 51);
    r2 += (uint64_t)(r1 >> 51);
    r3 += (uint64_t)(r2 >> 51);
    r4 += (uint64_t)(r3 >> 51);
    Fe h{(uint64_t)r0 & MASK51, (uint64_t)r1 & MASK51, (uint64_t)r2 & MASK51, (uint64_t)r3 & MASK51,
         (uint64_t)r4 & MASK51};
    h[0] += 19 * (uint64_t)(r4 >> 51);
    // One more carry keeps every limb below 2^51 + 2^13, enough headroom for the next product.
    h[1] += h[0] >> 51;
    h[0] &= MASK51;
    return h;
}

Fe fe_sq(const Fe& f) { return fe_mul(f, f); }

Fe fe_sq_n(Fe f, int n) {
    for (int i = 0; i < n; ++i)
        f = fe_sq(f);
    return f;
}

// z^((p - 5) / 8) = z^(2^252 - 3), the exponent of the square-root candidate.
Fe fe_pow22523(const Fe& z) {
    const Fe z2 = fe_sq(z);
    const Fe z9 = fe_mul(fe_sq_n(z2, 2), z);
    const Fe z11 = fe_mul(z9, z2);
    const Fe z_5_0 = fe_mul(fe_sq(z11), z9);
    const Fe z_10_0 = fe_mul(fe_sq_n(z_5_0, 5), z_5_0);
    const Fe z_20_0 = fe_mul(fe_sq_n(z_10_0, 10), z_10_0);
    const Fe z_40_0 = fe_mul(fe_sq_n(z_20_0, 20), z_20_0);
    const Fe z_50_0 = fe_mul(fe_sq_n(z_40_0, 10), z_10_0);
    const Fe z_100_0 = fe_mul(fe_sq_n(z_50_0, 50), z_50_0);
    const Fe z_200_0 = fe_mul(fe_sq_n(z_100_0, 100), z_100_0);
    const Fe z_250_0 = fe_mul(fe_sq_n(z_200_0, 50), z_50_0);
    return fe_mul(fe_sq_n(z_250_0, 2), z);
}

// The canonical 32-byte form (fully reduced below p).
std::array<uint8_t, 32> fe_to_bytes(Fe h) {
    fe_carry(h);
    uint64_t q = (h[0] + 19) >> 51;
    for (size_t i = 1; i < 5; ++i)
        q = (h[i] + q) >> 51;
    h[0] += 19 * q;
    for (size_t i = 0; i < 4; ++i) {
        h[i + 1] += h[i] >> 51;
        h[i] &= MASK51;
    }
    h[4] &= MASK51;
    std::array<uint8_t, 32> out{};
    uint64_t words[4] = {h[0] | (h[1] << 51), (h[1] >> 13) | (h[2] << 38), (h[2] >> 26) | (h[3] << 25),
                         (h[3] >> 39) | (h[4] << 12)};
    for (size_t w = 0; w < 4; ++w)
        for (size_t i = 0; i < 8; ++i)
            out[w * 8 + i] = static_cast<uint8_t>(words[w] >> (8 * i));
    return out;
}

bool fe_equal(const Fe& f, const Fe& g) { return fe_to_bytes(f) == fe_to_bytes(g); }

// d = -121665 / 121666 mod p, little-endian.
constexpr std::array<uint8_t, 32> CURVE_D = {0xa3, 0x78, 0x59, 0x13, 0xca, 0x4d, 0xeb, 0x75, 0xab, 0xd8, 0x41,
                                             0x41, 0x4d, 0x0a, 0x70, 0x00, 0x98, 0xe8, 0x79, 0x77, 0x79, 0x40,
                                             0xc7, 0x8c, 0x73, 0xfe, 0x6f, 0x2b, 0xee, 0x6c, 0x03, 0x52};

bool y_is_canonical(std::span<const uint8_t, 32> s) {
    // p = 0x7fff...ffed: y >= p only when every byte is at its maximum and the lowest is >= 0xed.
    if ((s[31] & 0x7f) != 0x7f)
        return true;
    for (size_t i = 1; i < 31; ++i)
        if (s[i] != 0xff)
            return true;
    return s[0] < 0xed;
}

}  // namespace

bool is_on_curve(std::span<const uint8_t, 32> compressed) {
    if (!y_is_canonical(compressed))
        return false;
    const Fe one{1, 0, 0, 0, 0};
    const Fe d = fe_from_bytes(CURVE_D);
    const Fe y = fe_from_bytes(compressed);
    const Fe y2 = fe_sq(y);
    const Fe u = fe_sub(y2, one);
    const Fe v = fe_add(fe_mul(d, y2), one);
    // Candidate root x = u v^3 (u v^7)^((p-5)/8); a root exists when v x^2 = u or v x^2 = -u
    // (the second is fixed by multiplying x by sqrt(-1), which always exists modulo p).
    const Fe v3 = fe_mul(fe_sq(v), v);
    const Fe v7 = fe_mul(fe_sq(v3), v);
    const Fe x = fe_mul(fe_mul(u, v3), fe_pow22523(fe_mul(u, v7)));
    const Fe vx2 = fe_mul(v, fe_sq(x));
    const Fe zero{0, 0, 0, 0, 0};
    return fe_equal(vx2, u) || fe_equal(vx2, fe_sub(zero, u));
}

}  // namespace pelmor::solana
