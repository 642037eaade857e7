#pragma once
// What the window shell runs with: the application's compiled-in configuration, its package
// description, the window icon, the permission set and the embedded front end.
//
// Built once at start-up (by the application's composition root), moved into the shell and
// read-only from then on. The embedded files and the icon pixels are read-only data of the
// executable that the context only refers to.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/result.h"
#include "platform/shell/embedded_files.h"
#include "platform/shell/permissions.h"

namespace pelmor::shell {

struct WindowConfig {
    std::string label = "main";
    bool create_at_start = true;
    std::string url = "index.html";  // a page of the embedded files; "index.html" opens the origin's root
    std::string title = "Pelmor";
    int width = 800;
    int height = 600;
    bool decorations = true;
    bool resizable = true;
    bool maximizable = true;
    bool minimizable = true;
    bool closable = true;
    bool visible = true;
    bool focus = true;
    bool shadow = true;
    bool drag_drop_handled_by_shell = true;
    bool fullscreen = false;
    bool maximized = false;
    bool transparent = false;
    bool always_on_top = false;
    bool zoom_hotkeys = false;
    bool incognito = false;
    bool javascript = true;
};

struct SecurityConfig {
    std::optional<std::string> content_security_policy;
    std::vector<std::string> capabilities;
};

struct BuildConfig {
    std::string frontend_dist;
    std::string dev_url;
};

struct BundleConfig {
    bool active = false;
    std::vector<std::string> icons;
};

struct AppConfig {
    std::string product_name;
    std::string version;
    std::string identifier;
    std::vector<WindowConfig> windows;
    SecurityConfig security;
    BuildConfig build;
    BundleConfig bundle;
    nlohmann::ordered_json plugins = nlohmann::ordered_json::object();
};

struct SemanticVersion {
    uint64_t major = 0;
    uint64_t minor = 0;
    uint64_t patch = 0;
    std::string pre_release;
    std::string build;
};

// MAJOR.MINOR.PATCH[-PRE][+BUILD]; any other text fails with "invalid semantic version: TEXT".
[[nodiscard]] Result<SemanticVersion> parse_semantic_version(std::string_view text);

struct PackageInfo {
    std::string name;
    SemanticVersion version;
    std::string authors;
    std::string description;
    std::string package_name;
};

// Pixels in RGBA order, four bytes a pixel, lent by read-only data.
struct Icon {
    const uint8_t* rgba = nullptr;
    int width = 0;
    int height = 0;
};

struct ApplicationContext {
    AppConfig config;
    PackageInfo package;
    std::optional<Icon> app_icon;
    Icon default_window_icon;
    PermissionSet permissions;
    const EmbeddedFileTable* assets = nullptr;
};

}  // namespace pelmor::shell
