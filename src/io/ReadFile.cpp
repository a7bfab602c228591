#include "io/ReadFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>

#include "io/Fd.h"

namespace olmo::io::detail {

namespace {

// Room for one byte more than the file claims, so the read that finds the end needs no
// second allocation; a file that claims nothing (a pipe, /proc) starts with a page.
std::size_t firstCapacity(const struct stat& st, std::uint64_t ceiling) {
    const auto claimed = static_cast<std::uint64_t>(std::max<off_t>(st.st_size, 0));
    return static_cast<std::size_t>(std::min(claimed == 0 ? 4096 : claimed + 1, ceiling));
}

}  // namespace

Status readWholeFile(const std::string& path, const ReadOptions& options, const Resize& resize,
                     std::size_t& used) {
    used = 0;
    FdGuard fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd.valid()) return Status::failed(Step::Open, errno);
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) return Status::failed(Step::Read, errno);
    if (S_ISDIR(st.st_mode)) return Status::failed(Step::Type, EISDIR);
    if (options.regularOnly && !S_ISREG(st.st_mode)) return Status::failed(Step::Type, EINVAL);
    if (st.st_size > 0 && static_cast<std::uint64_t>(st.st_size) > options.maxBytes)
        return Status::failed(Step::Size, EFBIG);

    // Never more than one byte beyond the limit: that byte tells a file that grew past it.
    const std::uint64_t ceiling =
        options.maxBytes == UINT64_MAX ? UINT64_MAX : options.maxBytes + 1;
    std::size_t capacity = firstCapacity(st, ceiling);
    std::uint8_t* data = resize(capacity);
    for (;;) {
        if (used == capacity) {
            if (used > options.maxBytes) return Status::failed(Step::Size, EFBIG);
            capacity = static_cast<std::size_t>(
                std::min<std::uint64_t>(std::uint64_t{capacity} * 2, ceiling));
            if (capacity <= used) capacity = used + 1;
            data = resize(capacity);
        }
        const ssize_t n = ::read(fd.get(), data + used, capacity - used);
        if (n < 0) {
            if (errno == EINTR) continue;
            return Status::failed(Step::Read, errno);
        }
        if (n == 0) break;
        used += static_cast<std::size_t>(n);
    }
    if (used > options.maxBytes) return Status::failed(Step::Size, EFBIG);
    return {};
}

}  // namespace olmo::io::detail
