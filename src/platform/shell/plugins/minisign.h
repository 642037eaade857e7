#pragma once
// Verification of minisign signatures (Ed25519), the format of the updater's public key and of
// the signatures published beside update packages.
//
// Public key file: "untrusted comment: …" then Base64("Ed" + key id (8 bytes) + key (32 bytes)).
// Signature file: "untrusted comment: …", Base64(algorithm (2) + key id (8) + signature (64)),
// "trusted comment: …", Base64(global signature over signature + trusted comment). The algorithm
// "ED" signs the BLAKE2b-512 digest of the file, "Ed" the file itself.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/result.h"

namespace pelmor::shell::minisign {

struct PublicKey {
    std::array<uint8_t, 8> key_id{};
    std::array<uint8_t, 32> key{};
};

// `text`: the key file's text, or its Base64 form (as the application configuration holds it).
[[nodiscard]] Result<PublicKey> parse_public_key(std::string_view text);

struct Verified {
    std::string trusted_comment;
};

// `signature`: the signature file's text, or its Base64 form (as update manifests carry it).
// Fails unless the key ids match, the signature over `data` holds and the trusted comment's
// global signature holds.
[[nodiscard]] Result<Verified> verify(const PublicKey& key, std::string_view signature, std::span<const uint8_t> data);

// Standard Base64 with padding; none for anything else.
[[nodiscard]] std::optional<std::string> base64_decode(std::string_view text);
[[nodiscard]] std::string base64_encode(std::span<const uint8_t> bytes);

}  // namespace pelmor::shell::minisign
