#include "platform/shell/shell.h"

#include <gtk/gtk.h>
#include <libsoup/soup.h>
#include <webkit2/webkit2.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>

#include "core/settings.h"
#include "platform/shell/bridge.h"
#include "platform/shell/main_queue.h"
#include "platform/shell/shell_probe.h"

namespace pelmor::shell {
namespace {

std::vector<std::string> s_command_line;
std::filesystem::path s_executable_path;

// A GObject reference released on scope exit.
template <typename T>
struct GObjectPtr {
    T* ptr = nullptr;
    explicit GObjectPtr(T* object = nullptr) : ptr(object) {}
    ~GObjectPtr() {
        if (ptr)
            g_object_unref(ptr);
    }
    GObjectPtr(const GObjectPtr&) = delete;
    GObjectPtr& operator=(const GObjectPtr&) = delete;
    T* get() const { return ptr; }
};

// Main-thread state of the one window. Closures on the queue hold it by shared_ptr; `closed`
// turns them into no-ops once the window is gone.
struct WindowState {
    const ApplicationContext* context = nullptr;
    GtkWindow* window = nullptr;
    WebKitWebView* view = nullptr;
    std::string label;
    uint64_t generation = 0;  // bumped on every page load: answers to an old page are dropped
    bool closed = false;

    void deliver(const std::string& envelope) const {
        if (closed || view == nullptr)
            return;
        GVariantBuilder builder;
        g_variant_builder_init(&builder, G_VARIANT_TYPE("a{sv}"));
        g_variant_builder_add(&builder, "{sv}", "m", g_variant_new_string(envelope.c_str()));
        std::string body = "window." + std::string(kDeliverFunction) + "(m);";
        webkit_web_view_call_async_javascript_function(view, body.c_str(), -1, g_variant_builder_end(&builder),
                                                       nullptr, nullptr, nullptr, nullptr, nullptr);
    }
};

class ShellEvents final : public command::EventSink {
public:
    ShellEvents(std::shared_ptr<MainQueue> queue, std::shared_ptr<WindowState> state)
        : m_queue(std::move(queue)), m_state(std::move(state)) {}

    void emit(std::string_view event, const command::OrderedJson& payload) override {
        m_queue->post([state = m_state, envelope = event_envelope(event, payload)] { state->deliver(envelope); });
    }

private:
    std::shared_ptr<MainQueue> m_queue;
    std::shared_ptr<WindowState> m_state;
};

struct Shell {
    ApplicationContext context;
    std::vector<std::unique_ptr<Plugin>> plugins;
    std::unique_ptr<Dispatcher> dispatcher;
    std::shared_ptr<MainQueue> queue;
    std::shared_ptr<WindowState> state;
    std::shared_ptr<ShellEvents> events;
    std::filesystem::path data_dir;

    command::AppHandle app_handle() const { return command::AppHandle{events, data_dir}; }

    std::shared_ptr<command::AnswerChannel> answer_channel(uint64_t id) {
        return std::make_shared<command::AnswerChannel>(
            [queue = queue, state = state, generation = state->generation, id](command::Answer answer) {
                queue->post([state, generation, id, answer = std::move(answer)] {
                    if (state->generation == generation)
                        state->deliver(answer_envelope(id, answer));
                });
            });
    }

