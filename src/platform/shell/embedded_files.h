#pragma once
// The front end compiled into the executable: one Brotli stream per file, keyed by its path in the
// front end's build output ("/index.html", "/assets/index-1234.js").
//
// The table is immutable read-only data generated at build time (pelmor-embed); it is safe to
// read from any thread. Files are decoded on every request and never cached here: the decoded
// buffer belongs to the caller.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace pelmor::shell {

struct EmbeddedEntry {
    std::string_view key;
    uint32_t offset;
    uint32_t compressed_size;
    uint32_t size;
};

class EmbeddedFileTable {
public:
    // `entries` sorted by key; each names a stream inside `blob`.
    EmbeddedFileTable(const unsigned char* blob, std::span<const EmbeddedEntry> entries,
                      std::span<const std::string_view> script_hashes)
        : m_blob(blob), m_entries(entries), m_script_hashes(script_hashes) {}

    // The entry of exactly that key (byte for byte, case-sensitive), or nullptr.
    [[nodiscard]] const EmbeddedEntry* find(std::string_view key) const;

    // The file's uncompressed bytes; none for a missing key or a stream that does not decode.
    [[nodiscard]] std::optional<std::vector<uint8_t>> read(std::string_view key) const;

    [[nodiscard]] std::span<const EmbeddedEntry> entries() const { return m_entries; }
    // "'sha256-…'" of every script, in the order of their keys.
    [[nodiscard]] std::span<const std::string_view> script_hashes() const { return m_script_hashes; }

private:
    const unsigned char* m_blob;
    std::span<const EmbeddedEntry> m_entries;
    std::span<const std::string_view> m_script_hashes;
};

// The table generated from the front end (or the placeholder page) of this build.
[[nodiscard]] const EmbeddedFileTable& embedded_files();

// Brotli-decodes one complete stream; none when it is not one. `expected_size`, when known, spares
// the output buffer's regrowth.
[[nodiscard]] std::optional<std::vector<uint8_t>> brotli_decode(std::span<const uint8_t> stream,
                                                                size_t expected_size = 0);

struct ServedFile {
    std::string key;  // the entry that answered, after the fallbacks
    std::vector<uint8_t> body;
    std::string content_type;
};

// Answers a request path of the app's origin: a trailing "/" dropped, percent-decoded, "" is the
// page; then the key, KEY.html, KEY/index.html and finally the page itself, so that a reload on a
// route of the front end's router serves the page. None when even the page is missing.
[[nodiscard]] std::optional<ServedFile> serve_path(const EmbeddedFileTable& table, std::string_view request_path);

// The files a page asks for by itself: the values of its src="/…" and href="/…" attributes (its
// scripts, style sheets, preloaded fonts and icon), in order, each once; other origins' and
// relative references are left out. At most 32.
[[nodiscard]] std::vector<std::string> page_references(std::string_view html);

// The page with its content security policy as the first element of its head (a meta element),
// for a page handed to the view without the response that would carry the policy's header.
// None when the page has no head element.
[[nodiscard]] std::optional<std::string> page_with_policy(std::string_view html, std::string_view policy);

// The content type: from the content where it identifies itself (WebAssembly, WOFF, WOFF2, HTML),
// else from the extension; SVG always by its extension.
[[nodiscard]] std::string content_type_for(std::string_view key, std::span<const uint8_t> content);

}  // namespace pelmor::shell
