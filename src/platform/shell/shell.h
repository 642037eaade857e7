#pragma once
// Our window shell over GTK 3 and WebKitGTK: one undecorated main window whose web view shows the
// embedded front end from the app's own origin, carries the page's invokes to the application's
// command handler (on the dispatcher thread) or to a plugin (after the permission check), and
// carries named events back. The shell's own modules (app, window, webview, event) are plugins
// like the application's.
//
// Only the GTK main thread touches GTK and WebKit. Answers and events from other threads reach it
// through one FIFO queue (MainQueue). No exception crosses a GTK or WebKit callback: a plugin
// call that throws is rejected. Arguments and answers are never logged.

#include <exception>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "command/invoke.h"
#include "core/errors.h"
#include "core/result.h"
#include "platform/shell/context.h"
#include "platform/shell/dispatcher.h"
#include "platform/shell/permissions.h"
#include "platform/shell/plugins/plugin_args.h"

namespace pelmor::shell {

// One call of a plugin command that passed the permission check and its command's argument table.
struct PluginCall {
    std::string command;
    PluginArgs args;          // decoded by the plugin's table
    command::Json raw_args;   // as the page sent them (test hooks record them)
    Scope scope;              // the command scopes of its grants plus the plugin's global scope
    std::shared_ptr<command::AnswerChannel> answer;
    command::AppHandle app;
};

// The commands under "plugin:NAME|…". Each plugin keeps one table of its commands
// (plugin_args.h): `arguments` and `invoke` both read it.
class Plugin {
public:
    virtual ~Plugin() = default;
    [[nodiscard]] virtual std::string_view name() const = 0;
    // The arguments of the plugin's command of that name, or none when its table has no such
    // command. The shell answers a name without an entry with "command plugin:NAME|COMMAND not
    // found" and arguments that do not decode with the argument text, so `invoke` sees only
    // calls its table declares.
    [[nodiscard]] virtual std::optional<std::span<const PluginArgSpec>> arguments(std::string_view command) const = 0;
    // Called once on the main thread before the window opens, with the finished context.
    virtual void setup(const ApplicationContext& context) { (void)context; }
    // Runs the handler of the call's entry. Called on the GTK main thread inside the shell's
    // fence: an exception rejects the call. The answer may come later from any thread; work
    // moved to another thread fences itself with run_fenced.
    virtual void invoke(PluginCall call) = 0;
};

// Runs one plugin call's work so that nothing escapes it: an exception (a library's, or a check a
// table missed) rejects the call with "Internal error: " and its text, as the command dispatch
// does, instead of crossing the C callback or ending the thread that ran it.
template <typename Work>
void run_fenced(command::AnswerChannel& answer, Work&& work) noexcept {
    try {
        work();
    } catch (const std::exception& e) {
        answer.reject(std::string(INTERNAL_ERROR_PREFIX) + e.what());
    } catch (...) {
        answer.reject(std::string(INTERNAL_ERROR_PREFIX) + "unknown exception");
    }
}

class Builder {
public:
    Builder() = default;  // the shell's default settings

    Builder& plugin(std::unique_ptr<Plugin> plugin);
    // The one handler of the application's own commands; false means "not mine".
    Builder& invoke_handler(InvokeHandler handler);

    [[nodiscard]] const std::vector<std::unique_ptr<Plugin>>& plugins() const { return m_plugins; }

    // Opens the main window and runs the event loop until it is closed.
    [[nodiscard]] Result<Unit> run(ApplicationContext context);

private:
    std::vector<std::unique_ptr<Plugin>> m_plugins;
    InvokeHandler m_handler;
};

// Recorded by the entry before anything else: the arguments, and the executable's path (after an
// update replaces the file, /proc/self/exe names a deleted one).
void remember_command_line(int argc, char** argv);
[[nodiscard]] const std::vector<std::string>& command_line();
[[nodiscard]] const std::filesystem::path& executable_path();

// True when this build accepts WebDriver automation and was started with --automation.
[[nodiscard]] bool automation_requested();

}  // namespace pelmor::shell
