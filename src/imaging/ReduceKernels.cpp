#include "imaging/ReduceKernels.h"

#include <algorithm>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define OLMO_REDUCE_X86 1
#endif

namespace olmo::detail {

namespace {

// The plain value of one output, for the ends of rows that do not fill a vector.
inline std::uint8_t finishOne(std::uint16_t box, std::uint8_t first, std::uint16_t w0,
                              std::uint8_t next, std::uint16_t w1, std::uint32_t scale) {
    const std::uint32_t sum =
        (std::uint32_t{box} << 16) - std::uint32_t{w0} * first + std::uint32_t{w1} * next;
    return static_cast<std::uint8_t>(sum / scale);
}

void finishTail(const std::uint16_t* box, const std::uint8_t* first, const std::uint16_t* w0,
                const std::uint8_t* next, const std::uint16_t* w1, std::size_t k, std::size_t n,
                std::uint32_t scale, std::uint8_t* out) {
    for (; k < n; ++k) out[k] = finishOne(box[k], first[k], w0[k], next[k], w1[k], scale);
}

#ifdef OLMO_REDUCE_X86

// kBlockMask[k] keeps the first k pixels (3 k bytes) of a 16-byte load.
alignas(16) constexpr std::uint8_t kBlockMask[6][16] = {
    {0},
    {255, 255, 255},
    {255, 255, 255, 255, 255, 255},
    {255, 255, 255, 255, 255, 255, 255, 255, 255},
    {255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255},
    {255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255},
};

// ---------------------------------------------------------------------------------------
// SSE2

// The blue, green and red totals of two 16-bit accumulators holding bytes 0..7 (channels
// 0 1 2 0 1 2 0 1) and 8..15 (2 0 1 2 0 1 2 -, the last lane always 0) of 5-pixel blocks,
// in lanes 0..2 of the result.
inline __m128i foldBlocks(__m128i lo, __m128i hi) {
    // hi lane m holds channel (m + 2) % 3, which is lane m - 1's channel in lo; hi lane 0
    // (a red) goes to lane 2 separately.
    __m128i v = _mm_add_epi16(lo, _mm_srli_si128(hi, 2));
    __m128i t = _mm_add_epi16(v, _mm_srli_si128(v, 6));
    t = _mm_add_epi16(t, _mm_srli_si128(v, 12));
    return _mm_add_epi16(t, _mm_slli_si128(hi, 4));
}

void boxSumsSse2(const std::uint8_t* s, int origin, const int* q, int count, int blocks,
                 std::uint16_t* box, std::uint8_t* first) {
    const __m128i zero = _mm_setzero_si128();
    for (int i = 0; i < count; ++i) {
        const std::uint8_t* p = s + 3 * static_cast<std::ptrdiff_t>(q[i] - origin);
        const int n = q[i + 1] - q[i];
        __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const int f = _mm_cvtsi128_si32(v);
        std::memcpy(first + 3 * i, &f, 4);
        v = _mm_and_si128(
            v, _mm_load_si128(reinterpret_cast<const __m128i*>(kBlockMask[std::min(n, 5)])));
        __m128i lo = _mm_unpacklo_epi8(v, zero);
        __m128i hi = _mm_unpackhi_epi8(v, zero);
        for (int b = 1; b < blocks; ++b) {
            const int left = std::clamp(n - 5 * b, 0, 5);
            __m128i w = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 15 * b));
            w = _mm_and_si128(w,
                              _mm_load_si128(reinterpret_cast<const __m128i*>(kBlockMask[left])));
            lo = _mm_add_epi16(lo, _mm_unpacklo_epi8(w, zero));
            hi = _mm_add_epi16(hi, _mm_unpackhi_epi8(w, zero));
        }
        _mm_storel_epi64(reinterpret_cast<__m128i*>(box + 3 * i), foldBlocks(lo, hi));
    }
}

void startBoxesSse2(const std::uint8_t* s, std::uint16_t* box, std::size_t n) {
    const __m128i zero = _mm_setzero_si128();
    std::size_t k = 0;
    for (; k + 16 <= n; k += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + k));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(box + k), _mm_unpacklo_epi8(v, zero));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(box + k + 8), _mm_unpackhi_epi8(v, zero));
    }
    for (; k < n; ++k) box[k] = s[k];
}

void addToBoxesSse2(const std::uint8_t* s, std::uint16_t* box, std::size_t n) {
    const __m128i zero = _mm_setzero_si128();
    std::size_t k = 0;
    for (; k + 16 <= n; k += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + k));
        auto* b = reinterpret_cast<__m128i*>(box + k);
        _mm_storeu_si128(b, _mm_add_epi16(_mm_loadu_si128(b), _mm_unpacklo_epi8(v, zero)));
        _mm_storeu_si128(b + 1, _mm_add_epi16(_mm_loadu_si128(b + 1), _mm_unpackhi_epi8(v, zero)));
    }
    for (; k < n; ++k) box[k] = static_cast<std::uint16_t>(box[k] + s[k]);
}

// w * x for eight 16-bit lanes, as two vectors of four 32-bit products.
inline void multiplyWide(__m128i w, __m128i x, __m128i& lo, __m128i& hi) {
    const __m128i low = _mm_mullo_epi16(w, x);
    const __m128i high = _mm_mulhi_epu16(w, x);
    lo = _mm_unpacklo_epi16(low, high);
    hi = _mm_unpackhi_epi16(low, high);
}

