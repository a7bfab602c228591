#include "imaging/ReduceKernels.h"

#include <algorithm>
#include <cstdint>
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

// The low byte of floor(n / scale) for four unsigned 32-bit n, with scale below 2^25.
// (n + 0.5) / scale lies at least 0.5 / scale (above 2^-26) away from a whole number; the
// quotient is below 2^32 / scale, so the two roundings of the product move it by less than
// 2^-35. Truncation thus gives the exact quotient.
inline __m128i divideSse2(__m128i n, __m128d inverse) {
    const __m128i flipped = _mm_xor_si128(n, _mm_set1_epi32(INT32_MIN));
    const __m128d bias = _mm_set1_pd(2147483648.0 + 0.5);
    const __m128d a = _mm_mul_pd(_mm_add_pd(_mm_cvtepi32_pd(flipped), bias), inverse);
    const __m128d b =
        _mm_mul_pd(_mm_add_pd(_mm_cvtepi32_pd(_mm_srli_si128(flipped, 8)), bias), inverse);
    // Quotients above 255 keep their low byte, as the plain loop's cast does.
    return _mm_and_si128(_mm_unpacklo_epi64(_mm_cvttpd_epi32(a), _mm_cvttpd_epi32(b)),
                         _mm_set1_epi32(0xFF));
}

void finishBoxesSse2(const std::uint16_t* box, const std::uint8_t* first, const std::uint16_t* w0,
                     const std::uint8_t* next, const std::uint16_t* w1, std::size_t n,
                     std::uint32_t scale, double inverse, std::uint8_t* out) {
    const __m128i zero = _mm_setzero_si128();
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
        const __m128i quotients = _mm_packs_epi32(divideSse2(s0, inv), divideSse2(s1, inv));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out + k), _mm_packus_epi16(quotients, zero));
    }
    finishTail(box, first, w0, next, w1, k, n, scale, out);
}

// ---------------------------------------------------------------------------------------
// AVX2: blocks of 10 pixels (32 bytes read, 30 used) and eight values at a time.

#define OLMO_AVX2 __attribute__((target("avx2")))

// A block of 10 pixels is read as two widened 16-byte loads, bytes 0..15 and 15..30, so that
// lane m of both holds channel m % 3. kWideMask[k] keeps the first k pixels: lanes 0..14 of the
// first load take pixels 0..4, lanes 0..14 of the second (16..30 here) pixels 5..9.
struct WideMasks {
    alignas(32) std::uint16_t lanes[11][32] = {};
    constexpr WideMasks() {
        for (int k = 0; k <= 10; ++k)
            for (int m = 0; m < 15; ++m) {
                lanes[k][m] = m < 3 * k ? 0xFFFF : 0;
                lanes[k][16 + m] = m < 3 * (k - 5) ? 0xFFFF : 0;
            }
    }
};
constexpr WideMasks kWideMask;

// The first `pixels` pixels of the block at p, whose first 16 bytes are already in head.
OLMO_AVX2 inline __m256i blockSum(__m128i head, const std::uint8_t* p, int pixels) {
    const auto* mask = reinterpret_cast<const __m256i*>(kWideMask.lanes[pixels]);
    const __m256i v0 = _mm256_cvtepu8_epi16(head);
    const __m256i v1 =
        _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 15)));
    return _mm256_add_epi16(_mm256_and_si256(v0, _mm256_load_si256(mask)),
                            _mm256_and_si256(v1, _mm256_load_si256(mask + 1)));
}

inline __m128i load16(const std::uint8_t* p) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

// The 16-bit lanes (channel m % 3 in lane m) of the n pixels from p. Also stores the first
// pixel, and one byte more, at first.
OLMO_AVX2 inline __m256i outputSum(const std::uint8_t* p, int n, int blocks, std::uint8_t* first) {
    const __m128i head = load16(p);
    const int f = _mm_cvtsi128_si32(head);
    std::memcpy(first, &f, 4);
    __m256i sum = blockSum(head, p, std::min(n, 10));
    for (int b = 1; b < blocks; ++b)
        sum = _mm256_add_epi16(
            sum, blockSum(load16(p + 30 * b), p + 30 * b, std::clamp(n - 10 * b, 0, 10)));
    return sum;
}

