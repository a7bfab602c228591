#pragma once
// Vector kernels of the area-average reduction in Stretch.cpp. They compute the same integers
// as the plain loops there, only faster: a reduced value is
//
//   floor((65536 * box - w0 * first + w1 * next) / scale)
//
// taken modulo 2^32 before the division, where box is the plain sum of the source values the
// output covers from its first one up to (not including) the next output's first one, first is
// that first value, weighing 65536 - w0 in the plain loop, and next is the next output's first
// value, weighing w1. Every term is exact in 32 bits when the plain loop's 32-bit sums are, so
// the bytes are the plain loop's bytes.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "imaging/Bitmap.h"
#include "imaging/Fit.h"

namespace olmo::detail {

enum class ReduceKernel { plain, sse2, avx2 };

// The kernels this processor can run, plain first; the fastest one is last.
const std::vector<ReduceKernel>& availableReduceKernels();
ReduceKernel fastestReduceKernel();
const char* reduceKernelName(ReduceKernel kernel);

// boxSums reads each output's pixels in blocks of `pixels` pixels, loading `bytes` bytes from
// the start of each block.
struct BoxBlocks {
    int pixels;
    int bytes;
};
BoxBlocks boxBlocks(ReduceKernel kernel);

// box[3 i + c] = sum of s[3 j + c] for q[i] <= j < q[i + 1], and first[3 i + c] = s[3 q[i] + c],
// for the outputs i = 0 .. count - 1, where s[0] is the first byte of pixel origin. Every box
// covers at most blocks * boxBlocks(kernel).pixels pixels and sums below 2^16. The caller keeps
// the last block's load, bytes from pixel q[i] + (blocks - 1) * pixels, inside s. box and first
// take 4 values more than they get.
void boxSums(ReduceKernel kernel, const std::uint8_t* s, int origin, const int* q, int count,
             int blocks, std::uint16_t* box, std::uint8_t* first);

// box[k] = s[k] (start) or box[k] += s[k] (add), modulo 2^16, for k < n.
void startBoxes(ReduceKernel kernel, const std::uint8_t* s, std::uint16_t* box, std::size_t n);
void addToBoxes(ReduceKernel kernel, const std::uint8_t* s, std::uint16_t* box, std::size_t n);

// out[k] = low byte of floor(((65536 box[k] - w0[k] first[k] + w1[k] next[k]) mod 2^32) / scale)
// for k < n, with inverse = 1.0 / scale and 65536 <= scale < 2^25.
void finishBoxes(ReduceKernel kernel, const std::uint16_t* box, const std::uint8_t* first,
                 const std::uint16_t* w0, const std::uint8_t* next, const std::uint16_t* w1,
                 std::size_t n, std::uint32_t scale, double inverse, std::uint8_t* out);

// ResizeBitmapRegion (Stretch.cpp) with the reductions done by the given kernel, so that each
// kernel can be compared with the plain loops whichever one the processor would choose.
Bitmap resizeRegionWith(ReduceKernel kernel, const Bitmap& source, int width, int height,
                        PlacedRect region);

}  // namespace olmo::detail
