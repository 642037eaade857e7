// The real window, driven through WebKitWebDriver: the page loads from the app's origin, invokes
// reach the back end and come back, events reach every listener, the allow-list refuses plugin
// commands it does not grant, and the view stays on its origin.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "webdriver.h"

namespace pelmor::testing {
namespace {

// Calls the bridge from the page and reports {ok: value} or {err: text}.
constexpr const char* kInvoke = R"JS(
const [cmd, args, done] = arguments;
window.__PELMOR_BRIDGE__.invoke(cmd, args).then(
  (value) => done({ ok: value === undefined ? null : value }),
  (error) => done({ err: error }));
)JS";

class WindowE2E : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        const char* app = std::getenv("PELMOR_APP");
        if (app == nullptr)
            return;
        s_data_dir = std::filesystem::temp_directory_path() / ("pelmor-e2e-" + std::to_string(::getpid()));
        std::filesystem::create_directories(s_data_dir);
        // The driver starts the program with its own environment.
        ::setenv("PELMOR_DATA_DIR", s_data_dir.c_str(), 1);
        s_driver = new WebDriver();
        s_driver->start(app);
        wait_for_page();
    }

    static void TearDownTestSuite() {
        delete s_driver;
        s_driver = nullptr;
        std::error_code ignored;
        std::filesystem::remove_all(s_data_dir, ignored);
    }

    void SetUp() override {
        if (s_driver == nullptr)
            GTEST_SKIP() << "PELMOR_APP not set";
    }

    static void wait_for_page() {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (std::chrono::steady_clock::now() < deadline) {
            Json state = s_driver->execute(
                "return document.readyState === 'complete' && typeof window.__PELMOR_BRIDGE__ === 'object';");
            if (state == true)
                return;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        throw std::runtime_error("the page did not load");
    }

    static Json invoke(const std::string& cmd, const Json& args = Json::object()) {
        return s_driver->execute_async(kInvoke, Json::array({cmd, args}));
    }

    static inline WebDriver* s_driver = nullptr;
    static inline std::filesystem::path s_data_dir;
};

TEST_F(WindowE2E, PageLoadsFromTheAppOrigin) {
    Json page = s_driver->execute(
        "return { href: location.href, root: !!document.getElementById('root'), "
        "secure: window.isSecureContext, language: navigator.language };");
    EXPECT_EQ(page["href"], "pelmor://localhost/");
    EXPECT_EQ(page["root"], true);
    EXPECT_EQ(page["secure"], true);
    EXPECT_NE(page["language"], "C");
    EXPECT_EQ(invoke("plugin:app|version"), Json({{"ok", "2026.1.13"}}));
    EXPECT_EQ(invoke("plugin:app|name"), Json({{"ok", "Pelmor"}}));
    EXPECT_EQ(invoke("plugin:app|identifier"), Json({{"ok", "com.pelmor"}}));
}

TEST_F(WindowE2E, BackEndCommandsAnswerThroughTheBridge) {
    EXPECT_EQ(invoke("logout"), Json({{"ok", nullptr}}));
    EXPECT_EQ(invoke("set_rpc_url_cmd", {{"url", "   "}}), Json({{"err", "RPC URL must not be empty"}}));
    EXPECT_EQ(invoke("set_rpc_url_cmd"),
              Json({{"err", "invalid args `url` for command `set_rpc_url_cmd`: command set_rpc_url_cmd missing "
                            "required key url"}}));
    EXPECT_EQ(invoke("no_such_command"), Json({{"err", "command no_such_command not found"}}));
    // Application commands never meet the allow-list, whatever their name.
    EXPECT_EQ(invoke("Logout"), Json({{"err", "command Logout not found"}}));
}

TEST_F(WindowE2E, EventsReachEveryListenerIncludingTheSender) {
    Json heard = s_driver->execute_async(R"JS(
const done = arguments[0];
const bridge = window.__PELMOR_BRIDGE__;
const heard = { first: [], second: [] };
const first = bridge.listen('pelmor:refresh', (payload) => heard.first.push(payload));
const second = bridge.listen('pelmor:refresh', (payload) => heard.second.push(payload));
bridge.emit('pelmor:refresh', { scope: 'all' })
  .then(() => new Promise((resolve) => setTimeout(resolve, 300)))
  .then(() => { bridge.unlisten(second); return bridge.emit('pelmor:refresh', { scope: 'boxes' }); })
  .then(() => new Promise((resolve) => setTimeout(resolve, 300)))
  .then(() => { bridge.unlisten(first); done(heard); }, (error) => done({ error }));
)JS");
    EXPECT_EQ(heard["first"], Json::parse(R"([{"scope":"all"},{"scope":"boxes"}])"));
    EXPECT_EQ(heard["second"], Json::parse(R"([{"scope":"all"}])"));
}

TEST_F(WindowE2E, PluginCommandsOutsideTheAllowListAreRefused) {
    for (const char* key : {"plugin:window|set_title", "plugin:process|exit", "plugin:fs|read_dir"}) {
        SCOPED_TRACE(key);
        EXPECT_EQ(invoke(key, {{"title", "x"}}), Json({{"err", std::string("Command ") + key + " not allowed by ACL"}}));
    }
    EXPECT_EQ(invoke("plugin:webview|set_webview_zoom", {{"value", 1.0}}), Json({{"ok", nullptr}}));
    EXPECT_EQ(invoke("plugin:window|is_decorated"), Json({{"ok", false}}));
}

TEST_F(WindowE2E, TheViewNeverLeavesItsOrigin) {
    s_driver->execute("location.href = 'file:///etc/hostname'; return null;");
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_EQ(s_driver->execute("return location.href;"), "pelmor://localhost/");
}

TEST_F(WindowE2E, AReloadOnARouteServesThePageAndLocalStorageWorks) {
    s_driver->execute("localStorage.setItem('lang', 'de'); return null;");
    s_driver->navigate("pelmor://localhost/boxes");
    wait_for_page();
    Json page = s_driver->execute("return { href: location.href, root: !!document.getElementById('root'), "
                                  "lang: localStorage.getItem('lang') };");
    EXPECT_EQ(page["href"], "pelmor://localhost/boxes");
    EXPECT_EQ(page["root"], true);
    EXPECT_EQ(page["lang"], "de");
    EXPECT_EQ(invoke("plugin:app|version"), Json({{"ok", "2026.1.13"}}));
}

}  // namespace
}  // namespace pelmor::testing
