// The front end in the real window against the real back end and the local test chain: the first
// run creates a database, a wrong key shows the back end's text, the right key logs in, the status
// bar reports the chain, the main menu reaches every page, theme and language survive a restart,
// and logout returns to the login form. The tests run in order and share one program; each leaves
// the window where the next one starts. Screenshots go to PELMOR_E2E_SCREENSHOTS.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <thread>

#include "page_helpers.h"
#include "test_chain.h"
#include "webdriver.h"
#include "window_suite.h"

namespace pelmor::testing {
namespace {

constexpr const char* WRONG_KEY = "Wrong-K1";
constexpr const char* WRONG_KEY_TEXT = "Unseal failure: migration error: SQLite failure: `file is not a database`";

using page::labelled;
using page::menu_item;

// The first run makes its database on the page: no command driver is needed.
class LoginFlowE2E : public WindowSuite {
protected:
    static void SetUpTestSuite() {
        const char* app = prepare_suite("login", /*needs_invoke=*/false);
        if (app == nullptr)
            return;
        s_app = app;
        s_db = s_data_dir / "pelmor.db";
        start_window(app, {{"PELMOR_TEST_OPENER_LOG", (s_data_dir / "opened.txt").string()},
                           // The one save dialog of the first run answers with the file in the data folder.
                           {"PELMOR_TEST_DIALOG_ANSWERS", Json::array({s_db.string()}).dump()},
                           {"PELMOR_TEST_DIALOG_LOG", (s_data_dir / "dialogs.jsonl").string()}});
    }

    static void save_screenshot(const std::string& name) { page::save_screenshot(driver(), name); }
    static std::string body_text() { return page::body_text(driver()); }
    static void wait_for_text(const std::string& text, std::chrono::milliseconds timeout = 10s) {
        page::wait_for_text(driver(), text, timeout);
    }
    static std::string key_field_value() { return page::value_of(driver(), KEY_FIELD); }
    static void close_notices() { page::close_notices(driver()); }

    // Types a short text key by key, as the user does.
    static void type_key(const std::string& key) {
        driver().clear(KEY_FIELD);
        driver().type(KEY_FIELD, key);
    }

    // Moves the header's zoom selector `steps` levels up (down when negative) with the keys a user
    // presses in it: the arrow that opens its list, the arrows to the level, Enter. (The driver's
    // pointer does not follow the page's zoom, so a click would land beside the list.)
    static void step_zoom(int steps) {
        const std::string down = "\uE015", up = "\uE013", enter = "\uE007";
        std::string keys = down;
        for (int i = 0; i < std::abs(steps); ++i)
            keys += steps > 0 ? down : up;
        driver().type("//input[@aria-label='Zoom']", keys + enter);
    }

    // Puts a long key in at once, as a paste does.
    static void paste_key(const std::string& key) { page::paste(driver(), KEY_FIELD, key); }

