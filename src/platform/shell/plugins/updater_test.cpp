#include "platform/shell/plugins/updater.h"

#include <gtest/gtest.h>
#include <sodium.h>
#include <unistd.h>

#include <cstdlib>
#include <future>
#include <fstream>
#include <iterator>
#include <memory>

#include "platform/http/http_client.h"
#include "platform/shell/plugins/minisign.h"
#include "platform/shell/plugins/plugins.h"
#include "testing/loopback_server.h"

namespace pelmor::shell {
namespace {
namespace fs = std::filesystem;

std::string b64(const std::string& bytes) {
    // Takes the length from size(), so raw key and signature bytes may include NULs.
    return minisign::base64_encode(std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
}

// A minisign key pair made for this test run; nothing private is stored anywhere.
struct TestSigner {
    unsigned char public_key[crypto_sign_PUBLICKEYBYTES];
    unsigned char secret_key[crypto_sign_SECRETKEYBYTES];
    // Goes raw into both the public key and each signature; a verifier compares the two to tell
    // "signed with another key" from "does not match".
    std::string key_id;

    // Two signers built with the default share a key id but not a key, which the tests use to get
    // past the id comparison with a wrong key. An id given as a literal must hold no NUL, where
    // the conversion to std::string would stop.
    explicit TestSigner(std::string id = "\x01\x02\x03\x04\x05\x06\x07\x08") : key_id(std::move(id)) {
        // sodium_init returns 1 when the library is already initialised, as it is for every signer
        // after the first, so only a negative result is a failure.
        EXPECT_EQ(sodium_init() >= 0, true);
        crypto_sign_keypair(public_key, secret_key);
    }
    // Unlike a plain memset before the object dies, sodium_memzero is not optimised away.
    ~TestSigner() { sodium_memzero(secret_key, sizeof secret_key); }

    // Base64 of the public-key file, as the configuration holds it.
    std::string public_key_config() const {
        // Two bytes of algorithm, eight of key id and 32 of key: 42 bytes, or 56 base64
        // characters.
        std::string raw = "Ed" + key_id + std::string(reinterpret_cast<const char*>(public_key), sizeof public_key);
        // Base64 is applied twice: once to the key line, then to the whole text, so that the
        // two-line file fits in one configuration string.
        return b64("untrusted comment: minisign public key\n" + b64(raw) + "\n");
    }

    // Base64 of a signature file over `data`, as a manifest carries it.
    std::string sign(const std::string& data, const std::string& trusted = "timestamp:1\tfile:pelmor",
                     bool prehashed = true, const std::string& tamper_trusted = "") const {
        unsigned char signature[crypto_sign_BYTES];
        // Minisign has two forms: the prehashed one signs a 64-byte BLAKE2b digest of the data,
        // the older one the data itself. The "ED" or "Ed" marker below must agree with the branch
        // taken here, as it tells the verifier which form to check.
        if (prehashed) {
            unsigned char digest[crypto_generichash_BYTES_MAX];
            crypto_generichash(digest, sizeof digest, reinterpret_cast<const unsigned char*>(data.data()), data.size(),
                               nullptr, 0);
            crypto_sign_detached(signature, nullptr, digest, sizeof digest, secret_key);
        } else {
            crypto_sign_detached(signature, nullptr, reinterpret_cast<const unsigned char*>(data.data()), data.size(),
                                 secret_key);
        }
        std::string sig(reinterpret_cast<const char*>(signature), sizeof signature);
        // The second signature covers the first one's raw bytes followed by the trusted comment,
        // which ties the comment to this package.
        std::string global_input = sig + trusted;
        unsigned char global[crypto_sign_BYTES];
        crypto_sign_detached(global, nullptr, reinterpret_cast<const unsigned char*>(global_input.data()),
                             global_input.size(), secret_key);
        // A non-empty tamper_trusted replaces the comment only here, after the global signature
        // was made over `trusted`; the package signature stays valid and only the comment check
        // can fail.
        std::string text = "untrusted comment: signature\n" + b64(std::string(prehashed ? "ED" : "Ed") + key_id + sig) +
                           "\ntrusted comment: " + (tamper_trusted.empty() ? trusted : tamper_trusted) + "\n" +
                           b64(std::string(reinterpret_cast<const char*>(global), sizeof global)) + "\n";
        return b64(text);
    }
};

TEST(Minisign, VerifiesGoodSignaturesAndRefusesTheRest) {
    TestSigner signer;
    auto key = minisign::parse_public_key(signer.public_key_config());
    ASSERT_TRUE(key.ok()) << key.error().message;
    const std::string data = "the new program";
    // The span points into the string passed in, so that string must outlive the verification.
    auto bytes = [](const std::string& text) { return std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()); };

    for (bool prehashed : {true, false}) {
        SCOPED_TRACE(prehashed);
        auto verified = minisign::verify(*key, signer.sign(data, "timestamp:1", prehashed), bytes(data));
        ASSERT_TRUE(verified.ok()) << verified.error().message;
        EXPECT_EQ(verified->trusted_comment, "timestamp:1");
    }
    TestSigner other;
    // Both the id and the key differ from signer's; the expected message names the other key, so
    // the id has to be compared before the signature.
    TestSigner other_id("\x09\x09\x09\x09\x09\x09\x09\x09");
    // Each row breaks one thing and expects the exact message for it, so a refusal for the wrong
    // reason fails too.
    const struct {
        const char* name;
        std::string signature;
        std::string data;
        const char* error;
    } refusals[] = {
        {"tampered package", signer.sign(data), data + "!", "invalid signature: the package does not match its signature"},
        {"same key id, other key", other.sign(data), data, "invalid signature: the package does not match its signature"},
        {"wrong key id", other_id.sign(data), data, "invalid signature: the package was signed with another key"},
        {"trusted comment changed", signer.sign(data, "a", true, "b"), data,
         "invalid signature: the trusted comment does not match"},
        {"not a signature", b64("hello"), data, "invalid signature: not a minisign signature"},
    };
    for (const auto& refusal : refusals) {
        SCOPED_TRACE(refusal.name);
        auto verified = minisign::verify(*key, refusal.signature, bytes(refusal.data));
        ASSERT_FALSE(verified.ok());
        EXPECT_EQ(verified.error().message, refusal.error);
    }
    EXPECT_FALSE(minisign::parse_public_key("").ok());
    // The layout is right but the key line is too short: four base64 characters give three bytes,
    // not 42.
    EXPECT_FALSE(minisign::parse_public_key(b64("untrusted comment: x\nAAAA\n")).ok());
}

TEST(Updater, OffersOnlyNewerVersionsOverHttps) {
    ::unsetenv("PELMOR_TEST_UPDATER_LOOPBACK_HTTP");
    // Gives all four architectures the same entry, so the test finds its platform on whichever of
    // them it runs.
    auto manifest = [](const std::string& version, const std::string& url) {
        nlohmann::json platforms = nlohmann::json::object();
        for (const char* platform : {"linux-x86_64", "linux-aarch64", "linux-arm", "linux-x86"})
            platforms[platform] = {{"url", url}, {"signature", "c2ln"}};
        return nlohmann::json{{"version", version}, {"notes", "fixes"}, {"pub_date", "2026-02-01T00:00:00Z"},
                              {"platforms", platforms}}.dump();
    };
    const std::string https = "https://updates.example/pelmor";
    auto newer = updater::read_manifest(manifest("2026.2.0", https), "2026.1.13");
    ASSERT_TRUE(newer.ok()) << newer.error().message;
    // The result has two layers: an error means an unusable manifest, while an empty optional
    // means a good manifest with nothing newer.
    ASSERT_TRUE(newer->has_value());
    EXPECT_EQ((*newer)->version, "2026.2.0");
    EXPECT_EQ((*newer)->body, "fixes");
    EXPECT_EQ((*newer)->url, https);

    // Equal, lower patch, lower year, equal with a "v" in front, and a pre-release, which sorts
    // before its release: all are readable versions, so the answer is no offer rather than an
    // error.
    for (const char* version : {"2026.1.13", "2026.1.12", "2025.12.31", "v2026.1.13", "2026.1.13-rc.1"}) {
        SCOPED_TRACE(version);
        auto same_or_older = updater::read_manifest(manifest(version, https), "2026.1.13");
        ASSERT_TRUE(same_or_older.ok());
        EXPECT_FALSE(same_or_older->has_value());
    }
    // The version is newer, so only the URL's scheme can cause the refusal.
    auto plain_http = updater::read_manifest(manifest("2027.1.0", "http://updates.example/pelmor"), "2026.1.13");
    ASSERT_FALSE(plain_http.ok());
    EXPECT_EQ(plain_http.error().message, "update URL must use https: http://updates.example/pelmor");
    EXPECT_FALSE(updater::read_manifest("{}", "2026.1.13").ok());
    // 38,000 nested arrays must come back as an ordinary error; a parser that recursed without a
    // bound could exhaust the stack.
    auto too_deep = updater::read_manifest(R"({"version": "2027.1.0", "notes": )" + std::string(38'000, '[') +
                                               std::string(38'000, ']') + "}",
                                           "2026.1.13");
    ASSERT_FALSE(too_deep.ok());
    EXPECT_EQ(too_deep.error().message, "invalid update manifest: nested more than 127 levels deep");
    // A version that cannot be read is an error, not "no update".
    EXPECT_FALSE(updater::read_manifest(manifest("next", https), "2026.1.13").ok());

    // Even a loopback address needs https while the variable is unset.
    EXPECT_FALSE(updater::check_transport("http://127.0.0.1:8080/latest.json").ok());
    EXPECT_FALSE(updater::check_transport("file:///tmp/latest.json").ok());
    EXPECT_FALSE(updater::check_transport("https://").ok());
    EXPECT_EQ(updater::expand_endpoint("https://u/downloads/{{target}}/x/latest.json", "1.0.0"),
              "https://u/downloads/linux/x/latest.json");
}

class UpdaterInstall : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test programs running at the same time out of each other's
        // directory.
        m_dir = fs::temp_directory_path() / ("pelmor-updater-" + std::to_string(::getpid()));
        fs::create_directories(m_dir);
        m_executable = m_dir / "pelmor";
        // The temporary stream closes at the end of this statement, so the text is on disk before
        // the test body runs.
        std::ofstream(m_executable) << "old program";
    }
    void TearDown() override { fs::remove_all(m_dir); }

    std::string executable_contents() const {
        std::ifstream in(m_executable, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    // Counts the entries directly in the directory, subdirectories included. A result of 1 means
    // that only the executable's own path is there and no temporary file was left.
    size_t files_in_dir() const {
        size_t count = 0;
        for ([[maybe_unused]] const auto& entry : fs::directory_iterator(m_dir))
            ++count;
        return count;
    }

    fs::path m_dir;
    fs::path m_executable;
};

TEST_F(UpdaterInstall, AVerifiedPackageReplacesTheExecutableAndNothingElseIsWritten) {
    TestSigner signer;
    const std::string package = "new program";
    auto fetch = [&](const std::string&, const updater::Progress& progress) -> Result<std::string> {
        // Some calls below pass an empty Progress, and calling an empty std::function would throw.
        if (progress)
            progress(package.size(), package.size());
        return package;
    };
    updater::Offer offer{"2026.2.0", "2026.1.13", "", "", "https://updates.example/pelmor", signer.sign(package)};
    uint64_t reported = 0;
    auto installed = updater::download_and_install(offer, signer.public_key_config(), m_executable, fetch,
                                                   [&](uint64_t downloaded, std::optional<uint64_t>) { reported = downloaded; });
    ASSERT_TRUE(installed.ok()) << installed.error().message;
    EXPECT_EQ(executable_contents(), package);
    EXPECT_EQ(reported, package.size());
    // SetUp's stream creates the file without execute permission, so this bit has to come from the
    // installation.
    EXPECT_EQ(fs::status(m_executable).permissions() & fs::perms::owner_exec, fs::perms::owner_exec);
    EXPECT_EQ(files_in_dir(), 1u);

    // Bad signature, wrong key id, another key: refused, the executable stays as it is.
    TestSigner other;
    TestSigner other_id("\x0a\x0b\x0c\x0d\x0e\x0f\x10\x11");
    for (const std::string& signature : {signer.sign("something else"), other.sign(package), other_id.sign(package)}) {
        // The first installation left the new program here; the old text is put back so that a
        // wrongly accepted package would show.
        std::ofstream(m_executable) << "old program";
        updater::Offer bad = offer;
        bad.signature = signature;
        auto refused = updater::download_and_install(bad, signer.public_key_config(), m_executable, fetch, {});
        EXPECT_FALSE(refused.ok());
        EXPECT_EQ(executable_contents(), "old program");
        EXPECT_EQ(files_in_dir(), 1u);
    }
    // A plain http package URL is refused before anything is fetched.
    bool fetched = false;
    updater::Offer http = offer;
    // The signature is still valid for the package, which leaves the scheme as the only reason to
    // refuse.
    http.url = "http://updates.example/pelmor";
    auto refused = updater::download_and_install(
        http, signer.public_key_config(), m_executable,
        [&](const std::string&, const updater::Progress&) -> Result<std::string> {
            fetched = true;
            return package;
        },
        {});
    EXPECT_FALSE(refused.ok());
    EXPECT_FALSE(fetched);

    // A verified package that cannot take the executable's place leaves no file behind.
    fs::remove(m_executable);
    // Creates a non-empty directory at the executable's own path. A file cannot be renamed over a
    // directory, so the last step fails after the signature has been accepted.
    fs::create_directories(m_executable / "inside");
    auto blocked = updater::download_and_install(offer, signer.public_key_config(), m_executable, fetch, {});
    ASSERT_FALSE(blocked.ok());
    EXPECT_EQ(blocked.error().message, "cannot install the update: Is a directory");
    // The one entry is the blocking directory itself.
    EXPECT_EQ(files_in_dir(), 1u);
}

// A loopback server that answers every request with `body`.
std::unique_ptr<testing::LoopbackServer> serving(std::string body) {
    // The server lives as long as the returned pointer, so callers keep it until their requests
    // are done.
    auto server = std::make_unique<testing::LoopbackServer>();
    server->answer_with(testing::ScriptedAnswer{200, {}, std::move(body)});
    return server;
}

TEST_F(UpdaterInstall, ManifestAndPackageComeOverTheRealTransport) {
    ::setenv("PELMOR_TEST_UPDATER_LOOPBACK_HTTP", "1", 1);
    TestSigner signer;
    // 300,000 bytes lie under the 1 << 20 (1,048,576) bound used first and over the 1,000 used at
    // the end.
    const std::string package(300000, 'p');
    // Must be running before the manifest is written, since its origin goes into the package URLs.
    auto package_server = serving(package);
    nlohmann::json platforms = nlohmann::json::object();
    for (const char* platform : {"linux-x86_64", "linux-aarch64", "linux-arm", "linux-x86"})
        platforms[platform] = {{"url", package_server->origin() + "/package"}, {"signature", signer.sign(package)}};
    nlohmann::json manifest = {{"version", "2026.2.0"}, {"platforms", platforms}};
    auto manifest_server = serving(manifest.dump());
    // http_fetch takes the size bound and returns the fetcher, which is called here directly for
    // the manifest and passed to download_and_install for the package.
    auto fetched = updater::http_fetch(1 << 20)(manifest_server->origin() + "/latest.json", {});
    ASSERT_TRUE(fetched.ok()) << fetched.error().message;
    auto offer = updater::read_manifest(*fetched, "2026.1.13");
    ASSERT_TRUE(offer.ok() && offer->has_value());

    uint64_t last = 0;
    auto installed = updater::download_and_install(**offer, signer.public_key_config(), m_executable,
                                                   updater::http_fetch(1 << 20),
                                                   [&](uint64_t downloaded, std::optional<uint64_t>) { last = downloaded; });
    ASSERT_TRUE(installed.ok()) << installed.error().message;
    EXPECT_EQ(executable_contents(), package);
    EXPECT_EQ(last, package.size());

    // A package larger than allowed is refused and nothing is written.
    std::ofstream(m_executable) << "old program";
    // Serves the same package, so the offer's signature still matches and only the bound can
    // refuse it.
    auto big_server = serving(package);
    (*offer)->url = big_server->origin() + "/package";
    auto too_large = updater::download_and_install(**offer, signer.public_key_config(), m_executable,
                                                   updater::http_fetch(1000), {});
    EXPECT_FALSE(too_large.ok());
    EXPECT_EQ(executable_contents(), "old program");
    ::unsetenv("PELMOR_TEST_UPDATER_LOOPBACK_HTTP");
}

// The program is larger than the HTTP layer's default bound on answers, which once capped every
// download: the updater's own bound reaches the transfer.
TEST_F(UpdaterInstall, APackageBeyondTheHttpDefaultBoundIsInstalled) {
    ::setenv("PELMOR_TEST_UPDATER_LOOPBACK_HTTP", "1", 1);
    TestSigner signer;
    // One byte over the default is enough to fail if the updater's bound did not reach the
    // transfer.
    const std::string package(http::DEFAULT_MAX_BODY_BYTES + 1, 'p');
    testing::LoopbackServer server;
    // The handler refers to `package`, which is declared before the server and therefore destroyed
    // after it.
    server.answer_by([&package](const testing::RecordedRequest&) { return testing::ScriptedAnswer{200, {}, package}; });
    const updater::Offer offer{"2026.2.0", "2026.1.13", "", "", server.origin() + "/package", signer.sign(package)};
    auto installed = updater::download_and_install(offer, signer.public_key_config(), m_executable,
                                                   updater::http_fetch(updater::LARGEST_PACKAGE), {});
    // The signature held, so what was installed is the package.
    ASSERT_TRUE(installed.ok()) << installed.error().message;
    EXPECT_EQ(fs::file_size(m_executable), package.size());
    ::unsetenv("PELMOR_TEST_UPDATER_LOOPBACK_HTTP");
}

// The plugin's check as the page calls it, with the updater member of the configuration given.
command::Answer check_with(const std::string& endpoint, const std::string& public_key) {
    ApplicationContext context;
    context.config.version = "2026.1.13";
    context.config.plugins["updater"] = {{"endpoints", {endpoint}}, {"pubkey", public_key}};
    auto plugin = updater_plugin();
    // Setup comes before any call, as in Builder::run, and hands the plugin its configuration.
    plugin->setup(context);
    std::promise<command::Answer> answered;
    plugin->invoke(PluginCall{"check", {}, nlohmann::json::object(), {},
                              std::make_shared<command::AnswerChannel>(
                                  [&answered](command::Answer answer) { answered.set_value(std::move(answer)); }),
                              {}});
    // Waits for the answer, which may come from another thread; context, plugin and promise stay
    // alive until it has arrived.
    return answered.get_future().get();
}

TEST(UpdaterPlugin, WithoutAKeyNoServerIsAskedAndNothingIsOffered) {
    ::setenv("PELMOR_TEST_UPDATER_LOOPBACK_HTTP", "1", 1);
    TestSigner signer;
    nlohmann::json platforms = nlohmann::json::object();
    for (const char* platform : {"linux-x86_64", "linux-aarch64", "linux-arm", "linux-x86"})
        platforms[platform] = {{"url", "https://updates.example/pelmor"}, {"signature", signer.sign("new")}};
    auto server = serving(nlohmann::json{{"version", "2027.1.0"}, {"notes", "take me"}, {"platforms", platforms}}.dump());
    // Plain http on loopback, allowed by the variable set above, so the refusals below cannot be
    // blamed on the transport.
    const std::string endpoint = server->origin() + "/{{target}}/latest.json";

    const struct {
        const char* name;
        std::string endpoint;
        std::string public_key;
        // Null where only the failure matters, not its wording.
        const char* error;
    } refusals[] = {
        {"no key", endpoint, "", "updates are not configured"},
        {"a blank key", endpoint, " \n", "updates are not configured"},
        {"no endpoint", "", signer.public_key_config(), "updates are not configured"},
        {"a key that is no minisign key", endpoint, b64("untrusted comment: x\nAAAA\n"), nullptr},
    };
    for (const auto& refusal : refusals) {
        SCOPED_TRACE(refusal.name);
        const command::Answer answer = check_with(refusal.endpoint, refusal.public_key);
        EXPECT_FALSE(answer.ok);
        if (refusal.error != nullptr) {
            EXPECT_EQ(answer.error, refusal.error);
        }
        // The server is shared by all rows and keeps its requests, so one stray request would fail
        // this row and those after it.
        EXPECT_TRUE(server->requests().empty());
    }
    // The same server is asked, and its update offered, once a key is configured.
    const command::Answer offered = check_with(endpoint, signer.public_key_config());
    ASSERT_TRUE(offered.ok) << offered.error;
    EXPECT_EQ(offered.value["version"], "2027.1.0");
    // Exactly one: the manifest is asked for once, and a check does not download the package.
    ASSERT_EQ(server->requests().size(), 1u);
    EXPECT_EQ(server->requests()[0].target, "/linux/latest.json");
    ::unsetenv("PELMOR_TEST_UPDATER_LOOPBACK_HTTP");
}

}  // namespace
}  // namespace pelmor::shell
