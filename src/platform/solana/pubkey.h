#pragma once
// Fixed-size Solana values written as base58 text: public keys, blockhashes and signatures, and
// program-derived addresses. Plain values; safe to copy and to use from any thread.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"

namespace pelmor::solana {

// A 32-byte ed25519 public key or program address.
struct Pubkey {
    std::array<uint8_t, 32> bytes{};

    // Base58 text of exactly 32 bytes. The reasons, checked in this order: more than 44
    // characters "String is the wrong size"; a character outside the alphabet "Invalid Base58
    // string"; any other decoded length "String is the wrong size". The input is never echoed.
    [[nodiscard]] static Result<Pubkey> parse(std::string_view text);
    // As parse, with the reason as "LABEL: invalid pubkey `TEXT`: REASON". Public keys only: the
    // text is echoed, so never call it on secret material.
    [[nodiscard]] static Result<Pubkey> parse_labelled(std::string_view label, std::string_view text);

    [[nodiscard]] static Pubkey from_bytes(std::span<const uint8_t, 32> bytes);
    [[nodiscard]] std::string to_base58() const;
    [[nodiscard]] bool is_on_curve() const;

    friend bool operator==(const Pubkey&, const Pubkey&) = default;
    friend auto operator<=>(const Pubkey&, const Pubkey&) = default;
};

// A blockhash (32 bytes, base58), the lifetime of a legacy transaction.
struct Hash {
    std::array<uint8_t, 32> bytes{};

    [[nodiscard]] static Result<Hash> parse(std::string_view text);
    [[nodiscard]] std::string to_base58() const;
    friend bool operator==(const Hash&, const Hash&) = default;
};

// An ed25519 signature (64 bytes, base58); the first one names its transaction.
struct Signature {
    std::array<uint8_t, 64> bytes{};

    [[nodiscard]] static Result<Signature> parse(std::string_view text);
    [[nodiscard]] std::string to_base58() const;
    friend bool operator==(const Signature&, const Signature&) = default;
};

// Seeds of a program-derived address: each at most 32 bytes, at most 16 of them.
using Seeds = std::vector<std::span<const uint8_t>>;

// SHA-256 of the seeds, the program id and "ProgramDerivedAddress"; fails with "Provided seeds do
// not result in a valid address" when the hash lies on the curve, or "Length of the seed is too
// long for address generation" / "Provided seeds exceed the maximum" for bad seeds.
[[nodiscard]] Result<Pubkey> create_program_address(const Seeds& seeds, const Pubkey& program_id);

struct ProgramAddress {
    Pubkey address;
    uint8_t bump = 0;
};

// Tries the bump seed from 255 down to 1 and answers the first address off the curve; none when
// no bump gives one (not seen for real inputs) or the seeds are invalid.
[[nodiscard]] std::optional<ProgramAddress> find_program_address(const Seeds& seeds, const Pubkey& program_id);

}  // namespace pelmor::solana
