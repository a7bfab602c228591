#pragma once
// Reading a whole file into memory.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>

#include "io/Status.h"

namespace olmo::io {

struct ReadOptions {
    // A larger file fails with Step::Size (EFBIG) before it is read, and so does one that
    // grows past the limit while it is read.
    std::uint64_t maxBytes = std::numeric_limits<std::uint64_t>::max();
    // A folder always fails with Step::Type (EISDIR). With regularOnly, so does any file that
    // is not a regular one (EINVAL); without it a device or pipe is read to its end.
    bool regularOnly = false;
};

namespace detail {
// Resizes the caller's buffer to size bytes and returns where they start.
using Resize = std::function<std::uint8_t*(std::size_t size)>;
Status readWholeFile(const std::string& path, const ReadOptions& options, const Resize& resize,
                     std::size_t& used);
}  // namespace detail

// Reads the whole file into bytes, any contiguous byte container with resize() and data()
// (std::vector, QByteArray, ...). The file's size is taken as a hint: reading goes on until
// the end, so a file that changes meanwhile is read as it is then. On failure bytes is empty.
template <typename Buffer>
Status readWholeFile(const std::string& path, Buffer& bytes, const ReadOptions& options = {}) {
    using Size = typename Buffer::size_type;
    std::size_t used = 0;
    const Status status = detail::readWholeFile(
        path, options,
        [&bytes](std::size_t size) {
            bytes.resize(static_cast<Size>(size));
            return reinterpret_cast<std::uint8_t*>(bytes.data());
        },
        used);
    bytes.resize(status.ok() ? static_cast<Size>(used) : Size{0});
    return status;
}

}  // namespace olmo::io
