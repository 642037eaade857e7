#include "app/application_context.h"

#include <array>
#include <cstdlib>

#include "command/invoke.h"
#include "core/settings.h"
#include "platform/shell/bridge.h"

namespace pelmor::app {
using command::OrderedJson;
namespace {

constexpr int ICON_SIZE = 32;

// The application's icon at 32 x 32: a violet rounded square with a white "P", computed at
// compile time into read-only data.
constexpr std::array<uint8_t, ICON_SIZE * ICON_SIZE * 4> make_window_icon() {
    std::array<uint8_t, ICON_SIZE * ICON_SIZE * 4> pixels{};
    for (int y = 0; y < ICON_SIZE; ++y) {
        for (int x = 0; x < ICON_SIZE; ++x) {
            uint8_t* pixel = &pixels[static_cast<size_t>((y * ICON_SIZE + x) * 4)];
            // Rounded corners of radius 8.
            int cx = x < 8 ? 8 - x : (x > 23 ? x - 23 : 0);
            int cy = y < 8 ? 8 - y : (y > 23 ? y - 23 : 0);
            bool inside = cx * cx + cy * cy <= 64;
            bool stem = x >= 10 && x <= 13 && y >= 7 && y <= 24;
            int bx = x - 16, by = y - 12;
            int bowl = bx * bx * 4 + by * by * 9;  // an ellipse ring right of the stem
            bool loop = x >= 12 && bowl >= 64 && bowl <= 196 && y >= 7 && y <= 17;
            bool bar = x >= 10 && x <= 17 && (y == 7 || y == 8 || y == 16 || y == 17);
            bool white = stem || loop || bar;
            pixel[0] = white ? 255 : 112;
            pixel[1] = white ? 255 : 72;
            pixel[2] = white ? 255 : 232;
            pixel[3] = inside ? 255 : 0;
        }
    }
    return pixels;
}

constexpr auto WINDOW_ICON = make_window_icon();

shell::WindowConfig main_window() {
    shell::WindowConfig window;
    window.label = "main";
    window.url = "index.html";
    window.title = "Pelmor";
    window.width = 2048;
    window.height = 1080;
    window.decorations = false;  // the page draws its own header, window buttons and drag area
    window.zoom_hotkeys = false;  // the page has its own zoom
    window.incognito = false;     // local storage (language, colour scheme) survives a restart
    return window;
}

}  // namespace

Result<shell::ApplicationContext> build_application_context() {
#ifdef PELMOR_TEST_HOOKS
    // Lets the start-up tests see how a failing context ends the process.
    if (std::getenv("PELMOR_TEST_CONTEXT_FAILURE") != nullptr)
        return fail_text("context building failed on request of PELMOR_TEST_CONTEXT_FAILURE");
#endif
    shell::AppConfig config;
    config.product_name = PRODUCT_NAME;
    config.version = VERSION;
    config.identifier = IDENTIFIER;
    config.windows.push_back(main_window());
    config.security.capabilities = {"default"};
    config.security.content_security_policy = std::string(shell::content_security_policy());
    config.build.frontend_dist = "../dist";
    config.build.dev_url = "http://localhost:1420";
    config.bundle.active = true;
    config.bundle.icons = {"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png", "icons/icon.icns",
                           "icons/icon.ico"};
    config.plugins = OrderedJson::object();
    OrderedJson updater = OrderedJson::object();
    updater["endpoints"] = OrderedJson::array({settings::update_endpoint()});
    updater["pubkey"] = settings::updater_pubkey();
    config.plugins["updater"] = std::move(updater);

    shell::ApplicationContext context;
    context.config = std::move(config);
    context.package.name = PRODUCT_NAME;
    context.package.version = TRY(shell::parse_semantic_version(VERSION));
    context.package.authors = "The Pelmor developers";
    context.package.description = "";
    context.package.package_name = "pelmor";
    context.app_icon = std::nullopt;
    context.default_window_icon = shell::Icon{WINDOW_ICON.data(), ICON_SIZE, ICON_SIZE};
    context.permissions = shell::resolve_capability(shell::shell_catalogues(), shell::default_capability());
    context.assets = &shell::embedded_files();
    return context;
}

}  // namespace pelmor::app
