#include "platform/shell/shell_probe.h"

#include <dirent.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

namespace pelmor::shell::probe {

#ifdef PELMOR_TEST_HOOKS
namespace {

bool s_armed = false;
bool s_measured = false;
unsigned s_served = 0;

bool enabled() {
    static const bool s_enabled = std::getenv("PELMOR_BENCH_PROBE") != nullptr;
    return s_enabled;
}

// Milliseconds since this process was started by the kernel.
double ms_since_process_start() {
    std::ifstream stat("/proc/self/stat");
    std::string line;
    std::getline(stat, line);
    // Field 22 (starttime) counted after the command name, which may contain blanks.
    std::istringstream fields(line.substr(line.rfind(')') + 2));
    std::string field;
    unsigned long long start_ticks = 0;
    for (int index = 3; fields >> field; ++index)
        if (index == 22) {
            start_ticks = std::stoull(field);
            break;
        }
    timespec now{};
    clock_gettime(CLOCK_BOOTTIME, &now);
    double now_ms = static_cast<double>(now.tv_sec) * 1000.0 + static_cast<double>(now.tv_nsec) / 1e6;
    return now_ms - static_cast<double>(start_ticks) * 1000.0 / static_cast<double>(sysconf(_SC_CLK_TCK));
}

long rss_kib(int pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return std::strtol(line.c_str() + 6, nullptr, 10);
    return 0;
}

int parent_of(int pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(stat, line);
    size_t close = line.rfind(')');
    if (close == std::string::npos)
        return -1;
    std::istringstream fields(line.substr(close + 2));
    std::string state;
    int parent = -1;
    fields >> state >> parent;
    return parent;
}

// Resident memory of this process and of its descendants (the web and network processes).
long tree_rss_kib() {
    std::set<int> tree{getpid()};
    bool grew = true;
    while (grew) {
        grew = false;
        DIR* proc = opendir("/proc");
        if (proc == nullptr)
            break;
        while (dirent* entry = readdir(proc)) {
            int pid = std::atoi(entry->d_name);
            if (pid > 0 && !tree.contains(pid) && tree.contains(parent_of(pid))) {
                tree.insert(pid);
                grew = true;
            }
        }
        closedir(proc);
    }
    long total = 0;
    for (int pid : tree)
        total += rss_kib(pid);
    return total;
}

void on_after_paint(GdkFrameClock* clock, gpointer) {
    if (!s_armed || s_measured)
        return;
    s_measured = true;
    g_signal_handlers_disconnect_by_func(clock, reinterpret_cast<gpointer>(on_after_paint), nullptr);
    std::fprintf(stderr, "BENCH shell_start_to_first_paint %.1f ms\n", ms_since_process_start());
    // Resident memory once the page has settled.
    g_timeout_add(1500, [](gpointer) -> gboolean {
        std::fprintf(stderr, "BENCH shell_resident_memory_after_load %.1f MiB\n",
                     static_cast<double>(tree_rss_kib()) / 1024.0);
        std::fprintf(stderr, "BENCH shell_files_served %u files\n", s_served);
        std::fflush(stderr);
        _exit(0);
    }, nullptr);
}

}  // namespace

void watch_first_paint(GtkWidget*) {}

void note_load_finished(GtkWidget* window) {
    if (!enabled() || s_armed)
        return;
    s_armed = true;
    GdkFrameClock* clock = gtk_widget_get_frame_clock(window);
    if (clock == nullptr)
        return;
    g_signal_connect(clock, "after-paint", G_CALLBACK(on_after_paint), nullptr);
    gtk_widget_queue_draw(window);
}

void note_served() { ++s_served; }

#else
void watch_first_paint(GtkWidget*) {}
void note_load_finished(GtkWidget*) {}
void note_served() {}
#endif

}  // namespace pelmor::shell::probe
