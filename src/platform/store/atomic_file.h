#pragma once
// Replacing a file whole: the bytes go to a temporary file beside the target (same folder, so the
// same file system), are synced, and the temporary is renamed over the target, then the folder is
// synced so the rename itself survives a crash. A reader sees the old file or the new one, never
// a torn one, and a failure at any step leaves the target as it was and no temporary behind.
// The owner of every whole-file write of the program (store files, the updater's executable).
// Safe from any thread; two writers of one target race, and the last rename wins.

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <string_view>

#include "core/result.h"

namespace pelmor::store {

struct WriteFailure {
    enum class Step {
        Create,   // the temporary could not be created (`path` is the temporary)
        Write,    // writing the bytes failed (`path` is the temporary)
        Sync,     // syncing them failed (`path` is the temporary)
        Replace,  // the rename over the target failed (`path` is the target)
    };
    Step step = Step::Create;
    std::filesystem::path path;
    int error_number = 0;

    // The system's text for `error_number` ("Permission denied").
    [[nodiscard]] std::string reason() const;
};

// Writes `bytes` to `target` as described above; a new file gets `mode` (less the umask). The
// target's folder must exist.
[[nodiscard]] Status<WriteFailure> write_file_atomically(const std::filesystem::path& target, std::string_view bytes,
                                                         mode_t mode);

}  // namespace pelmor::store
