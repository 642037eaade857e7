#include "platform/shell/shell.h"

#include <gtk/gtk.h>
#include <libsoup/soup.h>
#include <webkit2/webkit2.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <deque>
#include <memory>
#include <optional>
#include <unordered_map>

#include "command/args.h"
#include "core/settings.h"
#include "core/warning.h"
#include "platform/runtime/runtime.h"
#include "platform/shell/bridge.h"
#include "platform/shell/core_plugins.h"
#include "platform/shell/gobject.h"
#include "platform/shell/graphics.h"
#include "platform/shell/main_queue.h"
#include "platform/shell/shell_probe.h"
#include "platform/shell/window_state.h"

namespace pelmor::shell {
namespace {

std::vector<std::string> s_command_line;
std::filesystem::path s_executable_path;

// Runs the body of a GTK or WebKit callback: an exception stops here with a warning line instead
// of unwinding through the C library that called us (which would end the process).
template <typename Body>
void guard_callback(const char* callback, Body&& body) noexcept {
    try {
        body();
    } catch (const std::exception& e) {
        warn(std::string(callback) + " failed: " + e.what());
    } catch (...) {
        warn(std::string(callback) + " failed");
    }
}

class ShellEvents final : public command::EventSink {
public:
    ShellEvents(std::shared_ptr<MainQueue> queue, std::shared_ptr<WindowState> state)
        : m_queue(std::move(queue)), m_state(std::move(state)) {}

    void emit(std::string_view event, const command::OrderedJson& payload) override {
        m_queue->post([state = m_state, arguments = delivery_arguments(event_envelope(event, payload))] {
            state->deliver(arguments);
        });
    }

private:
    std::shared_ptr<MainQueue> m_queue;
    std::shared_ptr<WindowState> m_state;
};

struct Shell {
    ApplicationContext context;
    std::vector<std::unique_ptr<Plugin>> plugins;  // the shell's own first, then the application's
    std::unique_ptr<Dispatcher> dispatcher;
    std::shared_ptr<MainQueue> queue;
    std::shared_ptr<WindowState> state;
    std::shared_ptr<ShellEvents> events;
    std::filesystem::path data_dir;
    // The files the page names, decoded ahead of their requests once the page has been served the
    // first time; each is taken by its first request.
    bool prefetch_started = false;
    std::vector<std::string> to_prefetch;
    std::unordered_map<std::string, ServedFile> prefetched;

    command::AppHandle app_handle() const { return command::AppHandle{events, data_dir}; }

    std::shared_ptr<command::AnswerChannel> answer_channel(uint64_t id) {
        return std::make_shared<command::AnswerChannel>(
            [queue = queue, state = state, generation = state->generation, id](command::Answer answer) {
                // The text and its arguments are made on the thread that answers: for a list of
                // thousands of records they take tens of milliseconds in which the window would
                // draw nothing.
                auto arguments = delivery_arguments(answer_envelope(id, std::move(answer)));
                queue->post([state, generation, arguments = std::move(arguments)] {
                    if (state->generation == generation)
                        state->deliver(arguments);
                });
            });
    }

    Plugin* find_plugin(std::string_view name) const {
        for (const auto& plugin : plugins)
            if (plugin->name() == name)
                return plugin.get();
        return nullptr;
    }

    void on_request(BridgeRequest request);

    // The page's calls, put back in their order when a large body is read on another thread.
    std::unique_ptr<CallOrder> calls;
    BodyPieces pieces;

