#include "platform/shell/core_plugins.h"

#include <cmath>
#include <cstdio>

namespace pelmor::shell {
namespace {

using enum PluginArg;

class AppPlugin final : public Plugin {
public:
    std::string_view name() const override { return "app"; }
    std::span<const PluginCommandSpec> commands() const override { return COMMANDS; }

    void setup(const ApplicationContext& context) override {
        m_product_name = context.config.product_name;
        m_version = context.config.version;
        m_identifier = context.config.identifier;
    }

    void invoke(PluginCall call) override {
        command::AnswerChannel& answer = *call.answer;
        if (call.command == "name")
            return answer.resolve(m_product_name);
        if (call.command == "version")
            return answer.resolve(m_version);
        if (call.command == "identifier")
            return answer.resolve(m_identifier);
        if (call.command == "shell_version") {
            char version[64];
            std::snprintf(version, sizeof version, "webkitgtk %u.%u.%u", webkit_get_major_version(),
                          webkit_get_minor_version(), webkit_get_micro_version());
            return answer.resolve(std::string(version));
        }
        // bundle_type, register_listener, remove_listener
        answer.resolve(nullptr);
    }

private:
    static constexpr PluginCommandSpec COMMANDS[] = {
        {"name", NO_PLUGIN_ARGS},          {"version", NO_PLUGIN_ARGS},           {"identifier", NO_PLUGIN_ARGS},
        {"shell_version", NO_PLUGIN_ARGS}, {"bundle_type", NO_PLUGIN_ARGS},       {"register_listener", NO_PLUGIN_ARGS},
        {"remove_listener", NO_PLUGIN_ARGS},
    };
    std::string m_product_name;
    std::string m_version;
    std::string m_identifier;
};

class WindowPlugin final : public Plugin {
public:
    explicit WindowPlugin(std::shared_ptr<WindowState> state) : m_state(std::move(state)) {}
    std::string_view name() const override { return "window"; }
    std::span<const PluginCommandSpec> commands() const override { return COMMANDS; }

    void invoke(PluginCall call) override {
        command::AnswerChannel& answer = *call.answer;
        GtkWindow* window = m_state->window;
        if (window == nullptr || m_state->closed)
            return answer.reject("window not found");
        const std::string& command = call.command;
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
        } else {  // inner_size, outer_size
            gint width = 0, height = 0;
            gtk_window_get_size(window, &width, &height);
            int scale = gtk_widget_get_scale_factor(GTK_WIDGET(window));
            return answer.resolve(command::OrderedJson{{"width", width * scale}, {"height", height * scale}});
        }
        answer.resolve(nullptr);
    }

private:
    static constexpr PluginCommandSpec COMMANDS[] = {
        {"minimize", NO_PLUGIN_ARGS},     {"maximize", NO_PLUGIN_ARGS},       {"toggle_maximize", NO_PLUGIN_ARGS},
        {"internal_toggle_maximize", NO_PLUGIN_ARGS},                         {"close", NO_PLUGIN_ARGS},
        {"start_dragging", NO_PLUGIN_ARGS}, {"is_maximized", NO_PLUGIN_ARGS}, {"is_decorated", NO_PLUGIN_ARGS},
        {"is_resizable", NO_PLUGIN_ARGS}, {"is_visible", NO_PLUGIN_ARGS},     {"is_focused", NO_PLUGIN_ARGS},
        {"title", NO_PLUGIN_ARGS},        {"scale_factor", NO_PLUGIN_ARGS},   {"inner_size", NO_PLUGIN_ARGS},
        {"outer_size", NO_PLUGIN_ARGS},
    };
    std::shared_ptr<WindowState> m_state;
};

class WebviewPlugin final : public Plugin {
public:
    explicit WebviewPlugin(std::shared_ptr<WindowState> state) : m_state(std::move(state)) {}
    std::string_view name() const override { return "webview"; }
    std::span<const PluginCommandSpec> commands() const override { return COMMANDS; }

    void invoke(PluginCall call) override {
        if (m_state->view == nullptr || m_state->closed)
            return call.answer->reject("webview not found");
        // set_webview_zoom
        double level = call.args.number("value");
        if (!std::isfinite(level) || level < 0.1 || level > 10.0)
            return call.answer->reject(invalid_plugin_arg(call.command, "value", "zoom factor out of range").error.message);
        webkit_web_view_set_zoom_level(m_state->view, level);
        call.answer->resolve(nullptr);
    }

private:
    static constexpr PluginArgSpec ZOOM_ARGS[] = {{"value", Number}};
    static constexpr PluginCommandSpec COMMANDS[] = {{"set_webview_zoom", ZOOM_ARGS}};
    std::shared_ptr<WindowState> m_state;
};

class EventPlugin final : public Plugin {
public:
    std::string_view name() const override { return "event"; }
    std::span<const PluginCommandSpec> commands() const override { return COMMANDS; }

    void invoke(PluginCall call) override {
        if (call.command == "emit" || call.command == "emit_to") {
            // Through the same queue as the back end's events, so every listener hears it in
            // order, the sender included; resolved after it is queued.
            call.app.emit(call.args.text("event"), command::OrderedJson(call.args.json("payload")));
        }
        // listen and unlisten: the page's bridge keeps its listeners itself.
        call.answer->resolve(nullptr);
    }

private:
    static constexpr PluginArgSpec LISTEN_ARGS[] = {{"event", EventName}};
    static constexpr PluginArgSpec EMIT_ARGS[] = {{"event", EventName}, {"payload", OptionalJson}};
    static constexpr PluginCommandSpec COMMANDS[] = {
        {"listen", LISTEN_ARGS}, {"unlisten", LISTEN_ARGS}, {"emit", EMIT_ARGS}, {"emit_to", EMIT_ARGS}};
};

}  // namespace

std::vector<std::unique_ptr<Plugin>> core_plugins(std::shared_ptr<WindowState> state) {
    std::vector<std::unique_ptr<Plugin>> plugins;
    plugins.push_back(std::make_unique<AppPlugin>());
    plugins.push_back(std::make_unique<WindowPlugin>(state));
    plugins.push_back(std::make_unique<WebviewPlugin>(state));
    plugins.push_back(std::make_unique<EventPlugin>());
    return plugins;
}

}  // namespace pelmor::shell
