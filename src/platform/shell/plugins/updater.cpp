/*
 * Turns a manifest's text into an offer, and an offer into a replaced executable. read_manifest
 * compares versions and picks this machine's package; download_and_install fetches it, verifies it
 * and only then writes. The steps hold no state between calls, and the download comes in as a
 * Fetch, with http_fetch as the one that uses the network. Failures travel back as Result texts
 * through TRY, so the first step that fails ends the work.
 */
#include "platform/shell/plugins/updater.h"

#include <sys/utsname.h>

#include <cstdlib>

#include "core/json_reader.h"
#include "core/text.h"
#include "platform/http/http_client.h"
#include "platform/shell/context.h"
#include "platform/shell/plugins/minisign.h"
#include "platform/store/atomic_file.h"

namespace pelmor::shell::updater {
namespace fs = std::filesystem;

namespace {

// Gives the name used in endpoints and in manifest platform keys. Families are folded together:
// "armv7l" becomes "arm", and "i386" to "i686" become "x86". An unknown machine keeps its own
// name, and a failed uname counts as x86_64.
std::string architecture() {
    utsname name{};
    if (::uname(&name) != 0)
        return "x86_64";
    std::string machine = name.machine;
    if (machine == "x86_64" || machine == "aarch64")
        return machine;
    if (machine.starts_with("arm"))
        return "arm";
    if (machine.size() == 4 && machine[0] == 'i' && machine.ends_with("86"))
        return "x86";
    return machine;
}

// Goes on searching behind the inserted text, so a replacement that contains `from` is not
// expanded again. `from` must not be empty: it would match at every position and the loop would
// not end.
void replace_all(std::string& text, std::string_view from, std::string_view to) {
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

// Drops a single leading v, so "v1.4.0" and "1.4.0" read as the same version.
Result<SemanticVersion> parse_version(std::string_view text) {
    if (!text.empty() && (text[0] == 'v' || text[0] == 'V'))
        text.remove_prefix(1);
    return parse_semantic_version(text);
}

// Replaces the executable whole, so that a crash leaves the old program or the new one.
Result<Unit> install_executable(const fs::path& executable, std::string_view package) {
    if (executable.empty())
        return fail_text("cannot install the update: the program's path is unknown");
    // Mode 0755 because the new file has to be executable for the next start.
    auto written = store::write_file_atomically(executable, package, 0755);
    if (!written)
        return fail_text("cannot install the update: " + written.error().reason());
    return Unit{};
}

}  // namespace

// Blank settings are tested first, so a missing key gives the "not configured" text and not a
// parse error.
Result<Unit> check_configuration(std::string_view endpoint, std::string_view public_key) {
    if (is_blank(endpoint) || is_blank(public_key))
        return fail_text(std::string(NOT_CONFIGURED));
    (void)TRY(minisign::parse_public_key(public_key));
    return Unit{};
}

std::string expand_endpoint(std::string endpoint, const std::string& current_version) {
    replace_all(endpoint, "{{target}}", "linux");
    replace_all(endpoint, "{{arch}}", architecture());
    replace_all(endpoint, "{{current_version}}", current_version);
    return endpoint;
}

Result<Unit> check_transport(const std::string& url) {
    if (url.starts_with("https://") && url.size() > 8)
        return Unit{};
#ifdef PELMOR_TEST_HOOKS
    if (std::getenv("PELMOR_TEST_UPDATER_LOOPBACK_HTTP") != nullptr &&
        (url.starts_with("http://127.0.0.1:") || url.starts_with("http://127.0.0.1/")))
        return Unit{};
#endif
    return fail_text("update URL must use https: " + url);
}

// The first number that differs decides: 1.10.0 is newer than 1.9.3 because 10 > 9, whatever the
// patch. With equal numbers, 1.2.0 is newer than 1.2.0-rc1 but not the other way round, and equal
// versions give false. A version that does not parse is an error, not a "no".
Result<bool> is_newer(const std::string& candidate, const std::string& current) {
    const SemanticVersion a = TRY(parse_version(candidate));
    const SemanticVersion b = TRY(parse_version(current));
    if (a.major != b.major)
        return a.major > b.major;
    if (a.minor != b.minor)
        return a.minor > b.minor;
    if (a.patch != b.patch)
        return a.patch > b.patch;
    // Same numbers: a release is newer than its pre-releases; pre-releases compare as text.
    if (a.pre_release.empty() || b.pre_release.empty())
        return a.pre_release.empty() && !b.pre_release.empty();
    return a.pre_release > b.pre_release;
}

Result<std::optional<Offer>> read_manifest(const std::string& manifest_text, const std::string& current_version) {
    // Nesting is checked before the parser sees the text, so a manifest that is nested too deeply
    // is turned away first.
    if (auto nesting = json_reader::check_nesting(manifest_text); !nesting)
        return fail_text("invalid update manifest: " + nesting.error().message);
    // Without exceptions, malformed text gives a discarded value. That is not an object, so the
    // next test reports it.
    nlohmann::json manifest = nlohmann::json::parse(manifest_text, nullptr, /*allow_exceptions=*/false);
    if (!manifest.is_object() || !manifest.contains("version") || !manifest["version"].is_string())
        return fail_text("invalid update manifest: no version");
    std::string version = manifest["version"].get<std::string>();
    // Decided before the platform is looked up: a manifest that names no newer version means "no
    // offer", even if it has no package for this machine.
    if (!TRY(is_newer(version, current_version)))
        return std::optional<Offer>();
    std::string platform = "linux-" + architecture();
    auto platforms = manifest.find("platforms");
    if (platforms == manifest.end() || !platforms->is_object() || !platforms->contains(platform))
        return fail_text("the update manifest has no package for " + platform);
    const auto& package = (*platforms)[platform];
    if (!package.is_object() || !package.contains("url") || !package["url"].is_string() ||
        !package.contains("signature") || !package["signature"].is_string())
        return fail_text("invalid update manifest: the package of " + platform + " needs url and signature");
    Offer offer;
    offer.version = version;
    offer.current_version = current_version;
    // Date and notes are only for display. When missing or not a string they become empty and do
    // not spoil the offer.
    offer.date = manifest.contains("pub_date") && manifest["pub_date"].is_string() ? manifest["pub_date"].get<std::string>() : "";
    offer.body = manifest.contains("notes") && manifest["notes"].is_string() ? manifest["notes"].get<std::string>() : "";
    offer.url = package["url"].get<std::string>();
    offer.signature = package["signature"].get<std::string>();
    (void)TRY(check_transport(offer.url));
    return std::optional<Offer>(std::move(offer));
}

Result<Unit> download_and_install(const Offer& offer, const std::string& public_key, const fs::path& executable,
                                  const Fetch& fetch, const Progress& progress) {
    // The key is parsed first, so an unusable key fails before anything is downloaded.
    minisign::PublicKey key = TRY(minisign::parse_public_key(public_key));
    (void)TRY(check_transport(offer.url));
    // The whole package is held in memory, and the bytes that are verified are the very ones
    // installed. No copy on disk could change in between.
    std::string package = TRY(fetch(offer.url, progress));
    (void)TRY(minisign::verify(key, offer.signature,
                               std::span(reinterpret_cast<const uint8_t*>(package.data()), package.size())));
    return install_executable(executable, package);
}

// Returns a Fetch that carries its size limit by value, so it can outlive this call. Each fetch
// checks the URL again, whatever its caller has done.
Fetch http_fetch(uint64_t max_bytes) {
    return [max_bytes](const std::string& url, const Progress& progress) -> Result<std::string> {
        (void)TRY(check_transport(url));
        http::DownloadOptions options;
        // check_transport let plain http through only for the test builds' loopback address.
        options.scheme = url.starts_with("http://127.0.0.1") ? http::Schemes::Http : http::Schemes::Https;
        options.max_bytes = max_bytes;
        options.user_agent = "pelmor-updater";
        options.progress = progress;
        auto body = http::HttpClient().download(url, options);
        // Going over the limit gets a text of its own; other failures pass on the client's reason.
        if (!body && body.error().kind == http::DownloadError::Kind::TooLarge)
            return fail_text("download too large: " + url);
        if (!body)
            return fail_text("download failed: " + body.error().text);
        return std::move(body).value();
    };
}

}  // namespace pelmor::shell::updater
