#pragma once
// What the window suites do to the page through a WebDriver: wait for it, read its text, find
// elements by what the user sees (button texts, labels, menu entries, cards), put text in as a
// paste does, close notices, and save screenshots for a reader (PELMOR_E2E_SCREENSHOTS, else
// ./e2e-screenshots). Helpers never print what they type: callers may hand them keys.

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include "webdriver.h"

namespace pelmor::testing::page {

using namespace std::chrono_literals;

// XPath of a button by its whole visible text.
inline std::string button(const std::string& text) { return "//button[normalize-space(.)='" + text + "']"; }
// XPath of any element by its accessible label attribute.
inline std::string labelled(const std::string& label) { return "//*[@aria-label='" + label + "']"; }
// XPath of a main-menu entry by its text (the shortcut hint beside it is left out).
inline std::string menu_item(const std::string& text) {
    return "//*[@role='menuitem'][.//*[contains(@class,'mantine-Menu-itemLabel') and normalize-space(.)='" + text + "']]";
}
// XPath of a list card by its record's title, and of something inside it.
inline std::string card(const std::string& title) { return "//article[@aria-label='" + title + "']"; }
// XPath of a card's button by its label (icon buttons) or its text.
inline std::string card_button(const std::string& title, const std::string& label) {
    return card(title) + "//button[@aria-label='" + label + "' or normalize-space(.)='" + label + "']";
}
// XPath of the open drawer or modal, and of something inside it.
inline constexpr const char* DIALOG = "//*[@role='dialog']";
inline std::string in_dialog(const std::string& xpath) { return DIALOG + xpath; }
// XPath of a choice's option by its whole text, or by how its text starts.
inline std::string option(const std::string& text) { return "//*[@role='option'][normalize-space(.)='" + text + "']"; }
inline std::string option_starting(const std::string& text) {
    return "//*[@role='option'][starts-with(normalize-space(.),'" + text + "')]";
}
// XPath of the input, text area or select of the open dialog (or the page) whose label starts
// with `label` (a required field's label ends in " *").
inline std::string field(const std::string& label, const std::string& scope = DIALOG) {
    return scope + "//*[@id=(" + scope + "//label[starts-with(normalize-space(.),'" + label + "')]/@for)]";
}

// The environment the driver starts the program with: its data folder with a Downloads folder,
// and every network endpoint on a closed loopback port, so nothing leaves the machine. Suites
// that talk to the local test chain point the RPC endpoints at it afterwards.
inline void set_program_environment(const std::filesystem::path& data_dir) {
    std::filesystem::create_directories(data_dir / "Downloads");
    ::setenv("PELMOR_DATA_DIR", data_dir.c_str(), 1);
    ::setenv("XDG_DOWNLOAD_DIR", (data_dir / "Downloads").c_str(), 1);
    ::setenv("PELMOR_RPC_DEVNET", "http://127.0.0.1:9/devnet", 1);
    ::setenv("PELMOR_RPC_TESTNET", "http://127.0.0.1:9/testnet", 1);
    ::setenv("PELMOR_RPC_MAINNET", "http://127.0.0.1:9/mainnet", 1);
    ::setenv("PELMOR_AGGREGATOR_ORIGIN", "http://127.0.0.1:9", 1);
    ::setenv("PELMOR_UPDATE_ENDPOINT", "http://127.0.0.1:9/downloads/{{target}}/{{arch}}/latest.json", 1);
}

// A fresh data folder of its own for the suite `name`.
inline std::filesystem::path new_data_dir(const std::string& name) {
    std::filesystem::path dir = std::filesystem::temp_directory_path() / ("pelmor-e2e-" + name + "-" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir;
}

// Ends the session (and with it the program) and removes the suite's data folder.
inline void end_program(std::unique_ptr<WebDriver>& driver, const std::filesystem::path& data_dir) {
    driver.reset();
    std::error_code ignored;
    std::filesystem::remove_all(data_dir, ignored);
}

// Calls the bridge from the page, as a page of the window does, and answers {ok: value} or
// {err: the rejection}.
inline Json invoke(WebDriver& driver, const std::string& cmd, const Json& args = Json::object()) {
    return driver.execute_async(R"JS(
const [cmd, args, done] = arguments;
window.__PELMOR_BRIDGE__.invoke(cmd, args).then(
  (value) => done({ ok: value === undefined ? null : value }),
  (error) => done({ err: error }));
)JS", Json::array({cmd, args}));
}

inline void wait_for_page(WebDriver& driver) {
    driver.wait_until("return document.readyState === 'complete' && typeof window.__PELMOR_BRIDGE__ === 'object';", 20s);
}

inline std::string body_text(WebDriver& driver) {
    return driver.execute("return document.body.innerText;").get<std::string>();
}

// Waits for a text of the page (never one that holds a secret: a time-out names the text).
inline void wait_for_text(WebDriver& driver, const std::string& text, std::chrono::milliseconds timeout = 10s) {
    try {
        driver.wait_until("return document.body.innerText.includes(arguments[0]);", timeout, Json::array({text}));
    } catch (const std::runtime_error&) {
        throw std::runtime_error("timed out waiting for the text \"" + text + "\"");
    }
}

// The value of the input or text area at `xpath`.
inline std::string value_of(WebDriver& driver, const std::string& xpath) {
    return driver.execute("return document.evaluate(arguments[0], document, null, 9, null).singleNodeValue.value;",
                          Json::array({xpath})).get<std::string>();
}

// Closes every notice with its close button, as a user does before reaching what they cover.
inline void close_notices(WebDriver& driver) {
    driver.execute("document.querySelectorAll('.mantine-Notification-closeButton').forEach((b) => b.click()); return null;");
    driver.wait_until("return document.querySelector('.mantine-Notification-root') === null;", 5s);
}

// Waits until the page has drawn `frames` more frames: what an input handled before the call
// shows in the frame after it (a drawer the library opens is put in the page from an animation
// frame) is then in the page.
inline void wait_for_frames(WebDriver& driver, int frames = 2) {
    driver.execute_async(R"JS(
const [count, done] = arguments;
let left = count;
const next = () => (left-- === 0 ? done(null) : requestAnimationFrame(next));
next();
)JS", Json::array({frames}));
}

// Waits until the element at `xpath` stands still (the same box in two looks in a row): a click
// on a drawer that is still sliding in can land on its overlay, which closes it.
inline void wait_until_still(WebDriver& driver, const std::string& xpath, std::chrono::milliseconds timeout = 10s) {
    driver.find(xpath, timeout);
    driver.wait_until(R"JS(
const e = document.evaluate(arguments[0], document, null, 9, null).singleNodeValue;
if (e === null) return false;
const r = e.getBoundingClientRect();
const box = [r.left, r.top, r.width, r.height].join(',');
const still = window.__e2eLastBox === box;
window.__e2eLastBox = box;
return still;
)JS", timeout, Json::array({xpath}));
}

// Scrolls the element at `xpath` to the middle of the window.
inline void scroll_to_centre(WebDriver& driver, const std::string& xpath) {
    driver.find(xpath);
    driver.execute("document.evaluate(arguments[0], document, null, 9, null).singleNodeValue.scrollIntoView({block: 'center'});"
                   "return null;",
                   Json::array({xpath}));
}

// Replaces the text of the field at `xpath` at once, as a paste does (typing a long key one
// event at a time takes seconds in a software-drawn window). The field takes the focus from the
// script, so no click can land beside a field that is still moving.
inline void paste(WebDriver& driver, const std::string& xpath, const std::string& text) {
    driver.find(xpath);
    driver.execute(R"JS(
const input = document.evaluate(arguments[0], document, null, 9, null).singleNodeValue;
input.focus();
input.select();
document.execCommand('insertText', false, arguments[1]);
return null;
)JS", Json::array({xpath, text}));
}

inline std::filesystem::path screenshot_dir() {
    std::filesystem::path dir = std::getenv("PELMOR_E2E_SCREENSHOTS") != nullptr
                                    ? std::filesystem::path(std::getenv("PELMOR_E2E_SCREENSHOTS"))
                                    : std::filesystem::current_path() / "e2e-screenshots";
    std::filesystem::create_directories(dir);
    return dir;
}

// The window's picture. A snapshot waits for the view's next drawing, and on a loaded machine
// that wait has outlasted the request now and then while the session stayed usable: one more
// try after a forced repaint takes the picture. Drop the retry once the suites stop printing
// "screenshot retried".
inline std::string take_screenshot(WebDriver& driver) {
    try {
        return driver.screenshot();
    } catch (const std::runtime_error& error) {
        std::cerr << "screenshot retried: " << error.what() << std::endl;
        driver.execute("const s = document.body.style; s.outline = s.outline ? '' : '1px solid transparent'; return null;");
        return driver.screenshot();
    }
}

// The driver takes its picture after the window's next painted frame, and a page that does not
// change paints none: a still page (the login page has no background without a GPU) would keep it
// waiting. An invisible change for a few seconds gives it the frames.
inline void keep_painting(WebDriver& driver) {
    driver.execute(R"JS(
const dot = document.createElement('div');
dot.style.cssText = 'position:fixed;left:0;top:0;width:1px;height:1px;pointer-events:none';
document.body.appendChild(dot);
let frame = 0;
const step = () => {
  dot.style.background = frame % 2 ? 'rgba(0,0,0,0)' : 'rgba(255,255,255,0)';
  if (++frame < 300) requestAnimationFrame(step); else dot.remove();
};
requestAnimationFrame(step);
return null;
)JS");
}

// Saves the window as `name`.png once fonts and the next frames have settled. Elements matching
// `blur_selector` are blurred in the picture (secrets the page shows), and only in the picture.
inline void save_screenshot(WebDriver& driver, const std::string& name, const std::string& blur_selector = "") {
    driver.execute_async(R"JS(
const [selector, done] = arguments;
if (selector) document.querySelectorAll(selector).forEach((e) => { e.dataset.e2eBlur = '1'; e.style.filter = 'blur(6px)'; });
document.fonts.ready.then(() => requestAnimationFrame(() => requestAnimationFrame(() => done(null))));
)JS", Json::array({blur_selector}));
    keep_painting(driver);
    std::filesystem::path file = screenshot_dir() / (name + ".png");
    std::ofstream(file, std::ios::binary) << take_screenshot(driver);
    if (!blur_selector.empty())
        driver.execute("document.querySelectorAll('[data-e2e-blur]').forEach((e) => { e.style.filter = ''; delete e.dataset.e2eBlur; }); return null;");
    std::cout << "screenshot: " << file.string() << std::endl;
}

// A script's first lines that find the analytics grid's part `part` ('thead' or 'tbody') inside
// the viewer's shadow trees, and return `none` when there is none yet.
inline std::string datagrid_part(const std::string& part, const std::string& none) {
    return R"JS(
let grid = null;
const walk = (root) => root.querySelectorAll('*').forEach((e) => {
  if (grid === null && e.tagName === 'REGULAR-TABLE') grid = e;
  if (e.shadowRoot) walk(e.shadowRoot);
});
const viewer = document.querySelector('perspective-viewer');
if (viewer === null) return )JS" + none + R"JS(;
walk(viewer.shadowRoot || viewer);
if (grid === null) walk(viewer);
if (grid === null) return )JS" + none + R"JS(;
const part = grid.querySelector(')JS" + part + "') || grid.shadowRoot.querySelector('" + part + "');\n";
}

// The rows of the analytics page's grid, drawn inside the viewer's shadow trees: each row's
// header cells ("head", the group's path) and its other cells ("cells"), as shown.
inline Json datagrid_rows(WebDriver& driver) {
    return driver.execute(datagrid_part("tbody", "[]") + R"JS(
return [...part.querySelectorAll('tr')].map((tr) => ({
  head: [...tr.querySelectorAll('th')].map((c) => c.innerText.trim()).filter((t) => t !== ''),
  cells: [...tr.querySelectorAll('td')].map((c) => c.innerText.trim()),
}));
)JS");
}

// A script answering the centre, in the window's coordinates, of the analytics grid's header of
// column `name` that sorts by it when clicked; null while there is none or something else (a
// closing menu) is over it.
inline std::string datagrid_sort_header_script(const std::string& name) {
    return datagrid_part("thead", "null") + "const name = " + Json(name).dump() + ";\n" + R"JS(
const cell = [...part.querySelectorAll('th.psp-sort-enabled')].find((c) => c.innerText.trim() === name);
if (!cell) return null;
const box = cell.getBoundingClientRect();
const [x, y] = [Math.round(box.x + box.width / 2), Math.round(box.y + box.height / 2)];
const hit = document.elementFromPoint(x, y);
return hit !== null && (hit === viewer || viewer.contains(hit)) ? [x, y] : null;
)JS";
}

// What of the elements at `xpaths` a user does not see whole: for each one that is missing or
// reaches outside the part of the window a page is drawn in (below the header, above the status
// bar, inside the window's width), its XPath and box; and "scrolled N" when the window has
// scrolled the page. Empty when everything is in view.
inline Json out_of_page_view(WebDriver& driver, const std::vector<std::string>& xpaths) {
    return driver.execute(R"JS(
const [xpaths] = arguments;
const problems = [];
if (document.scrollingElement.scrollTop !== 0) problems.push('scrolled ' + document.scrollingElement.scrollTop);
const header = document.querySelector('.mantine-AppShell-header');
const footer = document.querySelector('.mantine-AppShell-footer');
const top = header ? header.getBoundingClientRect().bottom : 0;
const bottom = footer ? footer.getBoundingClientRect().top : innerHeight;
for (const xpath of xpaths) {
  const e = document.evaluate(xpath, document, null, 9, null).singleNodeValue;
  if (e === null) { problems.push(xpath + ': missing'); continue; }
  const r = e.getBoundingClientRect();
  if (r.width === 0 || r.height === 0 || r.top < top - 0.5 || r.bottom > bottom + 0.5 || r.left < -0.5 || r.right > innerWidth + 0.5)
    problems.push(`${xpath}: ${Math.round(r.left)},${Math.round(r.top)} to ${Math.round(r.right)},${Math.round(r.bottom)} ` +
                  `in ${innerWidth} x ${Math.round(top)}-${Math.round(bottom)}`);
}
return problems;
)JS", Json::array({xpaths}));
}

// What `out_of_page_view` finds once the page has settled: asked again until nothing is out of
// view or `timeout` has passed (a page draws some of its parts a moment after they exist).
inline Json out_of_page_view_once_settled(WebDriver& driver, const std::vector<std::string>& xpaths,
                                          std::chrono::milliseconds timeout = 20s) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    Json problems = out_of_page_view(driver, xpaths);
    while (!problems.empty() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(200ms);
        problems = out_of_page_view(driver, xpaths);
    }
    return problems;
}

}  // namespace pelmor::testing::page
