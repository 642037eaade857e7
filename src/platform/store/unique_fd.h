#pragma once
// A file descriptor owned by one object: closed when it goes out of scope, so no error path of a
// file's reader or writer repeats the cleanup. Not copyable; use from one thread at a time.

#include <unistd.h>

#include <utility>

namespace pelmor::store {

class UniqueFd {
public:
    explicit UniqueFd(int fd) : m_fd(fd) {}
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;
    ~UniqueFd() {
        if (m_fd >= 0)
            ::close(m_fd);
    }

    [[nodiscard]] int get() const { return m_fd; }
    [[nodiscard]] bool valid() const { return m_fd >= 0; }
    // Closes now, for a writer that must know whether the close succeeded: some file systems
    // (NFS) write the data back only then.
    [[nodiscard]] bool close() { return ::close(std::exchange(m_fd, -1)) == 0; }

private:
    int m_fd;
};

}  // namespace pelmor::store
