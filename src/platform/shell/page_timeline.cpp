/*
 * Supplies the script that makes the page report its load times, and parses that report into
 * points relative to the process start. The script adds the page's time origin to its values, so
 * the text carries epoch milliseconds and the parser only has to subtract the start on the same
 * scale. An item that does not fit is dropped without spoiling the rest.
 */
#include "platform/shell/page_timeline.h"

#include <webkit2/webkit2.h>

#include <cmath>
#include <cstdlib>
#include <ctime>

#include "platform/shell/process_clock.h"

namespace pelmor::shell {
namespace {

constexpr size_t MAX_POINTS = 64;
constexpr size_t MAX_NAME = 40;

// Compares plain character ranges, so the locale has no say. A mark "pelmor:Ready" arrives as
// "Ready" and is refused for its capital.
bool is_point_name(std::string_view name) {
    if (name.empty() || name.size() > MAX_NAME)
        return false;
    for (char c : name)
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-'))
            return false;
    return true;
}

}  // namespace

std::string_view page_timeline_function() {
    // Resource entries come in the order the files were asked for: the first of a kind is the one
    // the first screen waits for (later ones are chunks loaded after it).
    return R"JS((points) => {
  const origin = performance.timeOrigin;
  const items = [];
  const add = (name, at) => { if (typeof at === 'number' && at >= 0) items.push(name + ' ' + (origin + at).toFixed(2)); };
  add('navigation', 0);
  const navigation = performance.getEntriesByType('navigation')[0];
  if (navigation) {
    add('document', navigation.responseEnd);
    add('parsed', navigation.domInteractive);
  }
  const seen = new Set();
  for (const file of performance.getEntriesByType('resource')) {
    const match = /\.(js|css|woff2?|json)(\?|$)/.exec(file.name);
    const kind = match && { js: 'script', css: 'style', woff: 'font', woff2: 'font', json: 'locale' }[match[1]];
    if (!kind || seen.has(kind)) continue;
    seen.add(kind);
    add(kind + '-asked', file.startTime);
    add(kind + '-fetched', file.responseEnd);
  }
  for (const paint of performance.getEntriesByType('paint'))
    if (paint.name === 'first-contentful-paint') add('first-contentful-paint', paint.startTime);
  for (const mark of performance.getEntriesByType('mark'))
    if (mark.name.startsWith('pelmor:')) add(mark.name.slice(7), mark.startTime);
  for (const [name, at] of Object.entries(points)) add(name, at);
  return items.join(';');
})JS";
}

std::vector<std::pair<std::string, double>> page_timeline_points(std::string_view report,
                                                                 double process_start_epoch_ms) {
    std::vector<std::pair<std::string, double>> points;
    // The limit counts accepted points, so skipped items do not use it up.
    while (!report.empty() && points.size() < MAX_POINTS) {
        const size_t end = report.find(';');
        std::string_view item = report.substr(0, end);
        // The item is cut off before it is checked, so that each `continue` below moves on. The
        // last item has no ";" and leaves the report empty, which ends the loop.
        report = end == std::string_view::npos ? std::string_view() : report.substr(end + 1);
        const size_t space = item.find(' ');
        if (space == std::string_view::npos || !is_point_name(item.substr(0, space)))
            continue;
        // strtod needs a terminated string, which a view into the report is not.
        const std::string number(item.substr(space + 1));
        char* rest = nullptr;
        const double epoch_ms = std::strtod(number.c_str(), &rest);
        // The end pointer rejects trailing text such as "12x"; isfinite is needed because strtod
        // also reads "inf" and "nan".
        if (number.empty() || rest != number.c_str() + number.size() || !std::isfinite(epoch_ms) || epoch_ms <= 0)
            continue;
        // With a start of 1000, "parsed 1250.00" becomes 250; a step before the start stays, as a
        // negative number.
        points.emplace_back(std::string(item.substr(0, space)), epoch_ms - process_start_epoch_ms);
    }
    return points;
}

std::string_view load_step_name(int load_event) {
    switch (static_cast<WebKitLoadEvent>(load_event)) {
    case WEBKIT_LOAD_STARTED:
        return "load-started";
    case WEBKIT_LOAD_COMMITTED:
        return "load-committed";
    case WEBKIT_LOAD_FINISHED:
        return "load-finished";
    case WEBKIT_LOAD_REDIRECTED:
        break;
    }
    // Redirects and values outside the enum end here with an empty name.
    return {};
}

double process_start_epoch_ms() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    // Seconds and nanoseconds both become milliseconds: 5 s and 250000000 ns give 5250.
    const double now_ms = static_cast<double>(now.tv_sec) * 1000.0 + static_cast<double>(now.tv_nsec) / 1e6;
    return now_ms - ms_since_process_start();
}

}  // namespace pelmor::shell
