// The pixel allocator: large blocks are aligned for huge pages and usable to their last byte;
// a request that cannot be met gives null rather than throwing.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "imaging/PixelMemory.h"

namespace olmo {

TEST(PixelMemory, SmallAndLargeBlocksAreUsableAndLargeOnesAligned) {
    for (const std::size_t size : {std::size_t{1}, std::size_t{4096}, (std::size_t{2} << 20) - 1,
                                   std::size_t{2} << 20, (std::size_t{5} << 20) + 3}) {
        PixelMemory block = allocatePixelMemory(size, kScratchHugePagesFrom);
        ASSERT_NE(block, nullptr) << size;
        std::memset(block.get(), 0xA5, size);
        EXPECT_EQ(block[size - 1], 0xA5);
        if (size >= (std::size_t{2} << 20)) {
            EXPECT_EQ(reinterpret_cast<std::uintptr_t>(block.get()) % (std::size_t{2} << 20), 0u)
                << size;
        }
    }
}

TEST(PixelMemory, RequestTooLargeToRoundUpGivesNull) {
    EXPECT_EQ(allocatePixelMemory(SIZE_MAX - 16, kScratchHugePagesFrom), nullptr);
}

}  // namespace olmo
