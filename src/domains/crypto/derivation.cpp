/*
 * Turns a recovery phrase and an account index into a Solana or an EVM key pair, and reads the
 * index back from a stored derivation path. Both derivations make a seed from the phrase, a master
 * key from the seed, then one child key per path component, each step feeding the parent's key and
 * chain code into HMAC-SHA512. They part in the child rule: slip10 takes the HMAC's key half as it
 * is, while bip32 adds it to the parent key and can fail. The last key gives the address and the
 * secret text.
 */
#include "domains/crypto/derivation.h"

#include <charconv>

#include "domains/crypto/bip39.h"
#include "platform/crypto/base58.h"
#include "platform/crypto/ed25519.h"
#include "platform/crypto/hash.h"
#include "platform/crypto/secp256k1.h"

namespace pelmor::crypto {
namespace {

constexpr std::string_view EVM_PATH_PREFIX = "m/44'/60'/0'/0/";
constexpr std::string_view EVM_FAILURE = "failed to derive evm key: cryptographic error";

std::span<const uint8_t> bytes_of(std::string_view text) {
    return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

// Most significant byte first, as both derivation schemes hash the index: 44 hardened is
// 0x8000002C and becomes 80 00 00 2C.
void write_be32(uint8_t* out, uint32_t value) {
    out[0] = static_cast<uint8_t>(value >> 24);
    out[1] = static_cast<uint8_t>(value >> 16);
    out[2] = static_cast<uint8_t>(value >> 8);
    out[3] = static_cast<uint8_t>(value);
}

// HMAC-SHA512(chain code, data) as the next extended key; the data buffer is wiped.
ExtendedKey hmac_step(std::span<const uint8_t, 32> chain_code, std::span<uint8_t> data) {
    SecretBytes output(64);
    hmac_sha512(output.span().first<64>(), chain_code, data);
    // In a hardened step this buffer holds a copy of the parent's private key, so it must not
    // outlive the HMAC.
    secure_wipe(data.data(), data.size());
    return ExtendedKey(output.span().first<64>());
}

Status<> check_account_index(uint32_t index) {
    if (index >= HARDENED_OFFSET)
        return fail_text("account index " + std::to_string(index) + " is out of range (must be below 2147483648)");
    return {};
}

void append_hex(std::string& out, std::span<const uint8_t> bytes) {
    constexpr char HEX[] = "0123456789abcdef";
    out.append("0x");
    for (uint8_t byte : bytes) {
        out.push_back(HEX[byte >> 4]);
        out.push_back(HEX[byte & 0x0F]);
    }
}

// The number rule of stored paths: an optional "+", then ASCII digits, value within uint32_t.
std::optional<uint32_t> read_index(std::string_view text) {
    // Only one sign is dropped, and from_chars takes no minus for an unsigned type: "+7" gives 7,
    // while "++7", "-7", "7x" and "4294967296" give none.
    if (!text.empty() && text.front() == '+')
        text.remove_prefix(1);
    if (text.empty())
        return std::nullopt;
    uint32_t value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

}  // namespace

namespace slip10 {

// Any 32 bytes serve as an Ed25519 seed, so unlike bip32::master this has no invalid result to
// report.
ExtendedKey ed25519_master(std::span<const uint8_t> seed) {
    SecretBytes output(64);
    hmac_sha512(output.span().first<64>(), bytes_of("ed25519 seed"), seed);
    return ExtendedKey(output.span().first<64>());
}

Result<ExtendedKey> ed25519_child(const ExtendedKey& parent, uint32_t index) {
    if (index < HARDENED_OFFSET)
        return fail_text("ed25519 derivation supports hardened components only");
    // The layout is one zero byte, the 32-byte parent key at offset 1 and the index at offset 33,
    // 37 bytes in all.
    std::array<uint8_t, 37> data{};
    std::copy(parent.key().begin(), parent.key().end(), data.begin() + 1);
    write_be32(data.data() + 33, index);
    return hmac_step(parent.chain_code(), data);
}

}  // namespace slip10

namespace bip32 {

Result<ExtendedKey> master(std::span<const uint8_t> seed) {
    SecretBytes output(64);
    hmac_sha512(output.span().first<64>(), bytes_of("Bitcoin seed"), seed);
    ExtendedKey key(output.span().first<64>());
    if (!secp256k1::is_valid_secret_key(key.key()))
        return fail_text(std::string(EVM_FAILURE));
    return key;
}

Result<ExtendedKey> child(const ExtendedKey& parent, uint32_t index) {
    std::array<uint8_t, 37> data{};
    // A hardened child hashes a zero byte and the private key, a normal child the 33-byte
    // compressed public key. Both fill the same 33 bytes, so the index follows at offset 33 either
    // way.
    if (index >= HARDENED_OFFSET) {
        std::copy(parent.key().begin(), parent.key().end(), data.begin() + 1);
    } else if (!secp256k1::public_key_compressed(std::span<uint8_t, 33>(data.data(), 33), parent.key())) {
        return fail_text(std::string(EVM_FAILURE));
    }
    write_be32(data.data() + 33, index);
    ExtendedKey step = hmac_step(parent.chain_code(), data);
    // The child key is IL + k_par (mod n); the library refuses IL >= n and a zero sum, the two
    // cases in which BIP-32 calls the child invalid.
    SecretBytes tweak(step.key());
    // The sum is formed in place in step.key(), so the HMAC half there had to be saved in `tweak`
    // before the parent key overwrites it. The new chain code in `step` stays as it is.
    std::copy(parent.key().begin(), parent.key().end(), step.key().begin());
    if (!secp256k1::tweak_add_secret_key(step.key(), tweak.span().first<32>()))
        return fail_text(std::string(EVM_FAILURE));
    return step;
}

}  // namespace bip32

Result<DerivedKey> derive_solana_keypair(std::string_view phrase, uint32_t index) {
    SecretBytes seed = TRY(seed_from_phrase(phrase));
    // Must precede the loop: adding HARDENED_OFFSET to an index of 2147483648 would wrap to 0 in
    // 32 bits. In derive_evm_key, where the index is added unhardened, such a value would select a
    // hardened child instead.
    TRY(check_account_index(index));
    ExtendedKey key = slip10::ed25519_master(seed.span());
    for (uint32_t component : {44u, 501u, index, 0u})
        key = TRY(slip10::ed25519_child(key, component + HARDENED_OFFSET));

    std::array<uint8_t, ed25519::PUBLIC_KEY_SIZE> public_key{};
    SecretBytes keypair(ed25519::KEYPAIR_SIZE);
    TRY(ed25519::keypair_from_seed(public_key, keypair.span().first<ed25519::KEYPAIR_SIZE>(), key.key()));
    return DerivedKey{base58_encode(public_key), base58_encode_secret(keypair.span())};
}

Result<DerivedKey> derive_evm_key(std::string_view phrase, uint32_t index) {
    SecretBytes seed = TRY(seed_from_phrase(phrase));
    TRY(check_account_index(index));
    ExtendedKey key = TRY(bip32::master(seed.span()));
    for (uint32_t component : {44u + HARDENED_OFFSET, 60u + HARDENED_OFFSET, 0u + HARDENED_OFFSET, 0u, index})
        key = TRY(bip32::child(key, component));

    std::array<uint8_t, secp256k1::UNCOMPRESSED_PUBLIC_KEY_SIZE> point{};
    if (!secp256k1::public_key_uncompressed(point, key.key()))
        return fail_text(std::string(EVM_FAILURE));
    std::array<uint8_t, KECCAK256_SIZE> digest{};
    // The first byte of an uncompressed point is a format tag and is not hashed. The address is
    // the last 20 bytes of the digest in lower-case hex, 42 characters with "0x", without checksum
    // capitals.
    keccak256(digest, std::span<const uint8_t>(point).subspan(1));

    std::string address;
    append_hex(address, std::span<const uint8_t>(digest).last(20));
    std::string secret_text;
    // "0x" and 64 digits make 66 characters; reserving them keeps the string from reallocating and
    // leaving parts of the key in freed memory.
    secret_text.reserve(66);
    append_hex(secret_text, key.key());
    return DerivedKey{std::move(address), SecretString::take_from(secret_text)};
}

std::string solana_derivation_path(uint32_t index) { return "m/44'/501'/" + std::to_string(index) + "'/0'"; }

std::string evm_derivation_path(uint32_t index) { return std::string(EVM_PATH_PREFIX) + std::to_string(index); }

std::optional<uint32_t> derivation_index_of_path(std::string_view path) {
    if (path.starts_with(EVM_PATH_PREFIX))
        return read_index(path.substr(EVM_PATH_PREFIX.size()));
    // The third piece between apostrophes holds the index of the Solana template.
    size_t first = path.find('\'');
    if (first == std::string_view::npos)
        return std::nullopt;
    size_t second = path.find('\'', first + 1);
    if (second == std::string_view::npos)
        return std::nullopt;
    size_t third = path.find('\'', second + 1);
    // For "m/44'/501'/7'/0'" the piece between the second and third apostrophe is "/7", which the
    // loops below trim to "7". Without a third apostrophe the piece runs to the end of the path.
    std::string_view piece = path.substr(second + 1, third == std::string_view::npos ? std::string_view::npos
                                                                                     : third - second - 1);
    while (!piece.empty() && piece.front() == '/')
        piece.remove_prefix(1);
    while (!piece.empty() && piece.back() == '/')
        piece.remove_suffix(1);
    return read_index(piece);
}

std::string to_prefixed_hex(std::span<const uint8_t> bytes) {
    std::string text;
    text.reserve(2 + bytes.size() * 2);
    append_hex(text, bytes);
    return text;
}

}  // namespace pelmor::crypto
