/*
 * Derives Solana and EVM wallet keys from a mnemonic phrase and reads account indexes back out of
 * stored paths. Each wallet class splits the work: from_phrase does the slow seed computation and
 * walks down to the level that all accounts share, then derive performs the remaining steps for
 * one index. Solana follows SLIP-10 with hardened steps only, while EVM follows BIP-32 and ends in
 * a normal step. Both finish by turning the raw key into an address text and a secret text.
 */
#include "domains/keys/derivation.h"

#include <algorithm>
#include <charconv>
#include <limits>

#include "domains/keys/bip39.h"
#include "platform/crypto/base58.h"
#include "platform/crypto/ed25519.h"
#include "platform/crypto/hash.h"
#include "platform/crypto/secp256k1.h"
#include "platform/runtime/runtime.h"

namespace pelmor::keys {

using namespace crypto;
namespace {

constexpr std::string_view EVM_PATH_PREFIX = "m/44'/60'/0'/0/";
// One text for each elliptic-curve failure on the EVM side, so callers cannot tell which step
// failed.
constexpr std::string_view EVM_FAILURE = "failed to derive evm key: cryptographic error";

std::span<const uint8_t> bytes_of(std::string_view text) {
    return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

// Byte order matters because the result is hashed: 44 + 2147483648 is 0x8000002C and is written as
// 80 00 00 2C.
void write_be32(uint8_t* out, uint32_t value) {
    out[0] = static_cast<uint8_t>(value >> 24);
    out[1] = static_cast<uint8_t>(value >> 16);
    out[2] = static_cast<uint8_t>(value >> 8);
    out[3] = static_cast<uint8_t>(value);
}

// What a child's HMAC covers: 33 bytes (0x00 and the parent key for a hardened child, the
// compressed parent public key for a normal one), then the index, big-endian.
using ChildData = SecretArray<37>;

// Writes all 37 bytes, so a buffer can be used again for the next step without clearing. `index`
// must already include HARDENED_OFFSET.
void hardened_child_data(ChildData& data, std::span<const uint8_t, 32> parent_key, uint32_t index) {
    auto bytes = data.span();
    bytes[0] = 0;
    std::copy(parent_key.begin(), parent_key.end(), bytes.begin() + 1);
    write_be32(bytes.data() + 33, index);
}

// HMAC-SHA512(chain code, data) as the next extended key.
ExtendedKey hmac_step(std::span<const uint8_t, 32> chain_code, const ChildData& data) {
    SecretArray<64> output;
    hmac_sha512(output.span(), chain_code, data.span());
    return ExtendedKey(output.span());
}

// The same step for a chain code held as an HMAC key object, as the wallet classes keep theirs;
// both overloads have to give equal results.
ExtendedKey hmac_step(const HmacSha512Key& chain_code, const ChildData& data) {
    SecretArray<64> output;
    chain_code.mac(output.span(), data.span());
    return ExtendedKey(output.span());
}

// Must run before HARDENED_OFFSET is added: 2147483648 + 2147483648 wraps to 0 in 32 bits and
// would name another key.
Status<> check_account_index(uint32_t index) {
    if (index >= HARDENED_OFFSET)
        return fail_text("account index " + std::to_string(index) + " is out of range (must be below 2147483648)");
    return {};
}

// The number rule of stored paths: an optional "+", then ASCII digits, value within uint32_t.
std::optional<uint32_t> read_index(std::string_view text) {
    // Only one "+" is dropped. from_chars accepts no "+" itself, so "++1" fails.
    if (!text.empty() && text.front() == '+')
        text.remove_prefix(1);
    if (text.empty())
        return std::nullopt;
    uint32_t value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The number has to reach the end of the text, so "12x" fails. 4294967295 is accepted and
    // 4294967296 is out of range; the stricter account limit is left to derive.
    if (error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

}  // namespace

namespace slip10 {

// Any 32 bytes serve as an Ed25519 seed, so unlike the BIP-32 master this needs no validity check
// and cannot fail.
ExtendedKey ed25519_master(std::span<const uint8_t> seed) {
    SecretBytes output(64);
    hmac_sha512(output.span().first<64>(), bytes_of("ed25519 seed"), seed);
    return ExtendedKey(output.span().first<64>());
}

Result<ExtendedKey> ed25519_child(const ExtendedKey& parent, uint32_t index) {
    if (index < HARDENED_OFFSET)
        return fail_text("ed25519 derivation supports hardened components only");
    ChildData data;
    hardened_child_data(data, parent.key(), index);
    return hmac_step(parent.chain_code(), data);
}

}  // namespace slip10

namespace bip32 {
namespace {

// The child key is IL + k_par (mod n), IL being the key half of the child's HMAC; the library
// refuses IL >= n and a zero sum, the two cases in which BIP-32 calls the child invalid.
Result<ExtendedKey> private_child(std::span<const uint8_t, 32> parent_key, ExtendedKey step) {
    SecretArray<32> tweak;
    // The HMAC's key half is saved as the tweak before the parent key overwrites it. The addition
    // then happens in place, and the chain code in `step` stays as the HMAC left it.
    std::copy(step.key().begin(), step.key().end(), tweak.span().begin());
    std::copy(parent_key.begin(), parent_key.end(), step.key().begin());
    if (!secp256k1::tweak_add_secret_key(step.key(), tweak.span()))
        return fail_text(std::string(EVM_FAILURE));
    return step;
}

}  // namespace

Result<ExtendedKey> master(std::span<const uint8_t> seed) {
    SecretBytes output(64);
    hmac_sha512(output.span().first<64>(), bytes_of("Bitcoin seed"), seed);
    ExtendedKey key(output.span().first<64>());
    // A secp256k1 secret key must be neither zero nor at or above the group order.
    if (!secp256k1::is_valid_secret_key(key.key()))
        return fail_text(std::string(EVM_FAILURE));
    return key;
}

Result<ExtendedKey> child(const ExtendedKey& parent, uint32_t index) {
    ChildData data;
    if (index >= HARDENED_OFFSET) {
        hardened_child_data(data, parent.key(), index);
    } else {
        // A normal child hashes the parent's public key, which takes a curve multiplication;
        // EvmWallets stores that key to avoid repeating it.
        if (!secp256k1::public_key_compressed(data.span().first<33>(), parent.key()))
            return fail_text(std::string(EVM_FAILURE));
        write_be32(data.span().data() + 33, index);
    }
    return private_child(parent.key(), hmac_step(parent.chain_code(), data));
}

}  // namespace bip32

namespace {

Result<DerivedKey> solana_texts(std::span<const uint8_t, ed25519::SEED_SIZE> secret_seed) {
    std::array<uint8_t, ed25519::PUBLIC_KEY_SIZE> public_key{};
    SecretArray<ed25519::KEYPAIR_SIZE> keypair;
    TRY(ed25519::keypair_from_seed(public_key, keypair.span(), secret_seed));
    // The secret text encodes the whole keypair, not just the 32-byte seed.
    return DerivedKey{base58_encode(public_key), base58_encode_secret(keypair.span())};
}

Result<DerivedKey> evm_texts(std::span<const uint8_t, secp256k1::SECRET_KEY_SIZE> secret_key) {
    std::array<uint8_t, secp256k1::UNCOMPRESSED_PUBLIC_KEY_SIZE> point{};
    if (!secp256k1::public_key_uncompressed(point, secret_key))
        return fail_text(std::string(EVM_FAILURE));
    std::array<uint8_t, KECCAK256_SIZE> digest{};
    // Skips the leading format byte of the uncompressed point; the EVM address is the last 20
    // bytes of the Keccak-256 hash of the two coordinates.
    keccak256(digest, std::span<const uint8_t>(point).subspan(1));

    // Made at its full length at once, so no shorter copy of the key is left behind in freed memory.
    std::string secret_text = to_prefixed_hex(secret_key);
    return DerivedKey{to_prefixed_hex(std::span<const uint8_t>(digest).last(20)), SecretString::take_from(secret_text)};
}

}  // namespace

SolanaWallets::SolanaWallets(std::span<const uint8_t, 32> coin_key, std::span<const uint8_t, 32> coin_chain_code)
    : m_coin_key(coin_key), m_coin_chain(coin_chain_code) {}

Result<SolanaWallets> SolanaWallets::from_phrase(std::string_view phrase) {
    SecretBytes seed = TRY(seed_from_phrase(phrase));
    ExtendedKey node = slip10::ed25519_master(seed.span());
    // Stops at m/44'/501', the last level that does not depend on the account index.
    for (uint32_t component : {44u, 501u})
        node = TRY(slip10::ed25519_child(node, component + HARDENED_OFFSET));
    return SolanaWallets(node.key(), node.chain_code());
}

Result<DerivedKey> SolanaWallets::derive(uint32_t index) const {
    TRY(check_account_index(index));
    // The two hardened steps of slip10::ed25519_child, on stack buffers: this runs once per
    // wallet of a scan.
    ChildData data;
    hardened_child_data(data, m_coin_key.span().first<32>(), index + HARDENED_OFFSET);
    SecretArray<64> account;  // m/44'/501'/index': key, then chain code
    m_coin_chain.mac(account.span(), data.span());
    // Refills the same buffer, which is fine only because `account` has already been computed from
    // its previous content.
    hardened_child_data(data, account.span().first<32>(), 0u + HARDENED_OFFSET);
    SecretArray<64> wallet;  // m/44'/501'/index'/0'
    hmac_sha512(wallet.span(), account.span().last<32>(), data.span());
    return solana_texts(wallet.span().first<32>());
}

std::vector<Result<DerivedKey>> SolanaWallets::derive_range(uint32_t first, uint32_t count) const {
    // Keeps first + i from wrapping: with first 4294967290 and count 10, only 5 entries are made.
    count = std::min(count, std::numeric_limits<uint32_t>::max() - first);
    // Each task fills only its own slot, so the tasks need no lock and results keep index order
    // whatever order they finish in. A failed index is stored as an error and does not stop the
    // others.
    std::vector<std::optional<Result<DerivedKey>>> slots(count);
    runtime::Runtime::shared().for_each_index(count, [&](size_t i) {
        slots[i].emplace(derive(first + static_cast<uint32_t>(i)));
    });
    std::vector<Result<DerivedKey>> keys;
    keys.reserve(count);
    for (auto& slot : slots)
        keys.push_back(std::move(*slot));
    return keys;
}

EvmWallets::EvmWallets(std::span<const uint8_t, 32> change_key, std::span<const uint8_t, 33> change_public_key,
                       std::span<const uint8_t, 32> change_chain_code)
    : m_change_key(change_key), m_change_public_key(change_public_key), m_change_chain(change_chain_code) {}

Result<EvmWallets> EvmWallets::from_phrase(std::string_view phrase) {
    SecretBytes seed = TRY(seed_from_phrase(phrase));
    ExtendedKey node = TRY(bip32::master(seed.span()));
    // The last component has no offset: the change level is a normal child, unlike the three
    // before it.
    for (uint32_t component : {44u + HARDENED_OFFSET, 60u + HARDENED_OFFSET, 0u + HARDENED_OFFSET, 0u})
        node = TRY(bip32::child(node, component));
    SecretArray<secp256k1::COMPRESSED_PUBLIC_KEY_SIZE> public_key;
    if (!secp256k1::public_key_compressed(public_key.span(), node.key()))
        return fail_text(std::string(EVM_FAILURE));
    return EvmWallets(node.key(), public_key.span(), node.chain_code());
}

Result<DerivedKey> EvmWallets::derive(uint32_t index) const {
    TRY(check_account_index(index));
    ChildData data;
    std::copy(m_change_public_key.span().begin(), m_change_public_key.span().end(), data.span().begin());
    write_be32(data.span().data() + 33, index);
    // Gives the same key as bip32::child at the change node. The range check above guarantees a
    // normal index, for which the stored public key is the right HMAC input.
    ExtendedKey key = TRY(bip32::private_child(m_change_key.span().first<32>(), hmac_step(m_change_chain, data)));
    return evm_texts(key.key());
}

Result<DerivedKey> derive_solana_keypair(std::string_view phrase, uint32_t index) {
    // Repeats the slow seed computation on each call; for many indexes of one phrase, keep a
    // SolanaWallets object.
    return TRY(SolanaWallets::from_phrase(phrase)).derive(index);
}

// The index is checked after the phrase and the shared levels: an account index out of range
// and an invalid BIP-32 node (odds below 2^-127) never meet in practice.
Result<DerivedKey> derive_evm_key(std::string_view phrase, uint32_t index) {
    return TRY(EvmWallets::from_phrase(phrase)).derive(index);
}

std::string solana_derivation_path(uint32_t index) { return "m/44'/501'/" + std::to_string(index) + "'/0'"; }

std::string evm_derivation_path(uint32_t index) { return std::string(EVM_PATH_PREFIX) + std::to_string(index); }

std::optional<uint32_t> derivation_index_of_path(std::string_view path) {
    // Has to come first: the apostrophe rule below would read "m/44'/60'/0'/0/5" as 0 and not 5.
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
    // For "m/44'/501'/7'/0'" the piece is "/7", which gives 7 once the slash is stripped. Without
    // a third apostrophe the piece runs to the end of the path.
    std::string_view piece = path.substr(second + 1, third == std::string_view::npos ? std::string_view::npos
                                                                                     : third - second - 1);
    while (!piece.empty() && piece.front() == '/')
        piece.remove_prefix(1);
    while (!piece.empty() && piece.back() == '/')
        piece.remove_suffix(1);
    return read_index(piece);
}

std::string to_prefixed_hex(std::span<const uint8_t> bytes) {
    constexpr char HEX[] = "0123456789abcdef";
    std::string text;
    // The exact final length, 66 characters for a 32-byte key. evm_texts passes a secret through
    // here and depends on the text never being reallocated.
    text.reserve(2 + bytes.size() * 2);
    text.append("0x");
    for (uint8_t byte : bytes) {
        text.push_back(HEX[byte >> 4]);
        text.push_back(HEX[byte & 0x0F]);
    }
    return text;
}

}  // namespace pelmor::keys