    void receive(uint64_t id, std::string_view body);
    void refuse(uint64_t id, Error error) { calls->read(calls->arrive(id), Failure<Error>{std::move(error)}); }
};

void Shell::receive(uint64_t id, std::string_view body) {
    const uint64_t place = calls->arrive(id);
    if (body.size() <= LARGE_BODY_BYTES)
        return calls->read(place, parse_bridge_request(id, body));
    runtime::Runtime::shared().spawn_blocking([this, id, place, text = std::make_shared<std::string>(body)] {
        // Every call must be read, failed or not, or the calls behind it would wait for good.
        auto request = std::make_shared<Result<BridgeRequest>>(fail_text("invalid invoke: the arguments were not read"));
        try {
            *request = parse_bridge_request(id, *text);
        } catch (const std::exception&) {
            // Only running out of memory throws here; the call is refused with the text above.
        }
        queue->post([this, place, request] {
            guard_callback("a page message", [&] { calls->read(place, std::move(*request)); });
        });
    });
}

void Shell::on_request(BridgeRequest request) {
    auto answer = answer_channel(request.id);
    if (!request.cmd.starts_with("plugin:")) {
        // The application's own commands are not subject to the allow-list.
        dispatcher->post(command::Invoke{std::move(request.cmd), std::move(request.args), answer, app_handle()});
        return;
    }
    auto grants = context.permissions.check(request.cmd, state->label);
    auto key = split_plugin_key(request.cmd);
    if (!grants || !key)
        return answer->reject(acl_refusal(request.cmd));
    Plugin* plugin = find_plugin(key->module);
    auto arguments = plugin ? plugin->arguments(key->command) : std::nullopt;
    if (!arguments)
        return answer->reject(command::command_not_found(request.cmd));
    auto args = decode_plugin_args(key->command, *arguments, request.args);
    if (!args)
        return answer->reject(args.error().message);
    PluginCall call{key->command, std::move(args).value(), std::move(request.args),
                    context.permissions.scopes_for(key->module, *grants), answer, app_handle()};
    run_fenced(*answer, [&] { plugin->invoke(std::move(call)); });
}

// --- GTK and WebKit callbacks (main thread) ---

gboolean prefetch_page_files(gpointer data);

// Once, for the first page the view is given.
void start_prefetch(Shell& shell, std::string_view html) {
    if (shell.prefetch_started)
        return;
    shell.prefetch_started = true;
    shell.to_prefetch = page_references(html);
    // As urgent as the web process's messages: a lower priority waits behind the window's frames
    // and would often come after the page's requests.
    g_idle_add_full(G_PRIORITY_DEFAULT, prefetch_page_files, &shell, nullptr);
}

void serve_request(WebKitURISchemeRequest* request, gpointer data) {
    guard_callback("serving a file", [&] {
        auto* shell = static_cast<Shell*>(data);
        const char* uri = webkit_uri_scheme_request_get_uri(request);
        std::optional<ServedFile> file;
        const char* path = nullptr;
        if (uri != nullptr && is_app_uri(uri)) {
            path = webkit_uri_scheme_request_get_path(request);
            probe::note_asked(path ? path : "/");
            if (auto found = shell->prefetched.find(path ? path : "/"); found != shell->prefetched.end()) {
                file = std::move(found->second);
                shell->prefetched.erase(found);
            } else {
                file = serve_path(*shell->context.assets, path ? path : "/");
            }
        }
        if (!file) {
            GErrorPtr error(g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "not found"));
            webkit_uri_scheme_request_finish_error(request, error.get());
            return;
        }
        if (file->key == "/index.html")
            start_prefetch(*shell, std::string_view(reinterpret_cast<const char*>(file->body.data()), file->body.size()));
        auto* body = new std::vector<uint8_t>(std::move(file->body));
        GBytesPtr bytes(g_bytes_new_with_free_func(
            body->data(), body->size(), [](gpointer owned) { delete static_cast<std::vector<uint8_t>*>(owned); },
            body));
        GObjectPtr<GInputStream> stream(g_memory_input_stream_new_from_bytes(bytes.get()));
        GObjectPtr<WebKitURISchemeResponse> response(
            webkit_uri_scheme_response_new(stream.get(), static_cast<gint64>(g_bytes_get_size(bytes.get()))));
        webkit_uri_scheme_response_set_status(response.get(), 200, "OK");
        webkit_uri_scheme_response_set_content_type(response.get(), file->content_type.c_str());
        // With custom headers present WebKit takes the type from the headers too, so it goes in both.
        SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
        soup_message_headers_append(headers, "Content-Type", file->content_type.c_str());
        if (const auto& csp = shell->context.config.security.content_security_policy)
            soup_message_headers_append(headers, "Content-Security-Policy", csp->c_str());
        webkit_uri_scheme_response_set_http_headers(response.get(), headers);  // takes ownership
        webkit_uri_scheme_request_finish_with_response(request, response.get());
        probe::note_served(path ? path : "/");
    });
}

void on_script_message(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer data) {
    guard_callback("a page message", [&] {
        auto* shell = static_cast<Shell*>(data);
        if (shell->state->closed || shell->state->view == nullptr)
            return;
        // Only the app's own page may invoke; the view never leaves that origin (decide-policy)
        // and no other origin can be framed (the content security policy), so this is the page.
        const char* uri = webkit_web_view_get_uri(shell->state->view);
        if (uri == nullptr || !is_app_uri(uri))
            return;
        G_GNUC_BEGIN_IGNORE_DEPRECATIONS
        JSCValue* value = webkit_javascript_result_get_js_value(result);
        G_GNUC_END_IGNORE_DEPRECATIONS
        if (!jsc_value_is_object(value))
            return;
        GObjectPtr<JSCValue> id_value(jsc_value_object_get_property(value, "id"));
        GObjectPtr<JSCValue> body_value(jsc_value_object_get_property(value, "body"));
        GObjectPtr<JSCValue> piece_value(jsc_value_object_get_property(value, "piece"));
        double id = jsc_value_is_number(id_value.get()) ? jsc_value_to_double(id_value.get()) : 0.0;
        GCharPtr body(jsc_value_is_string(body_value.get()) ? jsc_value_to_string(body_value.get()) : nullptr);
        GCharPtr piece(jsc_value_is_string(piece_value.get()) ? jsc_value_to_string(piece_value.get()) : nullptr);
        // Ids are the bridge's own counter: positive integers that a double holds exactly.
        if (!(id >= 1.0 && id <= 9007199254740991.0 && std::floor(id) == id) || (body == nullptr && piece == nullptr))
            return;
        const auto call = static_cast<uint64_t>(id);
        if (body == nullptr)
            return shell->pieces.add(call, piece.get());
        auto whole = shell->pieces.finish(call, body.get());
        if (!whole)
            shell->receive(call, body.get());
        else if (*whole)
            shell->receive(call, **whole);
        else
            shell->refuse(call, whole->error());
    });
}

// Decodes the files the page names (its script, style sheet, font) between the page's answer and
// their requests: the web process takes a while to commit the page and parse it, in which the
// main thread has nothing else to do; then their requests are answered without decoding them on
// the way.
gboolean prefetch_page_files(gpointer data) {
    guard_callback("decoding the page's files", [&] {
        auto* shell = static_cast<Shell*>(data);
        for (const std::string& reference : shell->to_prefetch) {
            auto file = serve_path(*shell->context.assets, reference);
            // A missing file is answered by the page itself: that is left to its request.
            if (file && file->key == reference)
                shell->prefetched.insert_or_assign(reference, std::move(*file));
        }
        shell->to_prefetch.clear();
    });
    return G_SOURCE_REMOVE;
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
    if (event == WEBKIT_LOAD_COMMITTED) {
        ++shell->state->generation;
        shell->pieces.clear();
    }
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
    guard_callback("starting automation", [&] {
        auto* shell = static_cast<Shell*>(data);
        GBoxedPtr<WebKitApplicationInfo, webkit_application_info_unref> info(webkit_application_info_new());
        webkit_application_info_set_name(info.get(), shell->context.config.product_name.c_str());
        SemanticVersion version = shell->context.package.version;
        webkit_application_info_set_version(info.get(), static_cast<guint64>(version.major),
                                            static_cast<guint64>(version.minor), static_cast<guint64>(version.patch));
        webkit_automation_session_set_application_info(session, info.get());
        g_signal_connect(session, "create-web-view", G_CALLBACK(on_automation_create_web_view), shell);
    });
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

GObjectPtr<GdkPixbuf> icon_pixbuf(const Icon& icon) {
    if (icon.rgba == nullptr || icon.width <= 0 || icon.height <= 0)
        return nullptr;
    return GObjectPtr<GdkPixbuf>(gdk_pixbuf_new_from_data(icon.rgba, GDK_COLORSPACE_RGB, TRUE, 8, icon.width,
                                                          icon.height, icon.width * 4, nullptr, nullptr));
}

// The web context: the view's data folders (or none for an incognito window), the page's
// languages, the app's scheme and, in automation builds that ask for it, WebDriver.
GObjectPtr<WebKitWebContext> build_web_context(Shell& shell, const WindowConfig& window_config, bool automation) {
    std::string data_dir = (shell.data_dir / "webview").string();
    std::string cache_dir = (shell.data_dir / "webview-cache").string();
    GObjectPtr<WebKitWebsiteDataManager> data_manager(
        window_config.incognito
            ? webkit_website_data_manager_new_ephemeral()
            : webkit_website_data_manager_new("base-data-directory", data_dir.c_str(), "base-cache-directory",
                                              cache_dir.c_str(), nullptr));
    GObjectPtr<WebKitWebContext> web_context(webkit_web_context_new_with_website_data_manager(data_manager.get()));

    std::vector<std::string> languages = preferred_languages();
    std::vector<const char*> language_list;
    for (const auto& language : languages)
        language_list.push_back(language.c_str());
    language_list.push_back(nullptr);
    webkit_web_context_set_preferred_languages(web_context.get(), language_list.data());

    // The web process's extension (web_extension/page_left.cpp), beside the program.
    std::error_code error;
    const std::filesystem::path extensions = executable_path().parent_path() / "web-extensions";
    if (!executable_path().empty() && std::filesystem::is_directory(extensions, error))
        webkit_web_context_set_web_extensions_directory(web_context.get(), extensions.c_str());

    std::string scheme(SCHEME);
    webkit_web_context_register_uri_scheme(web_context.get(), scheme.c_str(), serve_request, &shell, nullptr);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(web_context.get());
    // Secure and CORS-enabled, or ES modules, fetch, WebAssembly and workers refuse the origin.
    webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());

#ifdef PELMOR_AUTOMATION
    if (automation) {
        webkit_web_context_set_automation_allowed(web_context.get(), TRUE);
        g_signal_connect(web_context.get(), "automation-started", G_CALLBACK(on_automation_started), &shell);
    }
#else
    (void)automation;
#endif
    return web_context;
}

// The web view: the bridge script in the app's top frame, its message handler, the view's
// settings and the navigation guards. The view keeps its own references to the context and the
// content manager.
WebKitWebView* build_view(Shell& shell, WebKitWebContext* web_context, const WindowConfig& window_config,
                          bool automation) {
    GObjectPtr<WebKitUserContentManager> content(webkit_user_content_manager_new());
    std::string origin_pattern = std::string(ORIGIN) + "/*";
    const char* allow_list[] = {origin_pattern.c_str(), nullptr};
    GBoxedPtr<WebKitUserScript, webkit_user_script_unref> script(
        webkit_user_script_new(std::string(bridge_script()).c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow_list, nullptr));
    webkit_user_content_manager_add_script(content.get(), script.get());
    std::string handler_signal = "script-message-received::" + std::string(MESSAGE_HANDLER);
    g_signal_connect(content.get(), handler_signal.c_str(), G_CALLBACK(on_script_message), &shell);
    webkit_user_content_manager_register_script_message_handler(content.get(), std::string(MESSAGE_HANDLER).c_str());

    // A floating reference: the window that the view is added to takes it.
    auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", web_context, "user-content-manager",
                                              content.get(), "is-controlled-by-automation", automation ? TRUE : FALSE,
                                              nullptr));
    WebKitSettings* view_settings = webkit_web_view_get_settings(view);
    webkit_settings_set_enable_javascript(view_settings, window_config.javascript);
    webkit_settings_set_javascript_can_open_windows_automatically(view_settings, FALSE);
    webkit_settings_set_enable_back_forward_navigation_gestures(view_settings, FALSE);
    apply_graphics_settings(view_settings, machine_gpu());
    g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), &shell);
    g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), &shell);
    probe::watch_first_screen(view);
    return view;
}

