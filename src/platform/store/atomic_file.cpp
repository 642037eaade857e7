/*
 * Writes the bytes to a freshly named sibling file and renames it over the target, reporting a
 * failure as the step, the path concerned and the errno of the call that failed. The descriptor
 * lives in an inner scope, so it is closed before the rename and, on an early return, before the
 * temporary's guard unlinks the name. The guard acts only between a successful open and a
 * successful rename.
 */
#include "platform/store/atomic_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <random>
#include <utility>

#include "platform/store/unique_fd.h"

namespace pelmor::store {
namespace fs = std::filesystem;
namespace {

// The temporary's name, removed when it goes out of scope unless it was renamed away.
class TemporaryName {
public:
    explicit TemporaryName(fs::path path) : m_path(std::move(path)) {}
    TemporaryName(const TemporaryName&) = delete;
    TemporaryName& operator=(const TemporaryName&) = delete;
    ~TemporaryName() {
        if (m_armed)
            ::unlink(m_path.c_str());
    }
    void arm() { m_armed = true; }
    void disarm() { m_armed = false; }
    [[nodiscard]] const fs::path& path() const { return m_path; }

private:
    fs::path m_path;
    bool m_armed = false;
};

// For `/data/store.json` this gives a name such as `/data/.store.json.tmp-123`; a bare
// `store.json` has an empty parent, so its temporary lands in the working directory.
fs::path temporary_beside(const fs::path& target) {
    std::random_device random;
    return target.parent_path() / ("." + target.filename().string() + ".tmp-" + std::to_string(random()));
}

Status<WriteFailure> write_all(int fd, std::string_view bytes, const fs::path& path) {
    while (!bytes.empty()) {
        // A write may take only a part: with room for 1000 of 5000 bytes, the first call returns
        // 1000 and the next one tries the other 4000 and gets the error.
        const ssize_t count = ::write(fd, bytes.data(), bytes.size());
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)  // a write of nothing would loop for ever: the device is full
            return fail(WriteFailure{WriteFailure::Step::Write, path, count == 0 ? ENOSPC : errno});
        bytes.remove_prefix(static_cast<size_t>(count));
    }
    return {};
}

}  // namespace

std::string WriteFailure::reason() const { return std::strerror(error_number); }

Status<WriteFailure> write_file_atomically(const fs::path& target, std::string_view bytes, mode_t mode) {
    using Step = WriteFailure::Step;
    TemporaryName temporary(temporary_beside(target));
    {
        UniqueFd out(::open(temporary.path().c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode));
        if (!out.valid())
            return fail(WriteFailure{Step::Create, temporary.path(), errno});
        // Armed only now: when O_EXCL refuses a name that exists, that file is another's and must
        // not be unlinked.
        temporary.arm();
        TRY(write_all(out.get(), bytes, temporary.path()));
        if (::fsync(out.get()) != 0 || !out.close())
            return fail(WriteFailure{Step::Sync, temporary.path(), errno});
    }
    if (::rename(temporary.path().c_str(), target.c_str()) != 0)
        return fail(WriteFailure{Step::Replace, target, errno});
    temporary.disarm();
    // The rename itself is durable only once the folder is synced; the file is in place either way.
    UniqueFd folder(::open(target.parent_path().empty() ? "." : target.parent_path().c_str(),
                           O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder.valid())
        (void)::fsync(folder.get());
    return {};
}

}  // namespace pelmor::store
