/*
 * Answers the page's calls to the shell's built-in plugins: application facts, window control,
 * page zoom and events. Each plugin keeps a constant table that ties a command name to its
 * argument list and its handler; arguments() and invoke() both look the name up there, so a
 * command is added in one place. The window and webview plugins share one WindowState and check it
 * on each call, because the window can be gone by then. Handlers either return a value that invoke
 * resolves or settle the call's answer channel themselves.
 */
#include "platform/shell/core_plugins.h"

#include <cmath>
#include <cstdio>

namespace pelmor::shell {
namespace {

using enum PluginArg;

// Tells the page about the application. The texts are copied out of the context in setup, so setup
// has to run before the first invoke; until then the answers would be empty strings.
class AppPlugin final : public Plugin {
public:
    std::string_view name() const override { return "app"; }
    std::optional<std::span<const PluginArgSpec>> arguments(std::string_view command) const override {
        return plugin_arguments(COMMANDS, command);
    }

    void setup(const ApplicationContext& context) override {
        m_product_name = context.config.product_name;
        m_version = context.config.version;
        m_identifier = context.config.identifier;
    }

    void invoke(PluginCall call) override { plugin_command(COMMANDS, call.command).handler(*this, *call.answer); }

private:
    using Handler = void (*)(const AppPlugin& app, command::AnswerChannel& answer);

    static void product_name(const AppPlugin& app, command::AnswerChannel& answer) { answer.resolve(app.m_product_name); }
    static void version(const AppPlugin& app, command::AnswerChannel& answer) { answer.resolve(app.m_version); }
    static void identifier(const AppPlugin& app, command::AnswerChannel& answer) { answer.resolve(app.m_identifier); }
    static void shell_version(const AppPlugin&, command::AnswerChannel& answer) {
        char version[64];
        // These functions report the WebKitGTK library loaded at run time, which can be newer than
        // the headers the program was built with.
        std::snprintf(version, sizeof version, "webkitgtk %u.%u.%u", webkit_get_major_version(),
                      webkit_get_minor_version(), webkit_get_micro_version());
        answer.resolve(std::string(version));
    }
    // Commands the page may call that have nothing to tell or do here.
    static void nothing(const AppPlugin&, command::AnswerChannel& answer) { answer.resolve(nullptr); }

    static constexpr PluginCommand<Handler> COMMANDS[] = {
        {"name", NO_PLUGIN_ARGS, product_name},
        {"version", NO_PLUGIN_ARGS, version},
        {"identifier", NO_PLUGIN_ARGS, identifier},
        {"shell_version", NO_PLUGIN_ARGS, shell_version},
        {"bundle_type", NO_PLUGIN_ARGS, nothing},
        {"register_listener", NO_PLUGIN_ARGS, nothing},
        {"remove_listener", NO_PLUGIN_ARGS, nothing},
    };
    // Commands are found by name, so two entries with one name would be ambiguous; this stops the
    // build instead.
    static_assert(distinct_names(COMMANDS));
    std::string m_product_name;
    std::string m_version;
    std::string m_identifier;
};

// Carries out window commands. A handler gets only the GtkWindow and returns a JSON value, so
// invoke alone deals with the answer channel and the missing window, and a new command needs
// neither.
class WindowPlugin final : public Plugin {
public:
    explicit WindowPlugin(std::shared_ptr<WindowState> state) : m_state(std::move(state)) {}
    std::string_view name() const override { return "window"; }
    std::optional<std::span<const PluginArgSpec>> arguments(std::string_view command) const override {
        return plugin_arguments(COMMANDS, command);
    }

    void invoke(PluginCall call) override {
        command::AnswerChannel& answer = *call.answer;
        GtkWindow* window = m_state->window;
        // Checked before the handler runs, since the handlers pass the pointer straight to GTK.
        // Both conditions count: a closed window is refused even if its pointer is still set.
        if (window == nullptr || m_state->closed)
            return answer.reject("window not found");
        answer.resolve(plugin_command(COMMANDS, call.command).handler(window));
    }

private:
    // Does what the command says to the window and gives its answer (null for an action).
    using Handler = command::OrderedJson (*)(GtkWindow* window);