    void on_request(BridgeRequest request);
    void core_app(const std::string& command, const command::Json& args, command::AnswerChannel& answer);
    void core_window(const std::string& command, const command::Json& args, command::AnswerChannel& answer);
    void core_webview(const std::string& command, const command::Json& args, command::AnswerChannel& answer);
    void core_event(const std::string& command, const command::Json& args, command::AnswerChannel& answer);
};

void Shell::on_request(BridgeRequest request) {
    auto answer = answer_channel(request.id);
    auto plugin_key = split_plugin_key(request.cmd);
    if (!request.cmd.starts_with("plugin:")) {
        // The application's own commands are not subject to the allow-list.
        dispatcher->post(command::Invoke{std::move(request.cmd), std::move(request.args), answer, app_handle()});
        return;
    }
    auto grants = context.permissions.check(request.cmd, state->label);
    if (!grants || !plugin_key) {
        answer->reject(acl_refusal(request.cmd));
        return;
    }
    const std::string& module = plugin_key->module;
    if (module == "app")
        return core_app(plugin_key->command, request.args, *answer);
    if (module == "window")
        return core_window(plugin_key->command, request.args, *answer);
    if (module == "webview")
        return core_webview(plugin_key->command, request.args, *answer);
    if (module == "event")
        return core_event(plugin_key->command, request.args, *answer);
    for (auto& plugin : plugins) {
        if (plugin->name() == module) {
            plugin->invoke(PluginCall{plugin_key->command, std::move(request.args),
                                      context.permissions.scopes_for(module, *grants), answer, app_handle()});
            return;
        }
    }
    answer->reject(command_not_found(request.cmd));
}

void Shell::core_app(const std::string& command, const command::Json&, command::AnswerChannel& answer) {
    const AppConfig& config = context.config;
    if (command == "name")
        return answer.resolve(config.product_name);
    if (command == "version")
        return answer.resolve(config.version);
    if (command == "identifier")
        return answer.resolve(config.identifier);
    if (command == "shell_version") {
        char version[64];
        std::snprintf(version, sizeof version, "webkitgtk %u.%u.%u", webkit_get_major_version(),
                      webkit_get_minor_version(), webkit_get_micro_version());
        return answer.resolve(std::string(version));
    }
    if (command == "bundle_type")
        return answer.resolve(nullptr);
    if (command == "register_listener" || command == "remove_listener")
        return answer.resolve(nullptr);
    answer.reject(command_not_found("plugin:app|" + command));
}

void Shell::core_window(const std::string& command, const command::Json&, command::AnswerChannel& answer) {
    GtkWindow* window = state->window;
    if (window == nullptr || state->closed)
        return answer.reject("window not found");
    if (command == "minimize") {
        gtk_window_iconify(window);
    } else if (command == "maximize") {
        gtk_window_maximize(window);
    } else if (command == "toggle_maximize" || command == "internal_toggle_maximize") {
        if (gtk_window_is_maximized(window))
            gtk_window_unmaximize(window);
        else
            gtk_window_maximize(window);
    } else if (command == "close") {
        gtk_window_close(window);
    } else if (command == "start_dragging") {
        // The page asks from its mouse-down handler; the pointer is still where the press was.
        GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window));
        GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(display));
        gint x = 0, y = 0;
        gdk_device_get_position(pointer, nullptr, &x, &y);
        gtk_window_begin_move_drag(window, GDK_BUTTON_PRIMARY, x, y, GDK_CURRENT_TIME);
    } else if (command == "is_maximized") {
        return answer.resolve(static_cast<bool>(gtk_window_is_maximized(window)));
    } else if (command == "is_decorated") {
        return answer.resolve(static_cast<bool>(gtk_window_get_decorated(window)));
    } else if (command == "is_resizable") {
        return answer.resolve(static_cast<bool>(gtk_window_get_resizable(window)));
    } else if (command == "is_visible") {
        return answer.resolve(static_cast<bool>(gtk_widget_get_visible(GTK_WIDGET(window))));
    } else if (command == "is_focused") {
        return answer.resolve(static_cast<bool>(gtk_window_is_active(window)));
    } else if (command == "title") {
        const char* title = gtk_window_get_title(window);
        return answer.resolve(std::string(title ? title : ""));
    } else if (command == "scale_factor") {
        return answer.resolve(gtk_widget_get_scale_factor(GTK_WIDGET(window)));
    } else if (command == "inner_size" || command == "outer_size") {
        gint width = 0, height = 0;
        gtk_window_get_size(window, &width, &height);
        int scale = gtk_widget_get_scale_factor(GTK_WIDGET(window));
        return answer.resolve(command::OrderedJson{{"width", width * scale}, {"height", height * scale}});
    } else {
        return answer.reject(command_not_found("plugin:window|" + command));
    }
    answer.resolve(nullptr);
}

void Shell::core_webview(const std::string& command, const command::Json& args, command::AnswerChannel& answer) {
    if (state->view == nullptr || state->closed)
        return answer.reject("webview not found");
    if (command == "set_webview_zoom") {
        auto value = args.find("value");
        if (value == args.end() || !value->is_number())
            return answer.reject("invalid args `value` for command `set_webview_zoom`: expected a number");
        double level = value->get<double>();
        if (!std::isfinite(level) || level < 0.1 || level > 10.0)
            return answer.reject("invalid args `value` for command `set_webview_zoom`: zoom factor out of range");
        webkit_web_view_set_zoom_level(state->view, level);
        return answer.resolve(nullptr);
    }
    answer.reject(command_not_found("plugin:webview|" + command));
}

