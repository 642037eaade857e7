#include "platform/shell/shell_probe.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include <nlohmann/json.hpp>

#include "platform/shell/process_clock.h"

namespace pelmor::shell::probe {

#ifdef PELMOR_TEST_HOOKS
namespace {

constexpr const char* HANDLER = "pelmorProbe";
constexpr unsigned DEFAULT_HOLD_MS = 4000;

unsigned s_served = 0;
bool s_seen = false;

const char* selector() {
    static const char* s_selector = std::getenv("PELMOR_BENCH_PROBE");
    return s_selector;
}

unsigned hold_ms() {
    const char* text = std::getenv("PELMOR_BENCH_HOLD_MS");
    return text != nullptr ? static_cast<unsigned>(std::strtoul(text, nullptr, 10)) : DEFAULT_HOLD_MS;
}

// Reports once the element matching the selector is in the document and a frame holding it has
// been drawn (the second animation frame after it appeared).
std::string watcher_script(const std::string& css_selector) {
    return "(() => {\n"
           "  const selector = " + nlohmann::json(css_selector).dump() + ";\n"
           "  const report = () => requestAnimationFrame(() => requestAnimationFrame(() =>\n"
           "    window.webkit.messageHandlers." + std::string(HANDLER) + ".postMessage('shown')));\n"
           "  if (document.querySelector(selector)) return report();\n"
           "  const watcher = new MutationObserver(() => {\n"
           "    if (!document.querySelector(selector)) return;\n"
           "    watcher.disconnect();\n"
           "    report();\n"
           "  });\n"
           "  watcher.observe(document, { childList: true, subtree: true });\n"
           "})();\n";
}

void on_after_paint(GdkFrameClock* clock, gpointer) {
    g_signal_handlers_disconnect_by_func(clock, reinterpret_cast<gpointer>(on_after_paint), nullptr);
    std::fprintf(stderr, "probe: first screen painted %.1f ms, pid %d, %u files served\n", ms_since_process_start(),
                 static_cast<int>(getpid()), s_served);
    std::fflush(stderr);
    g_timeout_add(hold_ms(), [](gpointer) -> gboolean { _exit(0); }, nullptr);
}

void on_shown(WebKitUserContentManager*, WebKitJavascriptResult*, gpointer data) {
    if (s_seen)
        return;
    s_seen = true;
    GtkWidget* window = gtk_widget_get_toplevel(GTK_WIDGET(data));
    GdkFrameClock* clock = gtk_widget_get_frame_clock(window);
    if (clock == nullptr)
        return;
    g_signal_connect(clock, "after-paint", G_CALLBACK(on_after_paint), nullptr);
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
    webkit_user_script_unref(script);
    g_signal_connect(content, (std::string("script-message-received::") + HANDLER).c_str(), G_CALLBACK(on_shown), view);
    webkit_user_content_manager_register_script_message_handler(content, HANDLER);
}

void note_served() { ++s_served; }

#else
void watch_first_screen(WebKitWebView*) {}
void note_served() {}
#endif

}  // namespace pelmor::shell::probe