    // Ends the program through the menu's Exit, as a user does, then starts it again on the same
    // data folder.
    static void restart_through_exit() {
        pid_t pid = app_pid(driver().pid(), s_app);
        ASSERT_GT(pid, 0);
        driver().click("#main-nav-menu-button");
        try {
            driver().click(menu_item(s_exit_label));
        } catch (const std::runtime_error&) {
            // The window may be gone before the driver hears back.
        }
        auto deadline = std::chrono::steady_clock::now() + 10s;
        while (!ended(pid) && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(50ms);
        ASSERT_TRUE(ended(pid)) << "Exit did not end the program";
        driver().stop();
        open_window(s_app.c_str());
    }

    static inline std::filesystem::path s_app;
    static inline std::filesystem::path s_db;
    static inline std::string s_key;  // generated on the page; never printed
    static inline std::string s_exit_label = "Exit";
};

TEST_F(LoginFlowE2E, FirstRunProposesCreatingADatabase) {
    wait_for_text("none selected");
    // "none selected" shows before the store has been read; the key field takes the focus once
    // it has.
    Json first = driver().wait_until(R"JS(
const submit = document.querySelector('form button[type=submit]');
const focused = document.activeElement && document.activeElement.type === 'password';
return submit && focused ? { path: location.pathname, submit: submit.innerText.trim(), disabled: submit.disabled } : null;
)JS", 5s);
    EXPECT_EQ(first["path"], "/");
    EXPECT_EQ(first["submit"], "Please select DB");
    EXPECT_EQ(first["disabled"], true);
    save_screenshot("01-first-run");

    driver().click(button("Create new DB"));
    driver().click(labelled("Generate new key"));
    s_key = key_field_value();
    EXPECT_TRUE(std::regex_match(s_key, std::regex("[0-9a-f]{64}"))) << "the generated key is not 64 hex digits";
    wait_for_text("Key (64 hex chars)");
    // The key is hidden: no field shows it in the clear.
    EXPECT_EQ(driver().execute("return [...document.querySelectorAll('input')]"
                               ".filter((i) => i.type !== 'password' && i.value === arguments[0]).length;",
                               Json::array({s_key})),
              0);
    EXPECT_FALSE(body_text().find(s_key) != std::string::npos) << "the key is shown as text";
    save_screenshot("02-create-database");
    driver().click(button("Create"));

    wait_for_text("New database created", 20s);
    EXPECT_TRUE(std::filesystem::exists(s_db));
    std::ifstream dialogs(s_data_dir / "dialogs.jsonl");
    std::string line;
    std::getline(dialogs, line);
    Json request = Json::parse(line, nullptr, false);
    EXPECT_EQ(request["command"], "save");
    EXPECT_EQ(request["args"]["defaultPath"], "pelmor.db");
    EXPECT_EQ(request["args"]["filters"], Json::parse(R"([{"name":"SQLite","extensions":["db"]}])"));
    std::ifstream store(s_data_dir / "store.json");
    EXPECT_EQ(Json::parse(store, nullptr, false)["db_path"], s_db.string());

    // Back in the login mode with the new path and an empty key field.
    driver().find(button("Login"));
    EXPECT_NE(body_text().find(s_db.string()), std::string::npos);
    EXPECT_EQ(key_field_value(), "");
}

TEST_F(LoginFlowE2E, AWrongKeyShowsTheBackEndsText) {
    ASSERT_FALSE(s_key.empty()) << "needs the database of the first run";
    type_key(WRONG_KEY);
    save_screenshot("03-login");
    driver().click(button("Login"));
    Json shown = driver().wait_until("const e = document.querySelector('form [role=alert]'); return e && e.innerText;", 20s);
    EXPECT_EQ(shown, WRONG_KEY_TEXT);
    wait_for_text(std::string("Login failed: ") + WRONG_KEY_TEXT);
    // The key stays in the field for another try, hidden.
    EXPECT_EQ(key_field_value(), WRONG_KEY);
    EXPECT_EQ(body_text().find(WRONG_KEY), std::string::npos);
    save_screenshot("04-wrong-key");
}

TEST_F(LoginFlowE2E, TheRightKeyLogsInAndTheStatusBarShowsTheChain) {
    ASSERT_FALSE(s_key.empty()) << "needs the database of the first run";
    log_in_keeping_notices(s_key);
    wait_for_text("Logged in");
    Json status = driver().wait_until(R"JS(
const footer = document.querySelector('.mantine-AppShell-footer');
const text = footer ? footer.innerText : '';
return /\d+ ms/.test(text) && /v\d/.test(text) ? text : null;
)JS", 15s);
    std::string bar = status.get<std::string>();
    EXPECT_NE(bar.find("Cluster:"), std::string::npos) << bar;
    // textContent: the badge shows the cluster in capitals through style alone.
    EXPECT_EQ(driver().execute("return document.querySelector('.mantine-AppShell-footer .mantine-Badge-root').textContent;"),
              "devnet");
    EXPECT_NE(bar.find(s_chain_url), std::string::npos) << bar;
    EXPECT_TRUE(std::regex_search(bar, std::regex(R"(\b\d+ ms\b)"))) << bar;
    EXPECT_EQ(bar.find("RPC offline"), std::string::npos) << bar;
    EXPECT_EQ(body_text().find(s_key), std::string::npos) << "the key is shown as text";
    EXPECT_EQ(driver().execute("return location.pathname;"), "/");
    save_screenshot("05-logged-in-notices");
    close_notices();
    save_screenshot("06-logged-in");
}

TEST_F(LoginFlowE2E, TheMainMenuReachesEveryRoute) {
    driver().find(button("Logout"));
    close_notices();
    // A laptop's window: every page opens with its title and controls in view, unscrolled.
    driver().set_window_size(WINDOW_WIDTH, 720);
    struct Entry {
        std::vector<std::string> clicks;  // menu entries to click, sub-menu first
        std::string path;
    };
    const std::vector<Entry> entries = {
        {{"Boxes"}, "/boxes"},
        {{"Mints"}, "/mints"},
        {{"Transfer"}, "/transfer"},
        {{"Pool"}, "/pool/cpmm"},
        {{"Recover Seed"}, "/recover-seed"},
        {{"Transactions", "Table (AG Grid)"}, "/reports/transactions/ag"},
        {{"Transactions", "Analytics (Perspective)"}, "/reports/transactions/perspective"},
        {{"Home"}, "/"},
    };
    for (const auto& entry : entries) {
        SCOPED_TRACE(entry.path);
        driver().click("#main-nav-menu-button");
        for (const auto& label : entry.clicks)
            driver().click(menu_item(label));
        Json path = driver().wait_until("return location.pathname === arguments[0] ? location.pathname : null;", 5s,
                                        Json::array({entry.path}));
        EXPECT_EQ(path, entry.path);
        // The menu closes after a choice.
        driver().wait_until("return document.querySelector('[role=menuitem]') === null;", 5s);
        // textContent: the badge shows its text in capitals through style alone.
        std::string main = driver().execute("return document.querySelector('.mantine-AppShell-main').textContent.trim();")
                               .get<std::string>();
        // What must be in view once the page has opened.
        std::vector<std::string> seen;
        if (entry.path == "/") {
            // The page left behind may take a frame to go after the path changed.
            if (!main.empty())
                main = driver()
                           .wait_until("const t = document.querySelector('.mantine-AppShell-main').textContent.trim();"
                                       "return t === '' ? t : null;",
                                       10s)
                           .get<std::string>();
            EXPECT_EQ(main, "");
        }
        else if (entry.path == "/boxes")
            seen = {"//main//h2[normalize-space(.)='Boxes']", "//main//button[normalize-space(.)='Create new box']"};
        else if (entry.path == "/recover-seed")
            seen = {"//main//h2[normalize-space(.)='Recover from seed phrase']", "//main//button[normalize-space(.)='Next step']"};
        else if (entry.path == "/mints")
            seen = {"//main//h2[normalize-space(.)='Mints']"};
        else if (entry.path == "/reports/transactions/ag")
            seen = {"//main//h3[normalize-space(.)='Transactions']", "//main//input[@placeholder='Search tx, address, symbol…']",
                    "//main//*[contains(@class,'ag-paging-panel')]"};
        else if (entry.path == "/reports/transactions/perspective")
            seen = {"//main//h3[normalize-space(.)='Transactions (Perspective)']", "//main//perspective-viewer"};
        else if (entry.path == "/transfer")
            seen = {"//main//*[@role='tab'][normalize-space(.)='SOL']"};
        else
            EXPECT_EQ(main, "Coming soonThis module is still under development and will be included in one of the next releases.");
        for (const auto& xpath : seen)
            driver().find(xpath, 20s);
        EXPECT_EQ(page::out_of_page_view_once_settled(driver(), seen), Json::array());
    }
    driver().click(labelled("Open topology view"));
    driver().wait_until("return location.pathname === '/topology';", 5s);
    driver().find("//main//div[contains(@class,'react-flow')]", 20s);
    driver().find("//main//div[contains(@class,'react-flow__controls')]", 20s);
    EXPECT_EQ(page::out_of_page_view_once_settled(driver(), {"//main//div[contains(@class,'react-flow__controls')]",
                                                "//main//div[contains(@class,'react-flow__minimap')]"}),
              Json::array());
    save_screenshot("06b-topology-at-720");
    // Back and forward walk the history of these choices.
    driver().click(labelled("Go back"));
    driver().wait_until("return location.pathname === '/';", 5s);
    driver().click(labelled("Go forward"));
    driver().wait_until("return location.pathname === '/topology';", 5s);
    driver().set_window_size(WINDOW_WIDTH, WINDOW_HEIGHT);
}

TEST_F(LoginFlowE2E, ShortcutsReachTheirPagesInsteadOfTheWebViewsOwnKeys) {
    driver().find(button("Logout"));
    // Ctrl+R would reload a plain browser and end the page session.
    driver().press_ctrl("r");
    driver().wait_until("return location.pathname === '/recover-seed';", 5s);
    // The recovery page puts the focus in its title field, where shortcuts are ignored: the user
    // clicks beside it first.
    driver().click("//main//h2[normalize-space(.)='Recover from seed phrase']");
    driver().press_ctrl("b");
    driver().wait_until("return location.pathname === '/boxes';", 5s);
    driver().press_ctrl("h");
    driver().wait_until("return location.pathname === '/';", 5s);
    driver().press_ctrl(",");
    wait_for_text("Manual sync");
    driver().click(".mantine-Drawer-close");
    driver().wait_until("return !document.body.innerText.includes('Manual sync');", 5s);
}

TEST_F(LoginFlowE2E, ThemeAndLanguageSwitchAndSurviveARestart) {
    driver().find(button("Logout"));
    close_notices();
    std::string before = driver().execute("return document.documentElement.getAttribute('data-mantine-color-scheme');");
    std::string after = before == "dark" ? "light" : "dark";
    driver().click(labelled("Toggle color scheme"));
    driver().wait_until("return document.documentElement.getAttribute('data-mantine-color-scheme') === arguments[0];", 5s,
                        Json::array({after}));
    EXPECT_EQ(driver().execute("return localStorage.getItem('mantine-color-scheme-value');"), after);

    driver().click("//button[starts-with(@aria-label,'Language:')]");
    driver().click(menu_item("Deutsch"));
    driver().find(labelled("Navigationsmenü öffnen"));
    EXPECT_EQ(driver().execute("return localStorage.getItem('lang');"), "de");
    s_exit_label = "Beenden";
    save_screenshot("07-dark-german");

    restart_through_exit();
    if (HasFatalFailure())
        return;
    // A new start begins logged out, on the stored database, in the chosen language and scheme.
    wait_for_text("Datenbank");
    wait_for_text(s_db.string());
    driver().find(button("Anmelden"));
    EXPECT_EQ(driver().execute("return document.documentElement.getAttribute('data-mantine-color-scheme');"), after);
    EXPECT_NE(driver().find("//button[@aria-label='Language: Deutsch']"), "");
    save_screenshot("08-restarted");

    paste_key(s_key);
    driver().click(button("Anmelden"));
    driver().find(button("Logout"), 20s);
    driver().find(labelled("Navigationsmenü öffnen"));
    EXPECT_EQ(driver().execute("return document.documentElement.getAttribute('data-mantine-color-scheme');"), after);
}

// The header's controls (buttons and inputs) by label, and those that are not inside the window and
// the header, or (unless disabled) not the element a click at their centre reaches.
constexpr const char* HEADER_CONTROLS = R"JS(() => {
  const header = document.querySelector('.mantine-AppShell-header');
  if (header === null) return { labels: [], problems: ['no header'] };
  const bounds = header.getBoundingClientRect();
  const controls = [...header.querySelectorAll('button, input:not([type=hidden])')];
  const labels = controls.map((c) => c.getAttribute('aria-label') || c.innerText.trim());
  const problems = [];
  controls.forEach((c, i) => {
    const r = c.getBoundingClientRect();
    const inside = r.width > 0 && r.height > 0 && r.left >= 0 && r.top >= 0 &&
      r.right <= window.innerWidth && r.bottom <= window.innerHeight &&
      r.left >= bounds.left - 0.5 && r.right <= bounds.right + 0.5 &&
      r.top >= bounds.top - 0.5 && r.bottom <= bounds.bottom + 0.5;
    if (!inside) problems.push(labels[i] + ' outside: ' + [r.left, r.top, r.right, r.bottom].map(Math.round).join(','));
    else if (!c.disabled) {
      const hit = document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2);
      if (hit === null || !(c === hit || c.contains(hit))) problems.push(labels[i] + ' covered');
    }
  });
  return { labels, problems };
})JS";

