/*
 * Shrinks a picture by an integer factor of 2, 4 or 8 by averaging square blocks of 24-bit pixels
 * into a new bitmap. The result then replaces the caller's bitmap, which keeps its observers and
 * tells them once.
 */
#include "imaging/BoxReduce.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

namespace olmo {

namespace {

// k = 1 << shift; each channel sum of a k x k block is shifted right by 2 * shift.
void boxReduce(Bitmap& bitmap, int shift) {
    if (bitmap.isEmpty()) return;
    bitmap.convertTo24();
    const int k = 1 << shift;
    const int w = bitmap.width() / k;
    const int h = bitmap.height() / k;
    // For example, a 5 × 3 picture with k = 2 gives 2 × 1, dropping the last column and row. A
    // width or height under k gives an empty result, and changed() is still called.
    Bitmap result(w, h);
    // The largest sum is 64 × 255 for k = 8, so 32 bits never overflow.
    std::vector<std::uint32_t> sums(3 * static_cast<std::size_t>(w));
    for (int y = 0; y < h; ++y) {
        std::fill(sums.begin(), sums.end(), 0u);
        for (int dy = 0; dy < k; ++dy) {
            // s runs along the source row without resetting, covering k pixels for each output
            // pixel.
            const std::uint8_t* s = bitmap.scanLine(y * k + dy);
            std::uint32_t* t = sums.data();
            for (int x = 0; x < w; ++x, t += 3) {
                for (int dx = 0; dx < k; ++dx, s += 3) {
                    t[0] += s[0];
                    t[1] += s[1];
                    t[2] += s[2];
                }
            }
        }
        std::uint8_t* o = result.scanLine(y);
        for (std::size_t i = 0; i < sums.size(); ++i)
            o[i] = static_cast<std::uint8_t>(sums[i] >> (2 * shift));
    }
    // Move assignment does not touch m_observers, so the observers stay registered and are told by
    // changed().
    bitmap = std::move(result);
    bitmap.changed();
}

}  // namespace

void BoxReduce2(Bitmap& bitmap) {
    boxReduce(bitmap, 1);
}
void BoxReduce4(Bitmap& bitmap) {
    boxReduce(bitmap, 2);
}
void BoxReduce8(Bitmap& bitmap) {
    boxReduce(bitmap, 3);
}

}  // namespace olmo