// floor(n / scale) for four unsigned 32-bit n. (n + 0.5) / scale lies at least 0.5 / scale
// (above 2^-26) away from a whole number, far more than the rounding of the product can move
// it, so truncation gives the exact quotient.
inline __m128i divideSse2(__m128i n, __m128d inverse) {
    const __m128i flipped = _mm_xor_si128(n, _mm_set1_epi32(INT32_MIN));
    const __m128d bias = _mm_set1_pd(2147483648.0 + 0.5);
    const __m128d a = _mm_mul_pd(_mm_add_pd(_mm_cvtepi32_pd(flipped), bias), inverse);
    const __m128d b =
        _mm_mul_pd(_mm_add_pd(_mm_cvtepi32_pd(_mm_srli_si128(flipped, 8)), bias), inverse);
    return _mm_unpacklo_epi64(_mm_cvttpd_epi32(a), _mm_cvttpd_epi32(b));
}

void finishBoxesSse2(const std::uint16_t* box, const std::uint8_t* first, const std::uint16_t* w0,
                     const std::uint8_t* next, const std::uint16_t* w1, std::size_t n,
                     std::uint32_t scale, double inverse, std::uint8_t* out) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i low8 = _mm_set1_epi16(0xFF);
    const __m128d inv = _mm_set1_pd(inverse);
    std::size_t k = 0;
    for (; k + 8 <= n; k += 8) {
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(box + k));
        const __m128i f =
            _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(first + k)), zero);
        const __m128i x =
            _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(next + k)), zero);
        __m128i f0, f1, x0, x1;
        multiplyWide(_mm_loadu_si128(reinterpret_cast<const __m128i*>(w0 + k)), f, f0, f1);
        multiplyWide(_mm_loadu_si128(reinterpret_cast<const __m128i*>(w1 + k)), x, x0, x1);
        // 65536 * box is box in the upper half of each 32-bit lane.
        const __m128i s0 = _mm_add_epi32(_mm_sub_epi32(_mm_unpacklo_epi16(zero, b), f0), x0);
        const __m128i s1 = _mm_add_epi32(_mm_sub_epi32(_mm_unpackhi_epi16(zero, b), f1), x1);
        // Quotients above 255 keep their low byte, as the plain loop's cast does.
        const __m128i quotients =
            _mm_and_si128(_mm_packs_epi32(divideSse2(s0, inv), divideSse2(s1, inv)), low8);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out + k), _mm_packus_epi16(quotients, zero));
    }
    finishTail(box, first, w0, next, w1, k, n, scale, out);
}

#endif  // OLMO_REDUCE_X86

}  // namespace

const std::vector<ReduceKernel>& availableReduceKernels() {
    static const std::vector<ReduceKernel> kernels = [] {
        std::vector<ReduceKernel> k{ReduceKernel::plain};
#ifdef OLMO_REDUCE_X86
        k.push_back(ReduceKernel::sse2);
#endif
        return k;
    }();
    return kernels;
}

ReduceKernel fastestReduceKernel() {
    static const ReduceKernel best = availableReduceKernels().back();
    return best;
}

const char* reduceKernelName(ReduceKernel kernel) {
    switch (kernel) {
        case ReduceKernel::plain:
            return "plain";
        case ReduceKernel::sse2:
            return "sse2";
        case ReduceKernel::avx2:
            return "avx2";
    }
    return "?";
}

#ifdef OLMO_REDUCE_X86

void boxSums(ReduceKernel, const std::uint8_t* s, int origin, const int* q, int count, int blocks,
             std::uint16_t* box, std::uint8_t* first) {
    boxSumsSse2(s, origin, q, count, blocks, box, first);
}

void startBoxes(ReduceKernel, const std::uint8_t* s, std::uint16_t* box, std::size_t n) {
    startBoxesSse2(s, box, n);
}

void addToBoxes(ReduceKernel, const std::uint8_t* s, std::uint16_t* box, std::size_t n) {
    addToBoxesSse2(s, box, n);
}

void finishBoxes(ReduceKernel, const std::uint16_t* box, const std::uint8_t* first,
                 const std::uint16_t* w0, const std::uint8_t* next, const std::uint16_t* w1,
                 std::size_t n, std::uint32_t scale, double inverse, std::uint8_t* out) {
    finishBoxesSse2(box, first, w0, next, w1, n, scale, inverse, out);
}

#else  // Only the plain loops are chosen here; these keep the seam whole.

void boxSums(ReduceKernel, const std::uint8_t* s, int origin, const int* q, int count, int,
             std::uint16_t* box, std::uint8_t* first) {
    for (int i = 0; i < count; ++i)
        for (int c = 0; c < 3; ++c) {
            const std::uint8_t* p = s + 3 * static_cast<std::ptrdiff_t>(q[i] - origin) + c;
            unsigned sum = 0;
            for (int j = 0; j < q[i + 1] - q[i]; ++j) sum += p[3 * j];
            box[3 * i + c] = static_cast<std::uint16_t>(sum);
            first[3 * i + c] = p[0];
        }
}

void startBoxes(ReduceKernel, const std::uint8_t* s, std::uint16_t* box, std::size_t n) {
    for (std::size_t k = 0; k < n; ++k) box[k] = s[k];
}

void addToBoxes(ReduceKernel, const std::uint8_t* s, std::uint16_t* box, std::size_t n) {
    for (std::size_t k = 0; k < n; ++k) box[k] = static_cast<std::uint16_t>(box[k] + s[k]);
}

void finishBoxes(ReduceKernel, const std::uint16_t* box, const std::uint8_t* first,
                 const std::uint16_t* w0, const std::uint8_t* next, const std::uint16_t* w1,
                 std::size_t n, std::uint32_t scale, double, std::uint8_t* out) {
    finishTail(box, first, w0, next, w1, 0, n, scale, out);
}

#endif  // OLMO_REDUCE_X86

}  // namespace olmo::detail
