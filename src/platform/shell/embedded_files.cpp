/*
 * Turns a request path into a decoded file with its content type, and prepares pages for the view.
 * serve_path normalises the path into a list of candidate keys; each is looked up by binary
 * search, decoded in full and, if that succeeds, typed and returned. The page helpers treat the
 * HTML as plain text, without a parser: one collects references, the other inserts the policy. No
 * state is kept between calls, and failure shows as an empty optional or a null pointer.
 */
#include "platform/shell/embedded_files.h"

#include <brotli/decode.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <memory>

#include "core/text.h"

namespace pelmor::shell {

const EmbeddedEntry* EmbeddedFileTable::find(std::string_view key) const {
    // Binary search, so the entries must be in the byte order string_view compares by; in an
    // unsorted table, keys that are present could be missed. lower_bound gives the first key not
    // less than the wanted one, hence the equality check after it.
    auto it = std::lower_bound(m_entries.begin(), m_entries.end(), key,
                               [](const EmbeddedEntry& entry, std::string_view wanted) { return entry.key < wanted; });
    if (it == m_entries.end() || it->key != key)
        return nullptr;
    return &*it;
}

std::optional<std::vector<uint8_t>> EmbeddedFileTable::read(std::string_view key) const {
    const EmbeddedEntry* entry = find(key);
    if (entry == nullptr)
        return std::nullopt;
    // The recorded size only reserves memory; the length of the result comes from the stream
    // itself.
    return brotli_decode(std::span(m_blob + entry->offset, entry->compressed_size), entry->size);
}

std::optional<std::vector<uint8_t>> brotli_decode(std::span<const uint8_t> stream, size_t expected_size) {
    std::unique_ptr<BrotliDecoderState, decltype(&BrotliDecoderDestroyInstance)> decoder(
        BrotliDecoderCreateInstance(nullptr, nullptr, nullptr), &BrotliDecoderDestroyInstance);
    if (!decoder)
        return std::nullopt;
    std::vector<uint8_t> out;
    out.reserve(std::max(stream.size(), expected_size));
    std::array<uint8_t, 4096> buffer;
    size_t available_in = stream.size();
    const uint8_t* next_in = stream.data();
    for (;;) {
        // Each round offers the whole buffer again and appends what was written, while next_in and
        // available_in carry the read position forward. 10000 decoded bytes take at least three
        // rounds of 4096.
        size_t available_out = buffer.size();
        uint8_t* next_out = buffer.data();
        BrotliDecoderResult result =
            BrotliDecoderDecompressStream(decoder.get(), &available_in, &next_in, &available_out, &next_out, nullptr);
        out.insert(out.end(), buffer.data(), next_out);
        // Bytes left over after the end of the stream make the whole input a failure.
        if (result == BROTLI_DECODER_RESULT_SUCCESS)
            return available_in == 0 ? std::optional(std::move(out)) : std::nullopt;
        if (result == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT)
            continue;
        // An error, or input that ends before the stream does.
        return std::nullopt;
    }
}

namespace {

int hex_value(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// A "%" not followed by two hex digits stays as it is.
std::string percent_decode(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size()) {
            int high = hex_value(text[i + 1]);
            int low = hex_value(text[i + 2]);
            if (high >= 0 && low >= 0) {
                // "%20" gives 2 * 16 + 0 = 32, a space. Decoded characters are not scanned again,
                // so "%2520" becomes "%20" and not a space.
                out += static_cast<char>(high * 16 + low);
                i += 2;
                continue;
            }
        }
        out += text[i];
    }
    return out;
}

bool starts_with_bytes(std::span<const uint8_t> content, std::string_view prefix) {
    return content.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), content.begin(),
                                                         [](char a, uint8_t b) { return static_cast<uint8_t>(a) == b; });
}

bool looks_like_html(std::span<const uint8_t> content) {
    size_t i = 0;
    if (starts_with_bytes(content, "\xEF\xBB\xBF"))
        i = 3;
    while (i < content.size() && std::isspace(static_cast<unsigned char>(content[i])))
        ++i;
    // 14 is the length of "<!doctype html", the longer of the two prefixes. i never passes
    // content.size(), so the subtraction cannot wrap, even for empty content.
    const std::string head = ascii_lower(std::string_view(reinterpret_cast<const char*>(content.data()) + i,
                                                          std::min<size_t>(content.size() - i, 14)));
    return head.starts_with("<!doctype html") || head.starts_with("<html");
}

std::string_view extension_of(std::string_view key) {
    size_t slash = key.rfind('/');
    size_t dot = key.rfind('.');
    // A dot before the last slash belongs to a directory name: "/dir.v2/file" has no extension.
    if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash))
        return {};
    return key.substr(dot + 1);
}

}  // namespace

