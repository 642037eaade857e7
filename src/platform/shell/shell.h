#pragma once
// Our window shell over GTK 3 and WebKitGTK: one undecorated main window whose web view shows the
// embedded front end from the app's own origin, carries the page's invokes to the application's
// command handler (on the dispatcher thread) or to the shell's core modules and plugins (after the
// permission check), and carries named events back.
//
// Only the GTK main thread touches GTK and WebKit. Answers and events from other threads reach it
// through one FIFO queue (MainQueue). Arguments and answers are never logged.

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "command/invoke.h"
#include "core/result.h"
#include "platform/shell/context.h"
#include "platform/shell/dispatcher.h"
#include "platform/shell/permissions.h"

namespace pelmor::shell {

// One call of a plugin command that passed the permission check.
struct PluginCall {
    std::string command;
    command::Json args;
    Scope scope;  // the command scopes of its grants plus the plugin's global scope
    std::shared_ptr<command::AnswerChannel> answer;
    command::AppHandle app;
};

// The commands under "plugin:NAME|…". `invoke` is called on the GTK main thread; the answer may
// come later from any thread.
class Plugin {
public:
    virtual ~Plugin() = default;
    [[nodiscard]] virtual std::string_view name() const = 0;
    // Called once on the main thread before the window opens, with the finished context.
    virtual void setup(const ApplicationContext& context) { (void)context; }
    virtual void invoke(PluginCall call) = 0;
};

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