void Shell::core_event(const std::string& command, const command::Json& args, command::AnswerChannel& answer) {
    auto event = args.find("event");
    if (event == args.end() || !event->is_string() || !is_valid_event_name(event->get<std::string>()))
        return answer.reject("invalid args `event` for command `" + command +
                             "`: an event name has only alphanumeric characters, `-`, `/`, `:` and `_`");
    if (command == "listen" || command == "unlisten")
        return answer.resolve(nullptr);
    if (command == "emit" || command == "emit_to") {
        // Through the same queue as the back end's events, so every listener hears it in order,
        // the sender included; resolved after it is queued.
        auto payload = args.find("payload");
        events->emit(event->get<std::string>(), payload == args.end() ? command::OrderedJson(nullptr)
                                                                      : command::OrderedJson::parse(payload->dump()));
        return answer.resolve(nullptr);
    }
    answer.reject(command_not_found("plugin:event|" + command));
}

// --- GTK and WebKit callbacks (main thread) ---

void serve_request(WebKitURISchemeRequest* request, gpointer data) {
    auto* shell = static_cast<Shell*>(data);
    const char* uri = webkit_uri_scheme_request_get_uri(request);
    std::optional<ServedFile> file;
    if (uri != nullptr && is_app_uri(uri)) {
        const char* path = webkit_uri_scheme_request_get_path(request);
        file = serve_path(*shell->context.assets, path ? path : "/");
    }
    if (!file) {
        GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "not found");
        webkit_uri_scheme_request_finish_error(request, error);
        g_error_free(error);
        return;
    }
    auto* body = new std::vector<uint8_t>(std::move(file->body));
    GBytes* bytes = g_bytes_new_with_free_func(body->data(), body->size(),
                                               [](gpointer owned) { delete static_cast<std::vector<uint8_t>*>(owned); },
                                               body);
    GObjectPtr<GInputStream> stream(g_memory_input_stream_new_from_bytes(bytes));
    gsize length = g_bytes_get_size(bytes);
    g_bytes_unref(bytes);
    GObjectPtr<WebKitURISchemeResponse> response(webkit_uri_scheme_response_new(stream.get(), static_cast<gint64>(length)));
    webkit_uri_scheme_response_set_status(response.get(), 200, "OK");
    webkit_uri_scheme_response_set_content_type(response.get(), file->content_type.c_str());
    // With custom headers present WebKit takes the type from the headers too, so it goes in both.
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    soup_message_headers_append(headers, "Content-Type", file->content_type.c_str());
    if (const auto& csp = shell->context.config.security.content_security_policy)
        soup_message_headers_append(headers, "Content-Security-Policy", csp->c_str());
    webkit_uri_scheme_response_set_http_headers(response.get(), headers);  // takes ownership
    webkit_uri_scheme_request_finish_with_response(request, response.get());
    probe::note_served();
}

void on_script_message(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer data) {
    auto* shell = static_cast<Shell*>(data);
    if (shell->state->closed || shell->state->view == nullptr)
        return;
    // Only the app's own page may invoke; the view never leaves that origin (decide-policy) and
    // no other origin can be framed (the content security policy), so this is the page.
    const char* uri = webkit_web_view_get_uri(shell->state->view);
    if (uri == nullptr || !is_app_uri(uri))
        return;
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    JSCValue* value = webkit_javascript_result_get_js_value(result);
    G_GNUC_END_IGNORE_DEPRECATIONS
    if (!jsc_value_is_object(value))
        return;
    JSCValue* id_value = jsc_value_object_get_property(value, "id");
    JSCValue* body_value = jsc_value_object_get_property(value, "body");
    double id = jsc_value_is_number(id_value) ? jsc_value_to_double(id_value) : 0.0;
    char* body = jsc_value_is_string(body_value) ? jsc_value_to_string(body_value) : nullptr;
    g_object_unref(id_value);
    g_object_unref(body_value);
    // Ids are the bridge's own counter: positive integers that a double holds exactly.
    if (!(id >= 1.0 && id <= 9007199254740991.0 && std::floor(id) == id) || body == nullptr) {
        g_free(body);
        return;
    }
    auto request = parse_bridge_request(static_cast<uint64_t>(id), body);
    g_free(body);
    if (request)
        shell->on_request(std::move(request).value());
    else
        shell->answer_channel(static_cast<uint64_t>(id))->reject(request.error().message);
}

gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer) {
    if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE)
        return FALSE;
    if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
        webkit_policy_decision_ignore(decision);
        return TRUE;
    }
    WebKitNavigationAction* action =
        webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    // Links, drops of files and scripts alike: the view stays on the app's origin.
    if (uri == nullptr || !is_app_uri(uri)) {
        webkit_policy_decision_ignore(decision);
        return TRUE;
    }
    return FALSE;
}

