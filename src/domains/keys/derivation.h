#pragma once
// Key derivation from a box's seed phrase: Solana wallets by SLIP-0010 (ed25519) at
// m/44'/501'/{i}'/0', EVM wallets by BIP-32 (secp256k1) at m/44'/60'/0'/0/{i}, and the reading of
// the account index back out of a stored path.
//
// `derive_solana_keypair` and `derive_evm_key` start again from the phrase (2048 PBKDF2 rounds
// each); a command that derives several wallets of one phrase holds a `SolanaWallets` or
// `EvmWallets` instead, which pays for the seed and the path's shared levels once. Keys and chain
// codes live in wiped storage. Error texts are handed back unchanged to the callers, which wrap
// them in their own error types; none quotes the phrase. Safe from any thread.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"
#include "platform/crypto/hash.h"
#include "platform/crypto/secret_bytes.h"
#include "platform/crypto/secret_string.h"

namespace pelmor::keys {

// The secret buffers of the platform are this domain's vocabulary.
using crypto::HmacSha512Key;
using crypto::SecretBytes;
using crypto::SecretString;

// The two texts of a derived wallet. Solana: base58 public key, base58 of the 64-byte keypair.
// EVM: "0x" + 40 lower-case hex digits of the address, "0x" + 64 of the private key.
struct DerivedKey {
    std::string public_key;
    SecretString secret_key;
};

inline constexpr uint32_t HARDENED_OFFSET = 0x80000000u;

// Account indexes from 2^31 on are refused by both derivations ("account index N is out of
// range (must be below 2147483648)"): neither standard defines them for these paths.
[[nodiscard]] Result<DerivedKey> derive_solana_keypair(std::string_view phrase, uint32_t index);
[[nodiscard]] Result<DerivedKey> derive_evm_key(std::string_view phrase, uint32_t index);

// The wallets of one phrase: the BIP-39 seed and the node that every account path shares
// (m/44'/501' and m/44'/60'/0'/0) are computed once by `from_phrase`, which fails with the
// texts of `derive_solana_keypair` and `derive_evm_key`; `derive(i)` then gives exactly what
// those give for index i, walking only the account's own levels. The shared node is key
// material: held in wiped storage, never copied. Move-only; `derive` is const and may run on
// several threads at once.
class SolanaWallets {
public:
    [[nodiscard]] static Result<SolanaWallets> from_phrase(std::string_view phrase);
    [[nodiscard]] Result<DerivedKey> derive(uint32_t index) const;
    // `derive(first)`, `derive(first + 1)`, … for `count` indexes, in that order, spread over the
    // runtime's free worker threads: a wallet's public key costs tens of microseconds, and a scan
    // derives its indexes a window at a time. `count` is cut so that `first + count` stays within
    // uint32_t. An exception of one index (out of memory) is thrown here once the others ran.
    [[nodiscard]] std::vector<Result<DerivedKey>> derive_range(uint32_t first, uint32_t count) const;

private:
    SolanaWallets(std::span<const uint8_t, 32> coin_key, std::span<const uint8_t, 32> coin_chain_code);
    SecretBytes m_coin_key;  // m/44'/501'
    HmacSha512Key m_coin_chain;
};

class EvmWallets {
public:
    [[nodiscard]] static Result<EvmWallets> from_phrase(std::string_view phrase);
    [[nodiscard]] Result<DerivedKey> derive(uint32_t index) const;

private:
    EvmWallets(std::span<const uint8_t, 32> change_key, std::span<const uint8_t, 33> change_public_key,
               std::span<const uint8_t, 32> change_chain_code);
    SecretBytes m_change_key;  // m/44'/60'/0'/0
    // With the chain code, the parent public key yields every child public key: kept as secret.
    SecretBytes m_change_public_key;
    HmacSha512Key m_change_chain;
};

// "m/44'/501'/{i}'/0'" and "m/44'/60'/0'/0/{i}".
[[nodiscard]] std::string solana_derivation_path(uint32_t index);
[[nodiscard]] std::string evm_derivation_path(uint32_t index);

// The account index written in a stored path, or none ("imported", a malformed path). Never fails.
[[nodiscard]] std::optional<uint32_t> derivation_index_of_path(std::string_view path);

// "0x" and two lower-case hex digits per byte.
[[nodiscard]] std::string to_prefixed_hex(std::span<const uint8_t> bytes);

// A key and its chain code, as SLIP-0010 and BIP-32 carry them from step to step.
class ExtendedKey {
public:
    ExtendedKey() : m_bytes(64) {}
    // From the 64 bytes of an HMAC-SHA512 result: key, then chain code.
    explicit ExtendedKey(std::span<const uint8_t, 64> hmac_output) : m_bytes(hmac_output) {}

    [[nodiscard]] std::span<const uint8_t, 32> key() const { return m_bytes.span().first<32>(); }
    [[nodiscard]] std::span<uint8_t, 32> key() { return m_bytes.span().first<32>(); }
    [[nodiscard]] std::span<const uint8_t, 32> chain_code() const { return m_bytes.span().last<32>(); }

private:
    SecretBytes m_bytes;
};

namespace slip10 {
// The master key for ed25519: HMAC-SHA512 keyed "ed25519 seed".
[[nodiscard]] ExtendedKey ed25519_master(std::span<const uint8_t> seed);
// A hardened child (index >= 2^31, the offset already added); ed25519 has no normal children.
[[nodiscard]] Result<ExtendedKey> ed25519_child(const ExtendedKey& parent, uint32_t index);
}  // namespace slip10

namespace bip32 {
// The master key: HMAC-SHA512 keyed "Bitcoin seed"; fails when BIP-32 calls it invalid.
[[nodiscard]] Result<ExtendedKey> master(std::span<const uint8_t> seed);
// A private child: hardened when index >= 2^31. Fails when BIP-32 calls the child invalid.
[[nodiscard]] Result<ExtendedKey> child(const ExtendedKey& parent, uint32_t index);
}  // namespace bip32

}  // namespace pelmor::keys
