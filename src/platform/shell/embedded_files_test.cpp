/*
 * Checks the lookup, decoding, typing and page helpers in two ways. Most tests run on literals or
 * on a small table that FixtureTable compresses in memory, so each fallback and each refusal can
 * be provoked on purpose. The last two read the table linked into this build and check it against
 * its own records and, where the placeholder is embedded, against the files on disk. Case tables
 * name the current case with SCOPED_TRACE, so a failure tells which input caused it.
 */
#include "platform/shell/embedded_files.h"

#include <brotli/encode.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace pelmor::shell {
namespace {

std::string compress(const std::string& data) {
    // size goes in as the capacity of the buffer and comes back as the number of bytes written,
    // which is why out is cut to it afterwards. Without the resize, the padding would follow the
    // stream and brotli_decode would refuse it as trailing data.
    size_t size = BrotliEncoderMaxCompressedSize(data.size()) + 16;
    std::string out(size, '\0');
    EXPECT_TRUE(BrotliEncoderCompress(5, 22, BROTLI_MODE_GENERIC, data.size(),
                                      reinterpret_cast<const uint8_t*>(data.data()), &size,
                                      reinterpret_cast<uint8_t*>(out.data())));
    out.resize(size);
    return out;
}

// A small table laid out the way pelmor-embed lays out the real one.
class FixtureTable {
public:
    explicit FixtureTable(std::vector<std::pair<std::string, std::string>> files) {
        // find searches by halves, so the entries must be sorted by key; pairs compare by their
        // first member, which is the key.
        std::sort(files.begin(), files.end());
        for (auto& [key, content] : files) {
            std::string packed = key == "/broken.js" ? std::string("not brotli at all") : compress(content);
            m_keys.push_back(key);
            // The key stays empty for now, because m_keys may still reallocate and move its
            // strings, leaving earlier views dangling. The offset is the blob's length before this
            // stream is appended: after streams of 30 and 20 bytes, the third starts at 50.
            m_entries.push_back({{}, static_cast<uint32_t>(m_blob.size()), static_cast<uint32_t>(packed.size()),
                                 static_cast<uint32_t>(content.size())});
            m_blob += packed;
        }
        for (size_t i = 0; i < m_entries.size(); ++i)
            m_entries[i].key = m_keys[i];
        // Built last, when the blob and the entries have stopped growing: the table keeps a raw
        // pointer and a span into them, and a later append could invalidate both.
        m_table.emplace(reinterpret_cast<const unsigned char*>(m_blob.data()), m_entries,
                        std::span<const std::string_view>());
    }
    FixtureTable(const FixtureTable&) = delete;  // the table points into the members
    const EmbeddedFileTable& table() const { return *m_table; }

private:
    std::string m_blob;
    std::vector<std::string> m_keys;
    std::vector<EmbeddedEntry> m_entries;
    std::optional<EmbeddedFileTable> m_table;
};

const std::string PAGE = "<!doctype html>\n<html><body><div id=\"root\"></div></body></html>\n";

// The object is constructed directly in the caller's variable, so returning it works without a
// copy or move and the table's pointers stay valid.
FixtureTable fixture() {
    return FixtureTable({
        {"/index.html", PAGE},
        {"/assets/index-AB12cd34.js", "export const answer = 42;\n"},
        {"/assets/index-AB12cd34.css", "body { margin: 0 }\n"},
        {"/assets/engine.wasm", std::string("\0asm\1\0\0\0", 8)},
        {"/assets/font.woff2", "wOF2rest-of-font"},
        {"/assets/font.woff", "wOFFrest-of-font"},
        {"/locales/zh-TW/app.json", "{\"title\":\"x\"}"},
        {"/docs/index.html", "<html><body>docs</body></html>"},
        {"/about.html", "<html>about</html>"},
        {"/logo.svg", "<svg xmlns=\"http://www.w3.org/2000/svg\"></svg>"},
        {"/broken.js", "never stored"},
        {"/odd name.txt", "spaced"},
    });
}

// Each row gives the key that must answer, not just the type, since several fallbacks yield
// text/html. "/broken.js" has an entry, but its stream does not decode, so it passes through
// "/broken.js.html" and "/broken.js/index.html" to the page.
TEST(EmbeddedFiles, ServesPathsWithTheFallbacksOfTheRouter) {
    FixtureTable files = fixture();
    struct Case {
        const char* path;
        const char* key;
        const char* type;
    };
    const Case cases[] = {
        {"/", "/index.html", "text/html"},
        {"", "/index.html", "text/html"},
        {"/index.html", "/index.html", "text/html"},
        {"/boxes", "/index.html", "text/html"},                     // a route of the router
        {"/boxes/42/wallets", "/index.html", "text/html"},
        {"/locales/xx/none.json", "/index.html", "text/html"},      // no such file under /locales
        {"/INDEX.HTML", "/index.html", "text/html"},                // case-sensitive, so the page
        {"/assets/index-AB12cd34.js", "/assets/index-AB12cd34.js", "text/javascript"},
        {"/assets/index-AB12cd34.css", "/assets/index-AB12cd34.css", "text/css"},
        {"/assets/engine.wasm", "/assets/engine.wasm", "application/wasm"},
        {"/assets/font.woff2", "/assets/font.woff2", "application/font-woff"},
        {"/assets/font.woff", "/assets/font.woff", "application/font-woff"},
        {"/locales/zh-TW/app.json", "/locales/zh-TW/app.json", "application/json"},
        {"/logo.svg", "/logo.svg", "image/svg+xml"},
        {"/about", "/about.html", "text/html"},                     // PATH.html
        {"/docs", "/docs/index.html", "text/html"},                 // PATH/index.html
        {"/docs/", "/docs/index.html", "text/html"},                // trailing slash dropped
        {"/odd%20name.txt", "/odd name.txt", "text/plain"},         // percent-decoded
        {"/broken.js", "/index.html", "text/html"},                 // a stream that does not decode
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        auto served = serve_path(files.table(), c.path);
        // An ASSERT, because the lines below dereference the result; it ends the whole test, so
        // later rows are not run.
        ASSERT_TRUE(served.has_value());
        EXPECT_EQ(served->key, c.key);
        EXPECT_EQ(served->content_type, c.type);
    }
    auto page = serve_path(files.table(), "/");
    EXPECT_EQ(std::string(page->body.begin(), page->body.end()), PAGE);
}

// With no "/index.html" in the table, "/missing" fails on all four candidates, while a key that
// exists is still served.
TEST(EmbeddedFiles, NothingIsServedWithoutThePage) {
    FixtureTable files(std::vector<std::pair<std::string, std::string>>{{"/app.js", "1"}});
    EXPECT_FALSE(serve_path(files.table(), "/missing").has_value());
    EXPECT_TRUE(serve_path(files.table(), "/app.js").has_value());
}

// The shell decodes these ahead of their requests: a wrong entry only costs a decode, a missed one
// its head start, an entry of another origin must never be looked up.
TEST(EmbeddedFiles, PageReferencesAreTheOwnOriginsFilesInThePagesOrder) {
    // The first case mixes src and href, which are collected in separate passes, so it fails if
    // the final sort is lost. The others cover a repeated value, other origins and relative paths,
    // a value without its closing quote, and an empty page.
    const struct {
        const char* html;
        std::vector<std::string> expected;
    } cases[] = {
        {R"(<link rel="icon" href="/favicon.svg" /><script src="/boot.js"></script>
            <link rel="preload" href="/assets/font.woff2" as="font" />
            <script type="module" crossorigin src="/assets/index-1.js"></script>
            <link rel="stylesheet" crossorigin href="/assets/index-1.css">)",
         {"/favicon.svg", "/boot.js", "/assets/font.woff2", "/assets/index-1.js", "/assets/index-1.css"}},
        {R"(<script src="/a.js"></script><script src="/a.js"></script>)", {"/a.js"}},
        {R"(<script src="//cdn.example/a.js"></script><script src="https://x/b.js"></script><img src="c.png">)", {}},
        {R"(<a href="/unterminated)", {}},
        {"", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.html);
        EXPECT_EQ(page_references(c.html), c.expected);
    }
    std::string many;
    // 40 distinct scripts against a cap of 32: the surplus is dropped and the call still succeeds.
    for (int i = 0; i < 40; ++i)
        many += "<script src=\"/" + std::to_string(i) + ".js\"></script>";
    EXPECT_EQ(page_references(many).size(), 32u);
}

// The first two keys carry extensions that disagree with their content, and the content wins; the
// SVG key shows the exception. In "/dir.v2/file" the only dot is in the directory, so there is no
// extension and the default type applies.
TEST(EmbeddedFiles, ContentTypeComesFromTheContentBeforeTheExtension) {
    auto bytes = [](std::string_view text) { return std::vector<uint8_t>(text.begin(), text.end()); };
    EXPECT_EQ(content_type_for("/x.bin", bytes(std::string_view("\0asm\1\0\0\0", 8))), "application/wasm");
    EXPECT_EQ(content_type_for("/page.txt", bytes("  <!DOCTYPE html><html>")), "text/html");
    EXPECT_EQ(content_type_for("/image.svg", bytes("<html>")), "image/svg+xml");
    EXPECT_EQ(content_type_for("/no-extension", bytes("plain")), "application/octet-stream");
    EXPECT_EQ(content_type_for("/dir.v2/file", bytes("plain")), "application/octet-stream");
}

// The policy leads the head, before any script the head holds, and cannot end its attribute.
TEST(EmbeddedFiles, PageWithPolicyPutsThePolicyFirstInTheHead) {
    const std::string meta = "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'self'\">";
    struct Case {
        const char* html;
        std::optional<std::string> page;
    };
    // The uppercase head with an attribute shows that matching ignores case while the page keeps
    // its own spelling. "<header>" must not pass for a head, and a head tag that never closes
    // offers no place to insert, so both give none.
    const Case cases[] = {
        {"<html><head><script src=\"/a.js\"></script></head></html>",
         "<html><head>" + meta + "<script src=\"/a.js\"></script></head></html>"},
        {"<HTML><HEAD lang=\"en\"><title>x</title>", "<HTML><HEAD lang=\"en\">" + meta + "<title>x</title>"},
        {"<html><body><header>no head</header></body></html>", std::nullopt},
        {"<html><head", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.html);
        EXPECT_EQ(page_with_policy(c.html, "default-src 'self'"), c.page);
    }
    // A policy holding a quote and a tag must come out as attribute text, with each special
    // character escaped exactly once.
    EXPECT_EQ(page_with_policy("<head>", "a\"><script>&"),
              "<head><meta http-equiv=\"Content-Security-Policy\" content=\"a&quot;&gt;&lt;script&gt;&amp;\">");
}

// The 10004 bytes exceed the decoder's 4096-byte buffer, so the intact stream also proves that
// output from several rounds is joined. One byte less leaves the decoder asking for input; one
// byte more is left over after a successful end. Both must give none.
TEST(EmbeddedFiles, BrotliDecodeRefusesTruncatedAndTrailingData) {
    std::string packed = compress(std::string(10000, 'a') + "tail");
    auto whole = brotli_decode(std::span(reinterpret_cast<const uint8_t*>(packed.data()), packed.size()));
    ASSERT_TRUE(whole.has_value());
    EXPECT_EQ(whole->size(), 10004u);
    EXPECT_FALSE(brotli_decode(std::span(reinterpret_cast<const uint8_t*>(packed.data()), packed.size() - 1)));
    std::string trailing = packed + "x";
    EXPECT_FALSE(brotli_decode(std::span(reinterpret_cast<const uint8_t*>(trailing.data()), trailing.size())));
}

// The table of this build: every key finds its own entry and decodes to its recorded size, and
// the page is there.
TEST(EmbeddedFiles, EveryEmbeddedFileDecodesToItsSize) {
    const EmbeddedFileTable& table = embedded_files();
    ASSERT_FALSE(table.entries().empty());
    ASSERT_NE(table.find("/index.html"), nullptr);
    for (const EmbeddedEntry& entry : table.entries()) {
        SCOPED_TRACE(std::string(entry.key));
        // Comparing addresses, not just keys, checks order and uniqueness together: a misplaced
        // key could be missed by the binary search, and for a duplicate the search returns the
        // first, which fails on the second.
        EXPECT_EQ(table.find(entry.key), &entry);
        auto content = table.read(entry.key);
        ASSERT_TRUE(content.has_value());
        EXPECT_EQ(content->size(), entry.size);
    }
    for (std::string_view hash : table.script_hashes()) {
        EXPECT_TRUE(hash.starts_with("'sha256-"));
        // 8 characters of "'sha256-", 44 of Base64 for a 32-byte digest and the closing quote make
        // 53.
        EXPECT_EQ(hash.size(), 53u);
    }
}

// When the placeholder is what this build embeds, its files arrive byte for byte.
TEST(EmbeddedFiles, PlaceholderFilesRoundTrip) {
    const char* dir = PELMOR_PLACEHOLDER_DIR;
    const EmbeddedFileTable& table = embedded_files();
    // This key serves as the sign that the placeholder is embedded; without it the directory's
    // files are not expected in the table.
    if (table.find("/assets/placeholder.js") == nullptr)
        GTEST_SKIP() << "this build embeds the front end's build output";
    for (const auto& item : std::filesystem::recursive_directory_iterator(dir)) {
        if (!item.is_regular_file())
            continue;
        // Rebuilds the table's key form from the disk path: "assets/placeholder.js" below dir
        // becomes "/assets/placeholder.js", with forward slashes from generic_string.
        std::string key = "/" + std::filesystem::relative(item.path(), dir).generic_string();
        SCOPED_TRACE(key);
        std::ifstream in(item.path(), std::ios::binary);
        // With parentheses in place of the braces, this line would declare a function instead of
        // reading the file.
        std::string expected{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        auto content = table.read(key);
        ASSERT_TRUE(content.has_value());
        EXPECT_EQ(std::string(content->begin(), content->end()), expected);
    }
}

}  // namespace
}  // namespace pelmor::shell