void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
    auto* shell = static_cast<Shell*>(data);
    if (event == WEBKIT_LOAD_COMMITTED)
        ++shell->state->generation;
    if (event == WEBKIT_LOAD_FINISHED)
        probe::note_load_finished(GTK_WIDGET(shell->state->window));
}

void on_destroy(GtkWidget*, gpointer data) {
    auto* shell = static_cast<Shell*>(data);
    shell->state->closed = true;
    shell->state->view = nullptr;
    shell->state->window = nullptr;
    shell->queue->close();
    gtk_main_quit();
}

#ifdef PELMOR_AUTOMATION
WebKitWebView* on_automation_create_web_view(WebKitAutomationSession*, gpointer data) {
    return static_cast<Shell*>(data)->state->view;
}

void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
    auto* shell = static_cast<Shell*>(data);
    WebKitApplicationInfo* info = webkit_application_info_new();
    webkit_application_info_set_name(info, shell->context.config.product_name.c_str());
    SemanticVersion version = shell->context.package.version;
    webkit_application_info_set_version(info, static_cast<guint64>(version.major), static_cast<guint64>(version.minor),
                                        static_cast<guint64>(version.patch));
    webkit_automation_session_set_application_info(session, info);
    webkit_application_info_unref(info);
    g_signal_connect(session, "create-web-view", G_CALLBACK(on_automation_create_web_view), shell);
}
#endif

// "de_DE.UTF-8@euro" -> "de-DE"; none for the C and POSIX locales.
std::optional<std::string> language_tag(std::string_view locale) {
    locale = locale.substr(0, locale.find_first_of(".@"));
    if (locale.empty() || locale == "C" || locale == "POSIX")
        return std::nullopt;
    std::string tag(locale);
    for (char& c : tag)
        if (c == '_')
            c = '-';
    return tag;
}

std::vector<std::string> preferred_languages() {
    std::vector<std::string> languages;
    for (const char* const* name = g_get_language_names(); *name != nullptr; ++name) {
        auto tag = language_tag(*name);
        if (tag && std::find(languages.begin(), languages.end(), *tag) == languages.end())
            languages.push_back(*tag);
    }
    // Without one, navigator.language would be "C", which Intl refuses.
    if (languages.empty())
        languages.push_back("en-US");
    return languages;
}

GdkPixbuf* icon_pixbuf(const Icon& icon) {
    if (icon.rgba == nullptr || icon.width <= 0 || icon.height <= 0)
        return nullptr;
    return gdk_pixbuf_new_from_data(icon.rgba, GDK_COLORSPACE_RGB, TRUE, 8, icon.width, icon.height, icon.width * 4,
                                    nullptr, nullptr);
}

}  // namespace

Builder& Builder::plugin(std::unique_ptr<Plugin> plugin) {
    m_plugins.push_back(std::move(plugin));
    return *this;
}

Builder& Builder::invoke_handler(InvokeHandler handler) {
    m_handler = std::move(handler);
    return *this;
}

Result<Unit> Builder::run(ApplicationContext context) {
    if (context.assets == nullptr || context.config.windows.empty())
        return fail_text("the application context has no window or no front end");
    if (!gtk_init_check(nullptr, nullptr))
        return fail_text("cannot open a display (is DISPLAY or WAYLAND_DISPLAY set?)");

    // Lives until the process ends: callbacks and other threads refer to it.
    auto* shell = new Shell();
    shell->context = std::move(context);
    shell->plugins = std::move(m_plugins);
    shell->queue = MainQueue::create();
    shell->state = std::make_shared<WindowState>();
    shell->state->context = &shell->context;
    shell->events = std::make_shared<ShellEvents>(shell->queue, shell->state);
    shell->data_dir = settings::data_dir();
    InvokeHandler handler = m_handler ? m_handler : [](command::Invoke) { return false; };
    shell->dispatcher = std::make_unique<Dispatcher>(std::move(handler));
    for (auto& plugin : shell->plugins)
        plugin->setup(shell->context);

    const WindowConfig& window_config = shell->context.config.windows.front();
    shell->state->label = window_config.label;
    bool automation = automation_requested();

    std::string data_dir = (shell->data_dir / "webview").string();
    std::string cache_dir = (shell->data_dir / "webview-cache").string();
    GObjectPtr<WebKitWebsiteDataManager> data_manager(
        window_config.incognito
            ? webkit_website_data_manager_new_ephemeral()
            : webkit_website_data_manager_new("base-data-directory", data_dir.c_str(), "base-cache-directory",
                                              cache_dir.c_str(), nullptr));
    WebKitWebContext* web_context = webkit_web_context_new_with_website_data_manager(data_manager.get());

    std::vector<std::string> languages = preferred_languages();
    std::vector<const char*> language_list;
    for (const auto& language : languages)
        language_list.push_back(language.c_str());
    language_list.push_back(nullptr);
    webkit_web_context_set_preferred_languages(web_context, language_list.data());

    std::string scheme(kScheme);
    webkit_web_context_register_uri_scheme(web_context, scheme.c_str(), serve_request, shell, nullptr);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(web_context);
    // Secure and CORS-enabled, or ES modules, fetch, WebAssembly and workers refuse the origin.
    webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());