// Every control of the header, in a 1280x720 window, at each zoom level the selector offers: inside
// the window and the header, and (unless disabled) the element a click at its centre reaches.
TEST_F(LoginFlowE2E, EveryHeaderControlStaysReachableAtEveryZoom) {
    driver().find(button("Logout"));
    close_notices();
    driver().set_window_size(WINDOW_WIDTH, 720);
    const std::string zoom_field = "//input[@aria-label='Zoom']";
    const std::vector<std::string> levels = {"50%", "60%", "75%", "90%", "100%", "110%",
                                             "120%", "140%", "160%", "180%", "200%"};
    int shown = 4;  // 100 %
    for (int index = 0; index < static_cast<int>(levels.size()); ++index) {
        const std::string& level = levels[static_cast<size_t>(index)];
        SCOPED_TRACE(level);
        step_zoom(index - shown);
        shown = index;
        driver().wait_until("return document.evaluate(arguments[0], document, null, 9, null).singleNodeValue.value "
                            "=== arguments[1];",
                            5s, Json::array({zoom_field, level}));
        // The view's width follows the zoom; the layout may take a few frames to settle.
        Json report;
        try {
            report = driver().wait_until("const r = (" + std::string(HEADER_CONTROLS) + ")(); return r.problems.length === 0 ? r : false;", 5s);
        } catch (const std::runtime_error&) {
            save_screenshot("failed-header-at-" + level.substr(0, level.size() - 1));
            ADD_FAILURE() << "header controls out of reach: "
                          << driver().execute("return (" + std::string(HEADER_CONTROLS) + ")().problems;");
            continue;
        }
        const auto& labels = report["labels"];
        for (const char* expected : {"Open topology view", "Go back", "Go forward", "Zoom", "Minimize window",
                                     "Close window", "Language: Deutsch", "Refresh current view",
                                     "Toggle color scheme", "Open settings", "Logout"})
            EXPECT_NE(std::find(labels.begin(), labels.end(), expected), labels.end()) << expected << " " << labels;
    }
    save_screenshot("09-header-at-200");
    step_zoom(4 - shown);
    driver().wait_until("return document.evaluate(arguments[0], document, null, 9, null).singleNodeValue.value "
                        "=== '100%';",
                        5s, Json::array({zoom_field}));
    driver().set_window_size(WINDOW_WIDTH, WINDOW_HEIGHT);
}

