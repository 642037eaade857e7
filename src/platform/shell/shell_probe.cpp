#include "platform/shell/shell_probe.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <sstream>
#include <string>

#include <nlohmann/json.hpp>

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

// Milliseconds since this process was started by the kernel.
double ms_since_process_start() {
    std::ifstream stat("/proc/self/stat");
    std::string line;
    std::getline(stat, line);
    // Field 22 (starttime) counted after the command name, which may contain blanks.
    std::istringstream fields(line.substr(line.rfind(')') + 2));
    std::string field;
    unsigned long long start_ticks = 0;
    for (int index = 3; fields >> field; ++index)
        if (index == 22) {
            start_ticks = std::stoull(field);
            break;
        }
    timespec now{};
    clock_gettime(CLOCK_BOOTTIME, &now);
    double now_ms = static_cast<double>(now.tv_sec) * 1000.0 + static_cast<double>(now.tv_nsec) / 1e6;
    return now_ms - static_cast<double>(start_ticks) * 1000.0 / static_cast<double>(sysconf(_SC_CLK_TCK));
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
