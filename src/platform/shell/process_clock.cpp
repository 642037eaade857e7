/*
 * Finds this process's age by subtracting its start time, which the kernel keeps in clock ticks
 * since boot, from the time since boot.
 */
#include "platform/shell/process_clock.h"

#include <unistd.h>

#include <ctime>
#include <fstream>
#include <sstream>
#include <string>

namespace pelmor::shell {

double ms_since_process_start() {
    std::ifstream stat("/proc/self/stat");
    std::string line;
    std::getline(stat, line);
    // Field 22 (starttime) counted after the command name, which may contain blanks.
    std::istringstream fields(line.substr(line.rfind(')') + 2));
    std::string field;
    unsigned long long start_ticks = 0;
    // The first field after the name is number 3, hence the start value.
    for (int index = 3; fields >> field; ++index)
        if (index == 22) {
            start_ticks = std::stoull(field);
            break;
        }
    timespec now{};
    // CLOCK_BOOTTIME includes time spent suspended, as starttime does; CLOCK_MONOTONIC would not.
    clock_gettime(CLOCK_BOOTTIME, &now);
    double now_ms = static_cast<double>(now.tv_sec) * 1000.0 + static_cast<double>(now.tv_nsec) / 1e6;
    return now_ms - static_cast<double>(start_ticks) * 1000.0 / static_cast<double>(sysconf(_SC_CLK_TCK));
}

}  // namespace pelmor::shell
