#include "imaging/PixelMemory.h"

#include <algorithm>
#include <cstdint>
#include <new>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace olmo {

namespace {

constexpr std::size_t kHugePage = std::size_t{2} << 20;

}  // namespace

void PixelMemoryFree::operator()(std::uint8_t* p) const noexcept {
    if (hugePageAligned)
        ::operator delete (p, std::align_val_t{kHugePage});
    else
        delete[] p;
}

// The throwing operator new, caught: a program that replaces operator new and delete (as
// some tests do) replaces only that pair, and the nothrow forms would not match its delete.
PixelMemory allocatePixelMemory(std::size_t size, std::size_t hugePagesFrom) noexcept {
    try {
        if (size < std::max(hugePagesFrom, kHugePage)) return PixelMemory(new std::uint8_t[size]);
        if (size > SIZE_MAX - kHugePage) return nullptr;
        const std::size_t rounded = (size + kHugePage - 1) / kHugePage * kHugePage;
        PixelMemory buffer(
            static_cast<std::uint8_t*>(::operator new (rounded, std::align_val_t{kHugePage})),
            PixelMemoryFree{true});
#if defined(MADV_HUGEPAGE)
        ::madvise(buffer.get(), rounded, MADV_HUGEPAGE);
#endif
        return buffer;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

}  // namespace olmo
