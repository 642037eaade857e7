#pragma once
// Measurement hooks for the start-up benchmark (bench/). Compiled to nothing unless the build
// has test hooks; even then they act only when PELMOR_BENCH_PROBE is set in the environment, to
// the CSS selector of the element that makes the page's first screen (the login form's key
// field, say).
//
// The probe watches the page for that element; two animation frames after it appears (the frame
// that holds it has been drawn) the page tells the shell, and the window's next painted frame
// is the one the user sees it in. That frame's time since the process started goes to standard
// error as "probe: first screen painted MS ms, pid PID, N files served"; the program then stays
// PELMOR_BENCH_HOLD_MS (default 4000) for the bench to read its memory, and ends.
//
// Main thread only.

#include <webkit2/webkit2.h>

namespace pelmor::shell::probe {

// Adds the watcher to a view that is not loaded yet.
void watch_first_screen(WebKitWebView* view);
void note_served();

}  // namespace pelmor::shell::probe
