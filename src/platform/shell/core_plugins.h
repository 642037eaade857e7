#pragma once
// The shell's own modules, served like every other plugin: "app" (the application's identity),
// "window" (the main window), "webview" (the view's zoom) and "event" (listen and emit from the
// page). The shell registers them ahead of the application's plugins.
//
// Main thread only, like the window they act on.

#include <memory>
#include <vector>

#include "platform/shell/shell.h"
#include "platform/shell/window_state.h"

namespace pelmor::shell {

[[nodiscard]] std::vector<std::unique_ptr<Plugin>> core_plugins(std::shared_ptr<WindowState> state);

}  // namespace pelmor::shell
