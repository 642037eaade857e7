/*
 * Reads minisign key and signature texts and checks signatures with libsodium. Both parsers unwrap
 * an optional outer Base64 layer with file_text(), split the result with lines_of(), and decode
 * the binary fields from fixed lines. A PublicKey from parse_public_key() is then passed to
 * verify(), which checks the data's signature first and the trusted comment's second. Malformed
 * input comes back as a failed Result.
 */
#include "platform/shell/plugins/minisign.h"

#include <sodium.h>

#include <cstring>
#include <optional>
#include <vector>

namespace pelmor::shell::minisign {
namespace {

// Drops empty lines and a trailing carriage return, so the line numbers used by the parsers count
// non-empty lines: "a\r\n\nb" gives "a" and "b".
std::vector<std::string> lines_of(std::string_view text) {
    std::vector<std::string> lines;
    size_t start = 0;
    // After a final newline `start` equals the size, which find and substr both accept; the search
    // then finds nothing and the loop ends.
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        std::string line(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (!line.empty())
            lines.push_back(std::move(line));
        if (end == std::string_view::npos)
            break;
        start = end + 1;
    }
    return lines;
}

// The configuration and the manifests carry the files Base64-encoded; accept both forms.
std::string file_text(std::string_view text) {
    // The marker contains a space and a colon, which Base64 text cannot contain, so the two forms
    // cannot be confused.
    if (text.find("untrusted comment:") != std::string_view::npos)
        return std::string(text);
    std::string compact;
    for (char c : text)
        if (c != '\n' && c != '\r' && c != ' ')
            compact += c;
    // Text that does not decode is returned unchanged, and the caller's format check then rejects
    // it.
    if (auto decoded = base64_decode(compact))
        return *decoded;
    return std::string(text);
}

}  // namespace

std::optional<std::string> base64_decode(std::string_view text) {
    // Returns 1 when the library is already initialised, so only a negative value is a failure.
    if (sodium_init() < 0)
        return std::nullopt;
    // Four characters hold at most three bytes; the extra 3 covers the rounding down, so 8
    // characters get 9 bytes of room for at most 6.
    std::string out(text.size() / 4 * 3 + 3, '\0');
    size_t length = 0;
    const char* end = nullptr;
    // With an end pointer given, decoding may stop early and still succeed; comparing `end` with
    // the end of the text rejects trailing characters.
    if (sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), text.data(), text.size(), nullptr,
                          &length, &end, sodium_base64_VARIANT_ORIGINAL) != 0 ||
        end != text.data() + text.size())
        return std::nullopt;
    out.resize(length);
    return out;
}

std::string base64_encode(std::span<const uint8_t> bytes) {
    std::string out(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(out.data(), out.size(), bytes.data(), bytes.size(), sodium_base64_VARIANT_ORIGINAL);
    // The encoded length includes a terminating NUL, which is cut off here: one byte needs a
    // buffer of 5 and gives 4 characters.
    out.resize(std::strlen(out.c_str()));
    return out;
}

Result<PublicKey> parse_public_key(std::string_view text) {
    auto lines = lines_of(file_text(text));
    if (lines.size() < 2 || !lines[0].starts_with("untrusted comment:"))
        return fail_text("invalid updater public key: not a minisign public key");
    auto raw = base64_decode(lines[1]);
    // 42 bytes are the algorithm (2), the key id (8) and the key (32), which explains the offsets
    // 2 and 10 below.
    if (!raw || raw->size() != 42 || raw->substr(0, 2) != "Ed")
        return fail_text("invalid updater public key: unsupported key");
    PublicKey key;
    std::memcpy(key.key_id.data(), raw->data() + 2, 8);
    std::memcpy(key.key.data(), raw->data() + 10, 32);
    return key;
}

Result<Verified> verify(const PublicKey& key, std::string_view signature, std::span<const uint8_t> data) {
    if (sodium_init() < 0)
        return fail_text("signature check unavailable");
    auto lines = lines_of(file_text(signature));
    if (lines.size() < 4 || !lines[0].starts_with("untrusted comment:") || !lines[2].starts_with("trusted comment: "))
        return fail_text("invalid signature: not a minisign signature");
    auto raw = base64_decode(lines[1]);
    auto global = base64_decode(lines[3]);
    // 74 bytes are the algorithm (2), the key id (8) and the signature (64). The size checks must
    // precede the fixed-offset reads below.
    if (!raw || raw->size() != 74 || !global || global->size() != crypto_sign_BYTES)
        return fail_text("invalid signature: malformed");
    std::string algorithm = raw->substr(0, 2);
    if (algorithm != "Ed" && algorithm != "ED")
        return fail_text("invalid signature: unsupported algorithm");
    // Comparing the ids first separates a wrong key from altered data in the error message.
    if (std::memcmp(raw->data() + 2, key.key_id.data(), 8) != 0)
        return fail_text("invalid signature: the package was signed with another key");
    const auto* signature_bytes = reinterpret_cast<const unsigned char*>(raw->data() + 10);

    int valid = -1;
    if (algorithm == "ED") {
        // The maximum is 64 bytes, as BLAKE2b-512 needs; the output length enters the hash itself,
        // so a shorter digest would not verify.
        unsigned char digest[crypto_generichash_BYTES_MAX];
        crypto_generichash(digest, sizeof digest, data.data(), data.size(), nullptr, 0);
        valid = crypto_sign_verify_detached(signature_bytes, digest, sizeof digest, key.key.data());
    } else {
        valid = crypto_sign_verify_detached(signature_bytes, data.data(), data.size(), key.key.data());
    }
    if (valid != 0)
        return fail_text("invalid signature: the package does not match its signature");

    // The global signature covers the 64 raw signature bytes followed by the comment without its
    // "trusted comment: " prefix, so leaving the prefix in would make the check fail.
    std::string trusted = lines[2].substr(std::strlen("trusted comment: "));
    std::string signed_comment(reinterpret_cast<const char*>(signature_bytes), crypto_sign_BYTES);
    signed_comment += trusted;
    if (crypto_sign_verify_detached(reinterpret_cast<const unsigned char*>(global->data()),
                                    reinterpret_cast<const unsigned char*>(signed_comment.data()),
                                    signed_comment.size(), key.key.data()) != 0)
        return fail_text("invalid signature: the trusted comment does not match");
    // The comment is handed out only after both signatures hold, so callers may rely on its text.
    return Verified{trusted};
}

}  // namespace pelmor::shell::minisign