// foldBlocks on both 128-bit halves: lo holds lanes 0..7 of two outputs, hi their lanes 8..15.
OLMO_AVX2 inline __m256i foldPairs(__m256i lo, __m256i hi) {
    const __m256i v = _mm256_add_epi16(lo, _mm256_srli_si256(hi, 2));
    __m256i t = _mm256_add_epi16(v, _mm256_srli_si256(v, 6));
    t = _mm256_add_epi16(t, _mm256_srli_si256(v, 12));
    return _mm256_add_epi16(t, _mm256_slli_si256(hi, 4));
}

// A row is read once, front to back. With short outputs (up to 20 pixels), asking for the
// bytes ahead early hides some of the wait for memory (measured: 5 to 10 % at 4000 -> 443 and
// 6000 -> 443); with long ones it got in the hardware's way (4000 -> 70 took twice as long).
// The hint never faults; its address is made as an integer because it may lie beyond the
// row's allocation.
inline void prefetchAhead(const std::uint8_t* p) {
    constexpr std::uintptr_t kAhead = 1024;
    _mm_prefetch(reinterpret_cast<const char*>(reinterpret_cast<std::uintptr_t>(p) + kAhead),
                 _MM_HINT_T0);
}

// Folds outputs a and b, stores a's sums at box and returns both folded (b's in the upper half).
OLMO_AVX2 inline __m256i foldAndStore(std::uint16_t* box, __m256i a, __m256i b) {
    const __m256i folded =
        foldPairs(_mm256_permute2x128_si256(a, b, 0x20), _mm256_permute2x128_si256(a, b, 0x31));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(box), _mm256_castsi256_si128(folded));
    return folded;
}

OLMO_AVX2 void boxSumsAvx2(const std::uint8_t* s, int origin, const int* q, int count, int blocks,
                           std::uint16_t* box, std::uint8_t* first) {
    auto pixels = [&](int i) { return s + 3 * static_cast<std::ptrdiff_t>(q[i] - origin); };
    // Two outputs at a time share the folding.
    int i = 0;
    for (; i + 1 < count; i += 2) {
        const std::uint8_t* pa = pixels(i);
        if (blocks <= 2) prefetchAhead(pa);
        const __m256i a = outputSum(pa, q[i + 1] - q[i], blocks, first + 3 * i);
        const __m256i b = outputSum(pixels(i + 1), q[i + 2] - q[i + 1], blocks, first + 3 * i + 3);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(box + 3 * i + 3),
                         _mm256_extracti128_si256(foldAndStore(box + 3 * i, a, b), 1));
    }
    if (i < count)
        foldAndStore(box + 3 * i, outputSum(pixels(i), q[i + 1] - q[i], blocks, first + 3 * i),
                     _mm256_setzero_si256());
}

OLMO_AVX2 void startBoxesAvx2(const std::uint8_t* s, std::uint16_t* box, std::size_t n) {
    std::size_t k = 0;
    for (; k + 16 <= n; k += 16)
        _mm256_storeu_si256(
            reinterpret_cast<__m256i*>(box + k),
            _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s + k))));
    for (; k < n; ++k) box[k] = s[k];
}

OLMO_AVX2 void addToBoxesAvx2(const std::uint8_t* s, std::uint16_t* box, std::size_t n) {
    std::size_t k = 0;
    for (; k + 16 <= n; k += 16) {
        auto* b = reinterpret_cast<__m256i*>(box + k);
        const __m256i v =
            _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s + k)));
        _mm256_storeu_si256(b, _mm256_add_epi16(_mm256_loadu_si256(b), v));
    }
    for (; k < n; ++k) box[k] = static_cast<std::uint16_t>(box[k] + s[k]);
}

OLMO_AVX2 inline __m256i load8Bytes32(const std::uint8_t* p) {
    return _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)));
}

OLMO_AVX2 inline __m256i load8Words32(const std::uint16_t* p) {
    return _mm256_cvtepu16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
}

