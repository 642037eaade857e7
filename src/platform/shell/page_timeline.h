#pragma once
// The page's side of the start-up measurement: when each step of loading the first screen
// happened (the document and its files fetched, the page's own script started, the first screen
// committed, drawn and painted), read inside the page and turned into milliseconds since the
// process started, so that they line up with the probe's figure and with the floor's.
//
// The page's clock counts from its own time origin in milliseconds since the epoch; the process's
// from the kernel's start. The report crosses between them once, on the main thread, when it
// arrives. Used by the application's probe and the floor program of the start-up bench.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace pelmor::shell {

// A JavaScript expression of a function taking an object of extra points ({name: performance.now()
// value}); it returns the report: "NAME EPOCH_MS" items joined by ";". It reads the navigation,
// the first fetched file of each kind (script, style, font, locale), the first contentful paint and
// the page's own marks named "pelmor:NAME".
[[nodiscard]] std::string_view page_timeline_function();

// The report's points as (name, ms since the process started), in the report's order, given when
// the process started on the epoch's clock. At most 64 points of names up to 40 characters from
// [a-z0-9-]; anything else in the report is skipped.
[[nodiscard]] std::vector<std::pair<std::string, double>> page_timeline_points(std::string_view report,
                                                                               double process_start_epoch_ms);

// The window's side: "load-started", "load-committed" and "load-finished" for the view's load
// events, a WebKitLoadEvent (nothing for a redirect). An int, so that this header needs no WebKit.
[[nodiscard]] std::string_view load_step_name(int load_event);

// When this process started, in milliseconds since the epoch.
[[nodiscard]] double process_start_epoch_ms();

}  // namespace pelmor::shell