// Starts the view on the app's page. The page itself goes with the load, under its address on the
// app's origin: asked through the app's scheme, it would cost the web process a round trip to this
// process before it could commit the page. Its policy, which that answer's header would carry,
// goes in the page. Other start pages, and reloads, come through the scheme.
void load_start_page(Shell& shell, WebKitWebView* view, const WindowConfig& window_config) {
    std::string start_uri = std::string(ORIGIN) + "/";
    if (window_config.url != "index.html") {
        start_uri += window_config.url;
        webkit_web_view_load_uri(view, start_uri.c_str());
        return;
    }
    auto file = serve_path(*shell.context.assets, "/");
    std::optional<std::string> page;
    if (file && file->key == "/index.html") {
        std::string_view html(reinterpret_cast<const char*>(file->body.data()), file->body.size());
        const auto& policy = shell.context.config.security.content_security_policy;
        // A page with a NUL cannot go as text; it is left to the scheme like any other.
        if (html.find('\0') == std::string_view::npos)
            page = policy ? page_with_policy(html, *policy) : std::optional<std::string>(html);
    }
    if (!page) {
        webkit_web_view_load_uri(view, start_uri.c_str());
        return;
    }
    start_prefetch(shell, *page);
    // As the content of that address: a plain HTML load gets no history entry, and then the
    // page's own history (its router's pushState) neither grows nor keeps its state.
    webkit_web_view_load_alternate_html(view, page->c_str(), start_uri.c_str(), start_uri.c_str());
}

