#pragma once
// Measurement hooks for the start-up benchmark (bench/). Compiled to nothing unless the build
// has test hooks; even then they act only when PELMOR_BENCH_PROBE is set in the environment, to
// the CSS selector of the element that makes the page's first screen (the login form's key
// field, say).
//
// The probe watches the page for that element; two animation frames after it appears (the frame
// that holds it has been drawn) the page tells the shell, and the window's next painted frame
// is the one the user sees it in. That frame's time since the process started goes to standard
// error as "probe: first screen painted MS ms, pid PID, N files served", after one line
// "probe: page NAME MS ms" for each step of the page's timeline (page_timeline.h: the files
// fetched, the page's marks, "commit" when the element appeared, "frame" at the next animation
// frame, "shown" at the one after; "view" when the view is made, before its page is asked for;
// "load-started", "load-committed", "load-finished" for the view's load events; "KIND-asked" and "KIND-served" when the shell was asked for the
// first document, script, style, font or locale file and answered it), on the same clock; the
// program then stays
// PELMOR_BENCH_HOLD_MS (default 4000) for the bench to read its memory, and ends.
//
// Main thread only.

#include <string_view>

// Declared here so that the program's entry can mark its start without WebKit's headers.
typedef struct _WebKitWebView WebKitWebView;

namespace pelmor::shell::probe {

// Adds the watcher to a view that is not loaded yet.
void watch_first_screen(WebKitWebView* view);
// A step of the program's own start ("main"), on the timeline as it is.
void note_step(std::string_view name);
// A file of the front end asked for by its path, and served.
void note_asked(std::string_view path);
void note_served(std::string_view path);

}  // namespace pelmor::shell::probe
