// Typing on the login page: 40 characters typed into the key field through WebDriver, one key
// event each, ten a second, as a fast typist types. For every character the page measures the
// time from its key event (the event's own time stamp, taken when the window received the key) to
// the end of the first frame drawn after the character entered the field. Three rounds, the field
// emptied between them; the figures are those of the round with the least median (the round the
// machine's other load disturbed least).
//
//   pelmor_typing_bench APP [LABEL]     the application (a build with WebDriver automation)
//   pelmor_typing_bench --floor BROWSER  the platform's floor: WebKitGTK's MiniBrowser showing a
//                                        page with nothing but a password field, measured alike
//
// Prints "BENCH typing_latency[_LABEL]_median", "..._max" and "..._characters" lines. Then, on the
// same window, what a frame costs the page's thread: the time between animation frames while
// each frame changes one small square, and while each changes the colour of a plain layer
// covering the whole window (a repaint of everything, as a page change makes), as
// "BENCH frame_small_change[_LABEL]_median" and "BENCH frame_window_repaint[_LABEL]_median" (and
// "_max"), the better of two rounds of 38 frames each. Runs on the virtual X server it is started
// under; every endpoint of the application points at a closed loopback port.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "webdriver.h"

namespace {

using namespace pelmor::testing;
using namespace std::chrono_literals;

constexpr const char* KEY_FIELD = "form input[type=password]";
constexpr size_t CHARACTERS = 40;
// A fast typist's pace: ten characters a second.
constexpr auto KEY_INTERVAL = std::chrono::milliseconds(100);
// The application's window size, for the floor's window.
constexpr int WINDOW_WIDTH = 2048;
constexpr int WINDOW_HEIGHT = 1080;
constexpr const char* FLOOR_PAGE = "data:text/html,<!doctype html><form><input type=password></form>";

constexpr int ROUNDS = 3;

constexpr const char* MEASURE = R"JS(
const input = document.querySelector(arguments[0]);
window.__typingLatencies = [];
const pending = [];
input.addEventListener('keydown', (event) => pending.push(event.timeStamp), true);
input.addEventListener('input', () => {
  const pressed = pending.shift();
  if (pressed === undefined) return;
  // The frame that shows the character is drawn after this animation frame's callbacks.
  requestAnimationFrame(() => setTimeout(() => window.__typingLatencies.push(performance.now() - pressed), 0));
});
input.focus();
return null;
)JS";

// Covers the page with a plain layer and a small square, and answers the sorted gaps between
// animation frames (the first two left out) while each frame changes what `arguments[0]` names.
constexpr const char* FRAME_GAPS = R"JS(
const [mode, frames, done] = arguments;
let cover = document.getElementById('frame-bench-cover');
if (!cover) {
  cover = document.createElement('div');
  cover.id = 'frame-bench-cover';
  cover.style.cssText = 'position:fixed;inset:0;z-index:2147483646;background:#fff';
  const square = document.createElement('div');
  square.id = 'frame-bench-square';
  square.style.cssText = 'position:fixed;left:10px;top:10px;width:10px;height:10px;z-index:2147483647;background:#000';
  document.body.append(cover, square);
}
const square = document.getElementById('frame-bench-square');
const gaps = [];
let last = performance.now();
let n = 0;
const frame = () => {
  const now = performance.now();
  gaps.push(now - last);
  last = now;
  if (mode === 'small') square.style.background = n % 2 ? '#000' : '#f00';
  else cover.style.background = n % 2 ? '#fff' : '#eee';
  n += 1;
  if (gaps.length < frames) requestAnimationFrame(frame);
  else done(gaps.slice(2).sort((a, b) => a - b));
};
requestAnimationFrame(frame);
)JS";

constexpr int FRAMES = 40;

void measure_frames(WebDriver& driver, const std::string& label) {
    const std::pair<const char*, const char*> kinds[] = {{"small", "frame_small_change"},
                                                         {"window", "frame_window_repaint"}};
    for (const auto& [mode, name] : kinds) {
        std::vector<double> best;
        for (int round = 0; round < 2; ++round) {
            auto gaps = driver.execute_async(FRAME_GAPS, Json::array({mode, FRAMES})).get<std::vector<double>>();
            if (gaps.empty())
                throw std::runtime_error("no frames were drawn");
            if (best.empty() || gaps[gaps.size() / 2] < best[best.size() / 2])
                best = std::move(gaps);
        }
        std::printf("BENCH %s%s_median %.1f ms\n", name, label.c_str(), best[best.size() / 2]);
        std::printf("BENCH %s%s_max %.1f ms\n", name, label.c_str(), best.back());
    }
}