// The main window around the view, as the window configuration describes it. GTK owns it (the
// toplevel list) until it is destroyed.
GtkWindow* build_window(Shell& shell, WebKitWebView* view, const WindowConfig& window_config) {
    auto* window = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
    gtk_window_set_title(window, window_config.title.c_str());
    gtk_window_set_default_size(window, window_config.width, window_config.height);
    gtk_window_set_decorated(window, window_config.decorations);
    gtk_window_set_resizable(window, window_config.resizable);
    gtk_window_set_deletable(window, window_config.closable);
    gtk_window_set_keep_above(window, window_config.always_on_top);
    gtk_window_set_accept_focus(window, window_config.focus);
    if (auto icon = icon_pixbuf(shell.context.default_window_icon))
        gtk_window_set_icon(window, icon.get());
    gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
    g_signal_connect(window, "destroy", G_CALLBACK(on_destroy), &shell);
    return window;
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
    shell->queue = MainQueue::create();
    shell->state = std::make_shared<WindowState>();
    shell->plugins = core_plugins(shell->state);
    for (auto& plugin : m_plugins)
        shell->plugins.push_back(std::move(plugin));
    shell->events = std::make_shared<ShellEvents>(shell->queue, shell->state);
    shell->data_dir = settings::data_dir();
    InvokeHandler handler = m_handler ? m_handler : [](command::Invoke) { return false; };
    shell->dispatcher = std::make_unique<Dispatcher>(std::move(handler));
    shell->calls = std::make_unique<CallOrder>([shell](uint64_t id, Result<BridgeRequest> request) {
        guard_callback("a page message", [&] {
            if (request)
                shell->on_request(std::move(request).value());
            else
                shell->answer_channel(id)->reject(request.error().message);
        });
    });
    for (auto& plugin : shell->plugins)
        plugin->setup(shell->context);

    const WindowConfig& window_config = shell->context.config.windows.front();
    shell->state->label = window_config.label;
    const bool automation = automation_requested();

    GObjectPtr<WebKitWebContext> web_context = build_web_context(*shell, window_config, automation);
    WebKitWebView* view = build_view(*shell, web_context.get(), window_config, automation);
    shell->state->view = view;
    GtkWindow* window = build_window(*shell, view, window_config);
    shell->state->window = window;

    load_start_page(*shell, view, window_config);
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
