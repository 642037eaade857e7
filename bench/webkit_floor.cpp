// The platform's floor for the start-up bench: the least a WebKitGTK 4.1 program does to show a
// page. One undecorated window of the application's size holding one web view on about:blank.
//
//   pelmor_webkit_floor [--defaults]
//
// By default it makes the application shell's platform choices (without a GPU render node: no
// GL set up by GTK, no hardware acceleration, no WebGL), so the gap to the application
// is the application's own; --defaults keeps WebKit's and GTK's defaults. It reports like the
// application's probe: "probe: first screen painted MS ms, pid PID" on standard error at the
// first window frame painted after the page has drawn its body, after the page's timeline lines
// ("probe: page NAME MS ms", with "commit" at the load event); then it stays PELMOR_BENCH_HOLD_MS
// (default 4000) for the bench to read its memory, and ends.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

// The application's own choices and clock, so that the floor makes and measures them alike.
#include "platform/shell/graphics.h"
#include "platform/shell/page_timeline.h"
#include "platform/shell/process_clock.h"

namespace {

using pelmor::shell::ms_since_process_start;

std::string s_report;
std::vector<std::pair<std::string, double>> s_steps;  // the window's side, until the page has drawn

void on_after_paint(GdkFrameClock* clock, gpointer) {
    g_signal_handlers_disconnect_by_func(clock, reinterpret_cast<gpointer>(on_after_paint), nullptr);
    auto points = pelmor::shell::page_timeline_points(s_report, pelmor::shell::process_start_epoch_ms());
    points.insert(points.end(), s_steps.begin(), s_steps.end());
    for (const auto& [name, ms] : points)
        std::fprintf(stderr, "probe: page %s %.1f ms\n", name.c_str(), ms);
    std::fprintf(stderr, "probe: first screen painted %.1f ms, pid %d\n", ms_since_process_start(), getpid());
    std::fflush(stderr);
    const char* hold = std::getenv("PELMOR_BENCH_HOLD_MS");
    g_timeout_add(hold ? static_cast<guint>(std::atoi(hold)) : 4000u, [](gpointer) -> gboolean { _exit(0); }, nullptr);
}

void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer) {
    if (auto name = pelmor::shell::load_step_name(event); !name.empty())
        s_steps.emplace_back(std::string(name), ms_since_process_start());
}

void on_shown(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer window) {
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    JSCValue* value = webkit_javascript_result_get_js_value(result);
    G_GNUC_END_IGNORE_DEPRECATIONS
    if (jsc_value_is_string(value)) {
        char* text = jsc_value_to_string(value);
        s_report = text;
        g_free(text);
    }
    GdkFrameClock* clock = gtk_widget_get_frame_clock(GTK_WIDGET(window));
    g_signal_connect(clock, "after-paint", G_CALLBACK(on_after_paint), nullptr);
    gtk_widget_queue_draw(GTK_WIDGET(window));
}

}  // namespace

int main(int argc, char** argv) {
    s_steps.emplace_back("main", ms_since_process_start());
    const bool defaults = argc > 1 && std::strcmp(argv[1], "--defaults") == 0;
    const pelmor::shell::Gpu gpu = pelmor::shell::machine_gpu();
    if (!defaults)
        pelmor::shell::prepare_graphics_environment(gpu);
    gtk_init(&argc, &argv);
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(window), 2048, 1080);
    gtk_window_set_decorated(GTK_WINDOW(window), FALSE);

    WebKitUserContentManager* content = webkit_user_content_manager_new();
    // The same watcher as the application's probe, waiting for the body.
    const std::string watcher =
        "addEventListener('load', () => { const commit = performance.now();"
        "  requestAnimationFrame((frame) => requestAnimationFrame((shown) =>"
        "    window.webkit.messageHandlers.pelmorProbe.postMessage((" +
        std::string(pelmor::shell::page_timeline_function()) + ")({ commit, frame, shown })))); });";
    WebKitUserScript* script = webkit_user_script_new(watcher.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(content, script);
    g_signal_connect(content, "script-message-received::pelmorProbe", G_CALLBACK(on_shown), window);
    webkit_user_content_manager_register_script_message_handler(content, "pelmorProbe");

    GtkWidget* view = webkit_web_view_new_with_user_content_manager(content);
    if (!defaults)
        pelmor::shell::apply_graphics_settings(webkit_web_view_get_settings(WEBKIT_WEB_VIEW(view)), gpu);
    g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), nullptr);
    s_steps.emplace_back("view", ms_since_process_start());
    gtk_container_add(GTK_CONTAINER(window), view);
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
    webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), "about:blank");
    gtk_widget_show_all(window);
    gtk_main();
    return 0;
}
