// Out of memory in the neighbourhood filters: they throw, and the caller's bitmap is left as
// it was (they consume their source, so nothing may be lost on the way out).
//
// This program's operator new can be told to refuse large requests.

#include <gtest/gtest.h>

#include <cstdlib>
#include <new>

#include "imaging/Bitmap.h"
#include "imaging/ColorFilters.h"

namespace {
// Requests of at least this many bytes fail; 0 lets everything through.
std::size_t g_refuseFrom = 0;
}  // namespace

void* operator new(std::size_t size) {
    if (g_refuseFrom != 0 && size >= g_refuseFrom) throw std::bad_alloc();
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) {
    return ::operator new(size);
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete[](void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    std::free(p);
}

namespace olmo {
namespace {

class RefuseFrom {
public:
    explicit RefuseFrom(std::size_t bytes) { g_refuseFrom = bytes; }
    ~RefuseFrom() { g_refuseFrom = 0; }
};

// An 8-bit picture: a filter must first bring it to 24 bits, a second large allocation.
Bitmap indexedPicture() {
    Bitmap b(600, 400, PixelFormat::pf8bit);
    b.setPalette(greyPalette());
    for (int y = 0; y < b.height(); ++y)
        for (int x = 0; x < b.width(); ++x) b.scanLine(y)[x] = static_cast<std::uint8_t>(x ^ y);
    return b;
}

TEST(AllocationFailure, NeighbourhoodFiltersThrowAndLeaveTheCallersBitmap) {
    using Filter = Bitmap (*)(Bitmap &&);
    const Filter emboss = [](Bitmap&& b) { return Emboss(std::move(b)); };
    const Filter sharpen = [](Bitmap&& b) { return Convolve3x3(std::move(b), kSharpenKernel); };
    struct Case {
        const char* name;
        Filter filter;
        std::size_t refuseFrom;
    };
    // The row buffers are a few kilobytes; the 24-bit copy of the picture is 720000 bytes.
    const Case cases[] = {
        {"emboss, row buffer", emboss, 1000},
        {"emboss, 24-bit copy", emboss, 100000},
        {"sharpen, row buffer", sharpen, 1000},
        {"sharpen, 24-bit copy", sharpen, 100000},
    };
    const Bitmap original = indexedPicture();
    for (const Case& c : cases) {
        Bitmap image = indexedPicture();
        {
            const RefuseFrom refuse(c.refuseFrom);
            EXPECT_THROW(image = c.filter(std::move(image)), std::bad_alloc) << c.name;
        }
        EXPECT_EQ(image.pixelFormat(), PixelFormat::pf8bit) << c.name;
        EXPECT_TRUE(image.samePixels(original)) << c.name;
        // With memory the same call runs.
        image = c.filter(std::move(image));
        EXPECT_EQ(image.pixelFormat(), PixelFormat::pf24bit) << c.name;
    }
}

}  // namespace
}  // namespace olmo
