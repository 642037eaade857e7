// The updater's manifest as the update check reads it.

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/shell/plugins/updater.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    (void)pelmor::shell::updater::read_manifest(std::string(reinterpret_cast<const char*>(data), size), "2026.1.13");
    return 0;
}