    // A GTK call on the window, answered with null.
    template <void (*Act)(GtkWindow*)>
    static command::OrderedJson action(GtkWindow* window) {
        // The GTK function is a template argument, so each one yields a plain function of the
        // Handler type that can stand in the constant table.
        Act(window);
        return nullptr;
    }
    static command::OrderedJson toggle_maximize(GtkWindow* window) {
        // GTK hands maximizing to the window manager as a request, so this state changes only once
        // the manager has acted. The null answer means that the request was made, not that the
        // window has its new size.
        if (gtk_window_is_maximized(window))
            gtk_window_unmaximize(window);
        else
            gtk_window_maximize(window);
        return nullptr;
    }
    static command::OrderedJson start_dragging(GtkWindow* window) {
        // The page asks from its mouse-down handler; the pointer is still where the press was.
        GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window));
        // The position is read in root window coordinates, which is also what the move drag
        // expects, so x and y are passed on unconverted.
        GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(display));
        gint x = 0, y = 0;
        gdk_device_get_position(pointer, nullptr, &x, &y);
        gtk_window_begin_move_drag(window, GDK_BUTTON_PRIMARY, x, y, GDK_CURRENT_TIME);
        return nullptr;
    }
    // GTK's gboolean is an int. Without the cast the page would receive the number 1 or 0 in place
    // of true or false; the same goes for the queries below.
    static command::OrderedJson is_maximized(GtkWindow* window) { return static_cast<bool>(gtk_window_is_maximized(window)); }
    static command::OrderedJson is_decorated(GtkWindow* window) { return static_cast<bool>(gtk_window_get_decorated(window)); }
    static command::OrderedJson is_resizable(GtkWindow* window) { return static_cast<bool>(gtk_window_get_resizable(window)); }
    static command::OrderedJson is_visible(GtkWindow* window) {
        return static_cast<bool>(gtk_widget_get_visible(GTK_WIDGET(window)));
    }
    static command::OrderedJson is_focused(GtkWindow* window) { return static_cast<bool>(gtk_window_is_active(window)); }
    static command::OrderedJson title(GtkWindow* window) {
        // GTK returns null for a window without a title, and a std::string must not be built from
        // null, so the page gets an empty text.
        const char* title = gtk_window_get_title(window);
        return std::string(title ? title : "");
    }
    static command::OrderedJson scale_factor(GtkWindow* window) { return gtk_widget_get_scale_factor(GTK_WIDGET(window)); }
    // Inner and outer size alike: the window has no frame of its own.
    static command::OrderedJson size(GtkWindow* window) {
        // GTK gives the size in logical pixels, and the page is told device pixels: a window of
        // 800 by 600 at scale factor 2 is reported as 1600 by 1200.
        gint width = 0, height = 0;
        gtk_window_get_size(window, &width, &height);
        int scale = gtk_widget_get_scale_factor(GTK_WIDGET(window));
        return command::OrderedJson{{"width", width * scale}, {"height", height * scale}};
    }

    // Names that share a handler are aliases: both toggles do the same, and so do both sizes.
    static constexpr PluginCommand<Handler> COMMANDS[] = {
        {"minimize", NO_PLUGIN_ARGS, action<gtk_window_iconify>},
        {"maximize", NO_PLUGIN_ARGS, action<gtk_window_maximize>},
        {"toggle_maximize", NO_PLUGIN_ARGS, toggle_maximize},
        {"internal_toggle_maximize", NO_PLUGIN_ARGS, toggle_maximize},
        {"close", NO_PLUGIN_ARGS, action<gtk_window_close>},
        {"start_dragging", NO_PLUGIN_ARGS, start_dragging},
        {"is_maximized", NO_PLUGIN_ARGS, is_maximized},
        {"is_decorated", NO_PLUGIN_ARGS, is_decorated},
        {"is_resizable", NO_PLUGIN_ARGS, is_resizable},
        {"is_visible", NO_PLUGIN_ARGS, is_visible},
        {"is_focused", NO_PLUGIN_ARGS, is_focused},
        {"title", NO_PLUGIN_ARGS, title},
        {"scale_factor", NO_PLUGIN_ARGS, scale_factor},
        {"inner_size", NO_PLUGIN_ARGS, size},
        {"outer_size", NO_PLUGIN_ARGS, size},
    };
    static_assert(distinct_names(COMMANDS));
    std::shared_ptr<WindowState> m_state;
};