#ifdef PELMOR_AUTOMATION
    if (automation) {
        webkit_web_context_set_automation_allowed(web_context, TRUE);
        g_signal_connect(web_context, "automation-started", G_CALLBACK(on_automation_started), shell);
    }
#endif

    WebKitUserContentManager* content = webkit_user_content_manager_new();
    std::string origin_pattern = std::string(kOrigin) + "/*";
    const char* allow_list[] = {origin_pattern.c_str(), nullptr};
    WebKitUserScript* script =
        webkit_user_script_new(std::string(bridge_script()).c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow_list, nullptr);
    webkit_user_content_manager_add_script(content, script);
    webkit_user_script_unref(script);
    std::string handler_signal = "script-message-received::" + std::string(kMessageHandler);
    g_signal_connect(content, handler_signal.c_str(), G_CALLBACK(on_script_message), shell);
    webkit_user_content_manager_register_script_message_handler(content, std::string(kMessageHandler).c_str());

    auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", web_context, "user-content-manager",
                                              content, "is-controlled-by-automation", automation ? TRUE : FALSE,
                                              nullptr));
    g_object_unref(content);
    WebKitSettings* view_settings = webkit_web_view_get_settings(view);
    webkit_settings_set_enable_javascript(view_settings, window_config.javascript);
    webkit_settings_set_javascript_can_open_windows_automatically(view_settings, FALSE);
    webkit_settings_set_enable_back_forward_navigation_gestures(view_settings, FALSE);
    shell->state->view = view;

    auto* window = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
    shell->state->window = window;
    gtk_window_set_title(window, window_config.title.c_str());
    gtk_window_set_default_size(window, window_config.width, window_config.height);
    gtk_window_set_decorated(window, window_config.decorations);
    gtk_window_set_resizable(window, window_config.resizable);
    gtk_window_set_deletable(window, window_config.closable);
    gtk_window_set_keep_above(window, window_config.always_on_top);
    gtk_window_set_accept_focus(window, window_config.focus);
    if (GdkPixbuf* icon = icon_pixbuf(shell->context.default_window_icon)) {
        gtk_window_set_icon(window, icon);
        g_object_unref(icon);
    }
    gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));

    g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), shell);
    g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), shell);
    g_signal_connect(window, "destroy", G_CALLBACK(on_destroy), shell);
    probe::watch_first_paint(GTK_WIDGET(window));

    std::string start_uri = std::string(kOrigin) + "/";
    if (window_config.url != "index.html")
        start_uri += window_config.url;
    webkit_web_view_load_uri(view, start_uri.c_str());
    if (window_config.maximized)
        gtk_window_maximize(window);
    if (window_config.fullscreen)
        gtk_window_fullscreen(window);
    if (window_config.visible)
        gtk_widget_show_all(GTK_WIDGET(window));
    else
        gtk_widget_show(GTK_WIDGET(view));

    gtk_main();
    return Unit{};
}

void remember_command_line(int argc, char** argv) {
    s_command_line.assign(argv, argv + argc);
    std::error_code error;
    s_executable_path = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error && argc > 0)
        s_executable_path = std::filesystem::absolute(argv[0], error);
}

const std::vector<std::string>& command_line() { return s_command_line; }
const std::filesystem::path& executable_path() { return s_executable_path; }

bool automation_requested() {
#ifdef PELMOR_AUTOMATION
    for (size_t i = 1; i < s_command_line.size(); ++i)
        if (s_command_line[i] == "--automation")
            return true;
#endif
    return false;
}

}  // namespace pelmor::shell
