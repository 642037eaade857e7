#pragma once
// The main-thread state of the one window, shared by the shell's callbacks, its core plugins and
// the closures queued for the main thread. Closures hold it by shared_ptr; `closed` turns them
// into no-ops once the window is gone.
//
// Main thread only.

#include <cstdint>
#include <memory>
#include <string>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "platform/shell/bridge.h"

namespace pelmor::shell {

struct WindowState {
    GtkWindow* window = nullptr;
    WebKitWebView* view = nullptr;
    std::string label;
    uint64_t generation = 0;  // bumped on every page load: answers to an old page are dropped
    bool closed = false;

    // Hands one envelope, made the delivery function's arguments (bridge.h), to the page: its
    // pieces one after another; nothing once closed.
    void deliver(const Delivery& pieces) const;
};

}  // namespace pelmor::shell