// Controls the web view itself. Handlers here receive the whole call, because they read arguments
// and may refuse a value, so each must settle the answer on every path.
class WebviewPlugin final : public Plugin {
public:
    explicit WebviewPlugin(std::shared_ptr<WindowState> state) : m_state(std::move(state)) {}
    std::string_view name() const override { return "webview"; }
    std::optional<std::span<const PluginArgSpec>> arguments(std::string_view command) const override {
        return plugin_arguments(COMMANDS, command);
    }

    void invoke(PluginCall call) override {
        if (m_state->view == nullptr || m_state->closed)
            return call.answer->reject("webview not found");
        plugin_command(COMMANDS, call.command).handler(m_state->view, call);
    }

private:
    using Handler = void (*)(WebKitWebView* view, PluginCall& call);

    static void set_zoom(WebKitWebView* view, PluginCall& call) {
        double level = call.args.f64("value");
        // The finite check is needed for NaN, which compares false with both limits and would
        // otherwise pass. The limits themselves, 0.1 and 10.0, are accepted.
        if (!std::isfinite(level) || level < 0.1 || level > 10.0)
            return call.answer->reject(invalid_plugin_arg(call.command, "value", "zoom factor out of range").error.message);
        webkit_web_view_set_zoom_level(view, level);
        call.answer->resolve(nullptr);
    }

    // The name here and the one read in set_zoom must stay the same, as must the Number kind and
    // the f64 read.
    static constexpr PluginArgSpec ZOOM_ARGS[] = {{"value", Number}};
    static constexpr PluginCommand<Handler> COMMANDS[] = {{"set_webview_zoom", ZOOM_ARGS, set_zoom}};
    std::shared_ptr<WindowState> m_state;
};

// Puts the page's own events on the application's event path. It holds no state, and listening is
// answered with null without recording anything.
class EventPlugin final : public Plugin {
public:
    std::string_view name() const override { return "event"; }
    std::optional<std::span<const PluginArgSpec>> arguments(std::string_view command) const override {
        return plugin_arguments(COMMANDS, command);
    }

    void invoke(PluginCall call) override { plugin_command(COMMANDS, call.command).handler(call); }

private:
    using Handler = void (*)(PluginCall&);

    static void emit(PluginCall& call) {
        // Through the same queue as the back end's events, so every listener hears it in
        // order, the sender included; resolved after it is queued.
        call.app.emit(call.args.text("event"), command::OrderedJson(call.args.json("payload")));
        call.answer->resolve(nullptr);
    }
    // listen and unlisten: the page's bridge keeps its listeners itself.
    static void nothing(PluginCall& call) { call.answer->resolve(nullptr); }

    static constexpr PluginArgSpec LISTEN_ARGS[] = {{"event", EventName}};
    static constexpr PluginArgSpec EMIT_ARGS[] = {{"event", EventName}, {"payload", OptionalJson}};
    // emit_to shares both handler and argument list with emit. The list has no target, so such an
    // event goes out exactly as an ordinary one does.
    static constexpr PluginCommand<Handler> COMMANDS[] = {
        {"listen", LISTEN_ARGS, nothing}, {"unlisten", LISTEN_ARGS, nothing}, {"emit", EMIT_ARGS, emit}, {"emit_to", EMIT_ARGS, emit}};
    static_assert(distinct_names(COMMANDS));
};

}  // namespace

// Both window-related plugins get the same WindowState, so a window marked closed there is refused
// by both. Each holds a shared pointer, which keeps the state alive as long as either plugin
// exists.
std::vector<std::unique_ptr<Plugin>> core_plugins(std::shared_ptr<WindowState> state) {
    std::vector<std::unique_ptr<Plugin>> plugins;
    plugins.push_back(std::make_unique<AppPlugin>());
    plugins.push_back(std::make_unique<WindowPlugin>(state));
    plugins.push_back(std::make_unique<WebviewPlugin>(state));
    plugins.push_back(std::make_unique<EventPlugin>());
    return plugins;
}

}  // namespace pelmor::shell