// As divideSse2, for eight quotients.
OLMO_AVX2 inline __m128i divideAvx2(__m256i n, __m256d inverse) {
    const __m256i flipped = _mm256_xor_si256(n, _mm256_set1_epi32(INT32_MIN));
    const __m256d bias = _mm256_set1_pd(2147483648.0 + 0.5);
    const __m256d a = _mm256_mul_pd(
        _mm256_add_pd(_mm256_cvtepi32_pd(_mm256_castsi256_si128(flipped)), bias), inverse);
    const __m256d b = _mm256_mul_pd(
        _mm256_add_pd(_mm256_cvtepi32_pd(_mm256_extracti128_si256(flipped, 1)), bias), inverse);
    const __m128i low8 = _mm_set1_epi32(0xFF);
    return _mm_packs_epi32(_mm_and_si128(_mm256_cvttpd_epi32(a), low8),
                           _mm_and_si128(_mm256_cvttpd_epi32(b), low8));
}

OLMO_AVX2 void finishBoxesAvx2(const std::uint16_t* box, const std::uint8_t* first,
                               const std::uint16_t* w0, const std::uint8_t* next,
                               const std::uint16_t* w1, std::size_t n, std::uint32_t scale,
                               double inverse, std::uint8_t* out) {
    const __m256d inv = _mm256_set1_pd(inverse);
    std::size_t k = 0;
    for (; k + 16 <= n; k += 16) {
        __m128i quotients[2];
        for (int h = 0; h < 2; ++h) {
            const std::size_t at = k + 8 * static_cast<std::size_t>(h);
            const __m256i sum = _mm256_add_epi32(
                _mm256_sub_epi32(
                    _mm256_slli_epi32(load8Words32(box + at), 16),
                    _mm256_mullo_epi32(load8Words32(w0 + at), load8Bytes32(first + at))),
                _mm256_mullo_epi32(load8Words32(w1 + at), load8Bytes32(next + at)));
            quotients[h] = divideAvx2(sum, inv);
        }
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + k),
                         _mm_packus_epi16(quotients[0], quotients[1]));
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
        if (__builtin_cpu_supports("avx2")) k.push_back(ReduceKernel::avx2);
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

BoxBlocks boxBlocks(ReduceKernel kernel) {
    return kernel == ReduceKernel::avx2 ? BoxBlocks{10, 31} : BoxBlocks{5, 16};
}

void boxSums(ReduceKernel kernel, const std::uint8_t* s, int origin, const int* q, int count,
             int blocks, std::uint16_t* box, std::uint8_t* first) {
    if (kernel == ReduceKernel::avx2)
        boxSumsAvx2(s, origin, q, count, blocks, box, first);
    else
        boxSumsSse2(s, origin, q, count, blocks, box, first);
}

void startBoxes(ReduceKernel kernel, const std::uint8_t* s, std::uint16_t* box, std::size_t n) {
    if (kernel == ReduceKernel::avx2)
        startBoxesAvx2(s, box, n);
    else
        startBoxesSse2(s, box, n);
}

void addToBoxes(ReduceKernel kernel, const std::uint8_t* s, std::uint16_t* box, std::size_t n) {
    if (kernel == ReduceKernel::avx2)
        addToBoxesAvx2(s, box, n);
    else
        addToBoxesSse2(s, box, n);
}

void finishBoxes(ReduceKernel kernel, const std::uint16_t* box, const std::uint8_t* first,
                 const std::uint16_t* w0, const std::uint8_t* next, const std::uint16_t* w1,
                 std::size_t n, std::uint32_t scale, double inverse, std::uint8_t* out) {
    if (kernel == ReduceKernel::avx2)
        finishBoxesAvx2(box, first, w0, next, w1, n, scale, inverse, out);
    else
        finishBoxesSse2(box, first, w0, next, w1, n, scale, inverse, out);
}

#else  // Only the plain loops are chosen here; these keep the seam whole.

BoxBlocks boxBlocks(ReduceKernel) {
    return {1, 3};
}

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
