#pragma once
// Memory for pixels and other large buffers. Fresh pages cost a fault each on first touch and
// a page-table entry to tear down when freed, 4 KiB at a time: for a picture of many megabytes
// that costs as much as a fast pass over its pixels. Blocks of 2 MiB and more are therefore
// aligned for, and asked to get, huge pages where the system grants them on request (Linux's
// transparent huge pages in "madvise" or "always" mode); elsewhere they are ordinary memory.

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

// size bytes, uninitialised; null when the memory is not to be had.
PixelMemory allocatePixelMemory(std::size_t size) noexcept;

}  // namespace olmo