void point_endpoints_at_loopback(const std::filesystem::path& data) {
    ::setenv("PELMOR_DATA_DIR", data.c_str(), 1);
    for (const char* cluster : {"DEVNET", "TESTNET", "MAINNET"})
        ::setenv((std::string("PELMOR_RPC_") + cluster).c_str(), "http://127.0.0.1:9/devnet", 1);
    ::setenv("PELMOR_AGGREGATOR_ORIGIN", "http://127.0.0.1:9", 1);
    ::setenv("PELMOR_UPDATE_ENDPOINT", "http://127.0.0.1:9/downloads/{{target}}/{{arch}}/latest.json", 1);
}

struct Round {
    std::vector<double> latencies;  // sorted
    size_t arrived = 0;
    [[nodiscard]] double median() const { return latencies[latencies.size() / 2]; }
};

Round type_one_round(WebDriver& driver) {
    // Emptying the field between rounds takes the focus away from it.
    driver.execute("window.__typingLatencies = []; document.querySelector(arguments[0]).focus(); return null;",
                   Json::array({KEY_FIELD}));
    driver.type_at_pace(std::string(CHARACTERS, 'k'), KEY_INTERVAL);
    const Json latencies = driver.wait_until(
        "const l = window.__typingLatencies; return l && l.length >= arguments[0] ? l : null;", 120s,
        Json::array({CHARACTERS}));
    Round round;
    round.arrived = driver.execute("return document.querySelector(arguments[0]).value.length;",
                                   Json::array({KEY_FIELD})).get<size_t>();
    round.latencies = latencies.get<std::vector<double>>();
    std::sort(round.latencies.begin(), round.latencies.end());
    driver.clear(KEY_FIELD);
    return round;
}

void measure(WebDriver& driver, const std::string& label) {
    driver.execute(MEASURE, Json::array({KEY_FIELD}));
    std::optional<Round> best;
    for (int i = 0; i < ROUNDS; ++i) {
        Round round = type_one_round(driver);
        if (!best || round.median() < best->median())
            best = std::move(round);
    }
    std::printf("BENCH typing_latency%s_median %.1f ms\n", label.c_str(), best->median());
    std::printf("BENCH typing_latency%s_max %.1f ms\n", label.c_str(), best->latencies.back());
    std::printf("BENCH typing_latency%s_characters %zu of %zu characters\n", label.c_str(), best->arrived, CHARACTERS);
}

}  // namespace

int main(int argc, char** argv) {
    const bool floor = argc > 1 && std::strcmp(argv[1], "--floor") == 0;
    if (argc < 2 || (floor && argc < 3)) {
        std::fprintf(stderr, "usage: pelmor_typing_bench APP [LABEL] | --floor BROWSER\n");
        return 2;
    }
    const std::string binary = floor ? argv[2] : argv[1];
    const std::string label = floor ? "_floor" : argc > 2 ? std::string("_") + argv[2] : "";
    const auto data = std::filesystem::temp_directory_path() / ("pelmor-typing-" + std::to_string(::getpid()));
    std::filesystem::create_directories(data);
    point_endpoints_at_loopback(data);

    int status = 0;
    try {
        WebDriver driver;
        driver.start(binary);
        if (floor) {
            driver.set_window_size(WINDOW_WIDTH, WINDOW_HEIGHT);
            driver.navigate(FLOOR_PAGE);
            driver.find(KEY_FIELD, 60s);
        } else {
            driver.find(KEY_FIELD, 60s);
            // Typing starts once the login background has decided whether to run (at the first
            // pause after the page shows), so the figure covers the page as it then stays.
            const Json background = driver.wait_until(
                "const host = document.querySelector('[data-background]'); return host && host.dataset.background;", 60s);
            std::fprintf(stderr, "login background: %s\n", background.get<std::string>().c_str());
        }
        measure(driver, label);
        measure_frames(driver, label);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "typing bench failed: %s\n", e.what());
        status = 1;
    }
    std::error_code ignored;
    std::filesystem::remove_all(data, ignored);
    return status;
}
