/*
 * Owns a file descriptor and closes it when the guard ends, and writes whole buffers to
 * descriptors. release() hands the descriptor over and leaves -1, so the move operations and
 * close() leave no second owner to close it again.
 */
#include "io/Fd.h"

#include <unistd.h>

#include <cerrno>

namespace olmo::io {

FdGuard& FdGuard::operator=(FdGuard&& other) noexcept {
    if (this != &other) {
        // Closes the descriptor held so far before taking the other's, so it does not leak.
        if (m_fd >= 0) ::close(m_fd);
        m_fd = other.release();
    }
    return *this;
}

FdGuard::~FdGuard() {
    if (m_fd >= 0) ::close(m_fd);
}

int FdGuard::release() noexcept {
    const int fd = m_fd;
    m_fd = -1;
    return fd;
}

std::error_code FdGuard::close() {
    const int fd = release();
    // Linux releases the descriptor even when close fails: never retry it.
    if (fd < 0 || ::close(fd) == 0) return {};
    return {errno, std::generic_category()};
}

std::error_code writeAll(int fd, const void* data, std::size_t size) {
    const auto* p = static_cast<const std::uint8_t*>(data);
    while (size > 0) {
        const ssize_t n = ::write(fd, p, size);
        if (n < 0) {
            // An interrupted call wrote nothing, so the same range is tried again.
            if (errno == EINTR) continue;
            return {errno, std::generic_category()};
        }
        // With bytes still left, a write of zero would otherwise loop forever.
        if (n == 0) return {EIO, std::generic_category()};
        p += n;
        size -= static_cast<std::size_t>(n);
    }
    return {};
}

}  // namespace olmo::io
