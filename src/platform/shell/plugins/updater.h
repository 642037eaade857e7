#pragma once
// Self-update: the release manifest from the configured endpoint, an offer only for a newer
// version, the package verified against the configured minisign key before anything is written,
// and the executable recorded at start replaced atomically.
//
// On Linux the package is the new executable itself. Transport is https only; a test build may
// allow plain http to 127.0.0.1 when PELMOR_TEST_UPDATER_LOOPBACK_HTTP is set.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/result.h"

namespace pelmor::shell::updater {

// Downloads `url` fully; `progress(downloaded, total or none)` may be called while it runs.
using Progress = std::function<void(uint64_t, std::optional<uint64_t>)>;
using Fetch = std::function<Result<std::string>(const std::string& url, const Progress& progress)>;

struct Offer {
    std::string version;
    std::string current_version;
    std::string date;
    std::string body;
    std::string url;
    std::string signature;
};

// The check's failure when no updater key (or no endpoint) is configured: the page shows it as
// "not configured", not as an error.
inline constexpr std::string_view NOT_CONFIGURED = "updates are not configured";

// Whether a check may ask the endpoint: a key and an endpoint are configured (else NOT_CONFIGURED)
// and the key reads as a minisign public key (else its reading's text). Without a key that
// verifies, no package could be installed, so no server is asked and nothing is offered.
[[nodiscard]] Result<Unit> check_configuration(std::string_view endpoint, std::string_view public_key);

// "{{target}}" -> "linux", "{{arch}}" -> this machine's architecture, "{{current_version}}".
[[nodiscard]] std::string expand_endpoint(std::string endpoint, const std::string& current_version);

// Refuses everything but https (and, in test builds that ask for it, http to 127.0.0.1).
[[nodiscard]] Result<Unit> check_transport(const std::string& url);

// Reads a manifest: an offer when it names a newer version with a package for this platform,
// none when the installed version is current or newer.
[[nodiscard]] Result<std::optional<Offer>> read_manifest(const std::string& manifest_text,
                                                         const std::string& current_version);

// True when `candidate` is a newer semantic version than `current` (a leading "v" is allowed).
[[nodiscard]] Result<bool> is_newer(const std::string& candidate, const std::string& current);

// Downloads, verifies and installs `offer` over `executable`. Nothing is written unless the
// signature holds.
[[nodiscard]] Result<Unit> download_and_install(const Offer& offer, const std::string& public_key,
                                                const std::filesystem::path& executable, const Fetch& fetch,
                                                const Progress& progress);

// The real transport (platform/http): 30 s to connect, redirects only to allowed URLs, at most
// `max_bytes`.
[[nodiscard]] Fetch http_fetch(uint64_t max_bytes);

// What the plugin fetches at most: a manifest, and a package (the program, some 130 MB with its
// debugging information, well above the HTTP layer's default bound on answers).
inline constexpr uint64_t LARGEST_MANIFEST = 1u << 20;
inline constexpr uint64_t LARGEST_PACKAGE = 512ull << 20;

}  // namespace pelmor::shell::updater
