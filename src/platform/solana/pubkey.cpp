/*
 * Turns base58 text into fixed-size keys, hashes and signatures and back, and derives program
 * addresses from seeds. The three parse functions share parse_fixed, so they fail with the same
 * texts in the same order. Both derivations check the seeds first and then hash them; the search
 * repeats the hash with a falling bump until the result is off the curve.
 */
#include "platform/solana/pubkey.h"

#include <sodium.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "core/text.h"
#include "platform/crypto/base58.h"
#include "platform/solana/curve.h"

namespace pelmor::solana {
namespace {

constexpr std::string_view WRONG_SIZE = "String is the wrong size";
constexpr size_t MAX_SEED_LENGTH = 32;
constexpr size_t MAX_SEEDS = 16;
constexpr std::string_view PDA_MARKER = "ProgramDerivedAddress";

// Base58 text of N bytes, with the public-key parser's reasons and their order.
template <size_t N>
Result<std::array<uint8_t, N>> parse_fixed(std::string_view text) {
    auto decoded = crypto::base58_decode(text, N);
    if (!decoded && decoded.error().kind == crypto::Base58Error::Kind::TooLong)
        return fail_text(std::string(WRONG_SIZE));
    if (!decoded)
        return std::move(decoded).take_failure();
    // Text within the length limit can still decode to another size: 31 characters '1' give 31
    // zero bytes, not 32.
    if (decoded->size() != N)
        return fail_text(std::string(WRONG_SIZE));
    std::array<uint8_t, N> out{};
    std::copy(decoded->begin(), decoded->end(), out.begin());
    return out;
}

// Expects seeds that check_seeds has passed. They are hashed end to end with no separator, so
// "ab", "c" and "a", "bc" give the same address. A non-null bump is hashed as one more seed, after
// the others.
Result<Pubkey> hash_to_address(const Seeds& seeds, uint8_t const* bump, const Pubkey& program_id) {
    crypto_hash_sha256_state state;
    crypto_hash_sha256_init(&state);
    for (const auto& seed : seeds)
        crypto_hash_sha256_update(&state, seed.data(), seed.size());
    if (bump != nullptr)
        crypto_hash_sha256_update(&state, bump, 1);
    crypto_hash_sha256_update(&state, program_id.bytes.data(), program_id.bytes.size());
    crypto_hash_sha256_update(&state, reinterpret_cast<const uint8_t*>(PDA_MARKER.data()), PDA_MARKER.size());
    Pubkey address;
    crypto_hash_sha256_final(&state, address.bytes.data());
    // A point on the curve could be someone's public key with a private key behind it, so it
    // cannot serve as a program address.
    if (address.is_on_curve())
        return fail_text("Provided seeds do not result in a valid address");
    return address;
}

// `extra` counts seeds the caller will add itself. The count is checked before the lengths, so a
// list that breaks both limits reports the count.
Status<> check_seeds(const Seeds& seeds, size_t extra) {
    if (seeds.size() + extra > MAX_SEEDS)
        return fail_text("Provided seeds exceed the maximum");
    for (const auto& seed : seeds)
        if (seed.size() > MAX_SEED_LENGTH)
            return fail_text("Length of the seed is too long for address generation");
    return {};
}

}  // namespace

Result<Pubkey> Pubkey::parse(std::string_view text) {
    auto bytes = TRY(parse_fixed<32>(text));
    return Pubkey{bytes};
}

Result<Pubkey> Pubkey::parse_labelled(std::string_view label, std::string_view text) {
    auto parsed = parse(text);
    if (!parsed.ok())
        return fail_text(std::string(label) + ": invalid pubkey " + shown_value(text, Quote::Backtick) + ": " +
                         parsed.error().message);
    return parsed;
}

Pubkey Pubkey::from_bytes(std::span<const uint8_t, 32> bytes) {
    Pubkey key;
    std::copy(bytes.begin(), bytes.end(), key.bytes.begin());
    return key;
}

std::string Pubkey::to_base58() const { return crypto::base58_encode(bytes); }
// The qualifier is needed: inside the member, the plain name finds the member itself and hides the
// free function.
bool Pubkey::is_on_curve() const { return solana::is_on_curve(bytes); }

Result<Hash> Hash::parse(std::string_view text) {
    auto bytes = TRY(parse_fixed<32>(text));
    return Hash{bytes};
}
std::string Hash::to_base58() const { return crypto::base58_encode(bytes); }

Result<Signature> Signature::parse(std::string_view text) {
    auto bytes = TRY(parse_fixed<64>(text));
    return Signature{bytes};
}
std::string Signature::to_base58() const { return crypto::base58_encode(bytes); }

// Adds no bump: to rebuild an address from find_program_address, pass its bump as the last seed.
Result<Pubkey> create_program_address(const Seeds& seeds, const Pubkey& program_id) {
    TRY(check_seeds(seeds, 0));
    return hash_to_address(seeds, nullptr, program_id);
}

std::optional<ProgramAddress> find_program_address(const Seeds& seeds, const Pubkey& program_id) {
    // The bump takes one of the 16 places, so 15 seeds are the most that can be searched.
    if (!check_seeds(seeds, 1).ok())
        return std::nullopt;
    // Bumps 255 down to 1, as the chain's own derivation does.
    for (int bump = 255; bump >= 1; --bump) {
        const auto bump_byte = static_cast<uint8_t>(bump);
        auto address = hash_to_address(seeds, &bump_byte, program_id);
        // With the seeds already checked, a failure here means an address on the curve, and the
        // next bump is tried.
        if (address.ok())
            return ProgramAddress{address.value(), bump_byte};
    }
    return std::nullopt;
}

}  // namespace pelmor::solana
