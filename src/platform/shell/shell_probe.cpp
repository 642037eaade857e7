/*
 * Times the program's start up to the first painted frame that shows a chosen element. An injected
 * script waits for the element and posts the page's timeline to on_shown, which keeps the text and
 * waits for the window's next paint; on_after_paint then prints the page's steps, followed by the
 * shell's own, and ends the process after a hold. The shell's steps collect in s_serving until
 * that first message sets s_seen. Builds without test hooks get empty functions with the same
 * signatures, so callers need no conditions of their own.
 */
#include "platform/shell/shell_probe.h"

#include <unistd.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/shell/page_timeline.h"
#include "platform/shell/process_clock.h"

namespace pelmor::shell::probe {

#ifdef PELMOR_TEST_HOOKS
namespace {

constexpr const char* HANDLER = "pelmorProbe";
constexpr unsigned DEFAULT_HOLD_MS = 4000;
constexpr size_t MAX_REPORT = 8192;

unsigned s_served = 0;
// Set by the first message and not cleared again: it closes the shell's timeline and makes
// on_shown ignore a repeat, such as one from a reloaded page.
bool s_seen = false;
std::string s_report;

// The environment is read on the first call only. Null switches off everything but the count of
// served files.
const char* selector() {
    static const char* s_selector = std::getenv("PELMOR_BENCH_PROBE");
    return s_selector;
}

// The shell's side of the timeline: when the last file of each kind before the first screen was
// asked for and served (the boot script comes before the page's own; a chunk loaded after the
// first screen is not waited for).
std::vector<std::pair<std::string, double>> s_serving;

// "document", "script", "style", "font" or "locale" for the files of the first screen.
std::string_view kind_of(std::string_view path) {
    // Kinds go by the end of the path, so "/app.js?v=1" has none.
    if (path == "/" || path.ends_with(".html"))
        return "document";
    if (path.ends_with(".js"))
        return "script";
    if (path.ends_with(".css"))
        return "style";
    if (path.ends_with(".woff2") || path.ends_with(".woff"))
        return "font";
    if (path.ends_with(".json"))
        return "locale";
    return {};
}

// A repeated name keeps only its last time and moves to the end: scripts served at 120 ms and 180
// ms leave one "script-served" at 180.
void add_step(std::string name) {
    if (s_seen)
        return;
    // The comparison reads `name`, so this must come before the next line moves it away.
    std::erase_if(s_serving, [&](const auto& point) { return point.first == name; });
    s_serving.emplace_back(std::move(name), ms_since_process_start());
}

void note_serving(std::string_view path, std::string_view step) {
    if (selector() == nullptr || s_seen)
        return;
    const std::string_view kind = kind_of(path);
    if (kind.empty())
        return;
    std::string name = std::string(kind) + "-" + std::string(step);
    add_step(std::move(name));
}

void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer) {
    if (auto name = load_step_name(event); !name.empty())
        add_step(std::string(name));
}

unsigned hold_ms() {
    const char* text = std::getenv("PELMOR_BENCH_HOLD_MS");
    return text != nullptr ? static_cast<unsigned>(std::strtoul(text, nullptr, 10)) : DEFAULT_HOLD_MS;
}

// Reports once the element matching the selector is in the document and a frame holding it has
// been drawn (the second animation frame after it appeared).
std::string watcher_script(const std::string& css_selector) {
    // dump() makes the selector a quoted and escaped script string, so quotes in input[name="key"]
    // do not end it. The observer sees added and removed nodes, not attribute changes, and
    // disconnects before reporting so that the page reports once per load.
    return "(() => {\n"
           "  const selector = " + nlohmann::json(css_selector).dump() + ";\n"
           "  const timeline = " + std::string(page_timeline_function()) + ";\n"
           "  const report = () => {\n"
           "    const commit = performance.now();\n"
           "    requestAnimationFrame((frame) => requestAnimationFrame((shown) =>\n"
           "      window.webkit.messageHandlers." + std::string(HANDLER) + ".postMessage(timeline({ commit, frame, shown }))));\n"
           "  };\n"
           "  if (document.querySelector(selector)) return report();\n"
           "  const watcher = new MutationObserver(() => {\n"
           "    if (!document.querySelector(selector)) return;\n"
           "    watcher.disconnect();\n"
           "    report();\n"
           "  });\n"
           "  watcher.observe(document, { childList: true, subtree: true });\n"
           "})();\n";
}

// The clock emits this signal for every frame, so the handler first removes itself; otherwise each
// paint during the hold would print the lines again and start another timer.
void on_after_paint(GdkFrameClock* clock, gpointer) {
    g_signal_handlers_disconnect_by_func(clock, reinterpret_cast<gpointer>(on_after_paint), nullptr);
    // The page's times are moved to the process clock here; those in s_serving were taken on it
    // already.
    auto points = page_timeline_points(s_report, process_start_epoch_ms());
    points.insert(points.end(), s_serving.begin(), s_serving.end());
    for (const auto& [name, ms] : points)
        std::fprintf(stderr, "probe: page %s %.1f ms\n", name.c_str(), ms);
    std::fprintf(stderr, "probe: first screen painted %.1f ms, pid %d, %u files served\n", ms_since_process_start(),
                 static_cast<int>(getpid()), s_served);
    // _exit does not flush stdio, and the lines should be readable during the hold.
    std::fflush(stderr);
    g_timeout_add(hold_ms(), [](gpointer) -> gboolean { _exit(0); }, nullptr);
}

void on_shown(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer data) {
    if (s_seen)
        return;
    s_seen = true;
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    JSCValue* value = webkit_javascript_result_get_js_value(result);
    G_GNUC_END_IGNORE_DEPRECATIONS
    if (jsc_value_is_string(value)) {
        char* text = jsc_value_to_string(value);
        // Cuts the report to MAX_REPORT bytes. A message that is not a string leaves it empty, and
        // then only the shell's steps are printed.
        s_report.assign(text, std::min(std::strlen(text), MAX_REPORT));
        g_free(text);
    }
    GtkWidget* window = gtk_widget_get_toplevel(GTK_WIDGET(data));
    // A widget has a frame clock only once it is realized.
    GdkFrameClock* clock = gtk_widget_get_frame_clock(window);
    if (clock == nullptr)
        return;
    g_signal_connect(clock, "after-paint", G_CALLBACK(on_after_paint), nullptr);
    // An idle window may not paint again by itself, so a frame is requested after the handler is
    // connected.
    gtk_widget_queue_draw(window);
}

}  // namespace

void watch_first_screen(WebKitWebView* view) {
    if (selector() == nullptr)
        return;
    WebKitUserContentManager* content = webkit_web_view_get_user_content_manager(view);
    WebKitUserScript* script =
        webkit_user_script_new(watcher_script(selector()).c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(content, script);
    // The content manager holds its own reference to the script.
    webkit_user_script_unref(script);
    // Connected before the handler name is registered below, so that no message can arrive without
    // a receiver.
    g_signal_connect(content, (std::string("script-message-received::") + HANDLER).c_str(), G_CALLBACK(on_shown), view);
    g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), nullptr);
    add_step("view");
    webkit_user_content_manager_register_script_message_handler(content, HANDLER);
}

void note_step(std::string_view name) {
    if (selector() != nullptr)
        add_step(std::string(name));
}

void note_asked(std::string_view path) { note_serving(path, "asked"); }

void note_served(std::string_view path) {
    // Counted before the checks in note_serving, so files of no known kind, such as images, are in
    // the total too.
    ++s_served;
    note_serving(path, "served");
}

#else
void watch_first_screen(WebKitWebView*) {}
void note_step(std::string_view) {}
void note_asked(std::string_view) {}
void note_served(std::string_view) {}
#endif

}  // namespace pelmor::shell::probe