TEST_F(LoginFlowE2E, LogoutReturnsToTheLoginForm) {
    driver().find(button("Logout"));
    close_notices();
    driver().click(button("Logout"));
    driver().find(KEY_FIELD);
    Json page = driver().wait_until(R"JS(
const submit = document.querySelector('form button[type=submit]');
return submit ? { path: location.pathname, submit: submit.innerText.trim(),
                  footer: document.querySelector('.mantine-AppShell-footer') !== null } : null;
)JS", 5s);
    EXPECT_EQ(page["path"], "/login");
    EXPECT_EQ(page["submit"], "Anmelden");
    EXPECT_EQ(page["footer"], false);
    EXPECT_EQ(key_field_value(), "");

    // The next login keeps the path "/login", which the frame shows as an empty main area, and the
    // status poll starts again.
    paste_key(s_key);
    driver().click(button("Anmelden"));
    driver().find(button("Logout"), 20s);
    EXPECT_EQ(driver().execute("return location.pathname;"), "/login");
    EXPECT_EQ(driver().execute("return document.querySelector('.mantine-AppShell-main').textContent.trim();"), "");
    driver().wait_until("return /\\d+ ms/.test(document.querySelector('.mantine-AppShell-footer').innerText);", 15s);
}

}  // namespace
}  // namespace pelmor::testing