std::vector<std::string> page_references(std::string_view html) {
    constexpr size_t MAX_REFERENCES = 32;
    std::vector<std::string> references;
    for (std::string_view attribute : {std::string_view(" src=\"/"), std::string_view(" href=\"/")}) {
        for (size_t at = html.find(attribute); at != std::string_view::npos; at = html.find(attribute, at + 1)) {
            // The pattern ends with the first slash of the value, so the value begins there: the 7
            // characters of the src pattern found at 10 give begin = 16.
            const size_t begin = at + attribute.size() - 1;
            const size_t end = html.find('"', begin);
            if (end == std::string_view::npos)
                break;
            std::string_view value = html.substr(begin, end - begin);
            // "//host/…" is another origin.
            if (value.starts_with("//") || references.size() >= MAX_REFERENCES)
                continue;
            if (std::find(references.begin(), references.end(), value) == references.end())
                references.emplace_back(value);
        }
    }
    // In the page's order: the order in which its parser will ask for them.
    std::sort(references.begin(), references.end(), [&](const std::string& a, const std::string& b) {
        // The surrounding quotes make the search match a whole value; without them "/a.js" would
        // also be found inside "/lib/a.js" and sort by the wrong position.
        return html.find("\"" + a + "\"") < html.find("\"" + b + "\"");
    });
    return references;
}

std::optional<std::string> page_with_policy(std::string_view html, std::string_view policy) {
    // "<head>" or "<head attributes…>", in any case, but not "<header>".
    const std::string lower = ascii_lower(html);
    // Offsets found in the lowercased copy are applied to the original html, so lowercasing must
    // leave each character at its position.
    size_t at = lower.find("<head");
    while (at != std::string::npos && at + 5 < lower.size() && lower[at + 5] != '>' &&
           !std::isspace(static_cast<unsigned char>(lower[at + 5])))
        at = lower.find("<head", at + 5);
    const size_t end = at == std::string::npos ? at : lower.find('>', at);
    if (end == std::string::npos)
        return std::nullopt;
    std::string content;
    for (char c : policy) {
        // The value goes into a double-quoted attribute, so the single quotes of a source such as
        // 'self' can stay as they are.
        switch (c) {
        case '&': content += "&amp;"; break;
        case '"': content += "&quot;"; break;
        case '<': content += "&lt;"; break;
        case '>': content += "&gt;"; break;
        default: content += c;
        }
    }
    std::string page(html);
    page.insert(end + 1, "<meta http-equiv=\"Content-Security-Policy\" content=\"" + content + "\">");
    return page;
}

std::string content_type_for(std::string_view key, std::span<const uint8_t> content) {
    const std::string extension = ascii_lower(extension_of(key));
    // Tested before the content, since an SVG file that opens like HTML would otherwise be typed
    // text/html.
    if (extension == "svg")
        return "image/svg+xml";
    // The length is explicit because the literal starts with a NUL; without it the prefix would be
    // empty and match any content.
    if (starts_with_bytes(content, std::string_view("\0asm", 4)))
        return "application/wasm";
    if (starts_with_bytes(content, "wOFF") || starts_with_bytes(content, "wOF2"))
        return "application/font-woff";
    if (looks_like_html(content))
        return "text/html";
    static constexpr std::pair<std::string_view, std::string_view> BY_EXTENSION[] = {
        {"html", "text/html"},       {"htm", "text/html"},           {"js", "text/javascript"},
        {"mjs", "text/javascript"},  {"css", "text/css"},            {"json", "application/json"},
        {"woff", "application/font-woff"}, {"woff2", "application/font-woff"}, {"wasm", "application/wasm"},
        {"png", "image/png"},        {"jpg", "image/jpeg"},          {"jpeg", "image/jpeg"},
        {"gif", "image/gif"},        {"webp", "image/webp"},         {"ico", "image/x-icon"},
        {"txt", "text/plain"},       {"map", "application/json"},    {"ttf", "font/ttf"},
    };
    for (const auto& [known, type] : BY_EXTENSION)
        if (extension == known)
            return std::string(type);
    return "application/octet-stream";
}

std::optional<ServedFile> serve_path(const EmbeddedFileTable& table, std::string_view request_path) {
    if (request_path.ends_with('/'))
        request_path.remove_suffix(1);
    std::string path = percent_decode(request_path);
    if (path.starts_with('/'))
        path.erase(0, 1);
    if (path.empty())
        path = "index.html";

    // "/docs/" has become "docs" here and tries "/docs", "/docs.html", "/docs/index.html" and then
    // "/index.html".
    const std::string candidates[] = {"/" + path, "/" + path + ".html", "/" + path + "/index.html", "/index.html"};
    for (const std::string& key : candidates) {
        // A stream that does not decode counts as a missing file, so the next fallback applies.
        if (auto body = table.read(key)) {
            std::string type = content_type_for(key, *body);
            return ServedFile{key, std::move(*body), std::move(type)};
        }
    }
    return std::nullopt;
}

}  // namespace pelmor::shell
