#pragma once
// Memory for pixels and other large buffers. Fresh pages cost a fault each on first touch and
// a page-table entry to tear down when freed, 4 KiB at a time: for a picture of many megabytes
// that costs as much as a fast pass over its pixels. Large blocks are therefore aligned for,
// and asked to get, huge pages where the system grants them on request (Linux's transparent
// huge pages in "madvise" or "always" mode); elsewhere they are ordinary memory.

#include <cstddef>
#include <cstdint>
#include <memory>

namespace olmo {

// Memory comes from operator new (aligned for huge pages when large), so a program's own
// operator new sees every request.
struct PixelMemoryFree {
    bool hugePageAligned = false;
    void operator()(std::uint8_t* p) const noexcept;
};
using PixelMemory = std::unique_ptr<std::uint8_t[], PixelMemoryFree>;

// Where blocks start to get huge pages. Scratch buffers of a decode, several alive at once and
// written once, gain from them from 2 MiB on. Pictures gain only from 32 MiB on: below that,
// glibc's malloc hands a freed block of the same size out again still mapped, which beats
// fresh huge pages (they must be cleared); from 32 MiB on it maps fresh memory every time.
inline constexpr std::size_t kScratchHugePagesFrom = std::size_t{2} << 20;
inline constexpr std::size_t kPictureHugePagesFrom = std::size_t{32} << 20;

// size bytes, uninitialised, on huge pages from hugePagesFrom on; null when the memory is not
// to be had.
PixelMemory allocatePixelMemory(std::size_t size, std::size_t hugePagesFrom) noexcept;

}  // namespace olmo
