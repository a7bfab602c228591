#pragma once
// A file descriptor that is closed at scope end, and writing a whole buffer to one.

#include <cstddef>
#include <cstdint>
#include <span>
#include <system_error>

namespace olmo::io {

class FdGuard {
public:
    FdGuard() = default;
    explicit FdGuard(int fd) noexcept : m_fd(fd) {}
    FdGuard(FdGuard&& other) noexcept : m_fd(other.release()) {}
    FdGuard& operator=(FdGuard&& other) noexcept;
    FdGuard(const FdGuard&) = delete;
    FdGuard& operator=(const FdGuard&) = delete;
    ~FdGuard();

    int get() const { return m_fd; }
    bool valid() const { return m_fd >= 0; }
    // Gives up ownership without closing.
    int release() noexcept;
    // Closes now and reports what close(2) said: on NFS and some FUSE file systems a write
    // that failed late is reported only here. Closing an invalid guard succeeds.
    std::error_code close();

private:
    int m_fd = -1;
};

// Writes every byte, continuing after short writes and EINTR. A write that makes no
// progress fails with EIO.
std::error_code writeAll(int fd, const void* data, std::size_t size);
inline std::error_code writeAll(int fd, std::span<const std::uint8_t> bytes) {
    return writeAll(fd, bytes.data(), bytes.size());
}

}  // namespace olmo::io
