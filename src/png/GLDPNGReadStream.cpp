#include "png/GLDPNGReadStream.h"

#include <libdeflate.h>
#include <zlib.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) || defined(__i386__)
#include <smmintrin.h>
#include <tmmintrin.h>
#endif

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <utility>

namespace olmo {

// ---------------------------------------------------------------------------------------
// TGLDCustomReadStream

void TGLDCustomReadStream::Progress(int /*percent*/, bool& /*stop*/) {}

void TGLDCustomReadStream::BeginRead(TStream& source, std::int64_t size) {
    m_source = &source;
    m_start = source.Position();
    const std::int64_t available = std::max<std::int64_t>(0, source.Size() - m_start);
    m_total = size > 0 ? size : available;
    m_error = false;
    m_stop = false;
    m_macBinarySkipped = false;
    m_lastPercent = -1;
    m_windowStart = 0;
    m_pos = 0;
    m_seekNeeded = false;

    const std::span<const std::uint8_t> memory = source.Memory();
    m_memory = !memory.empty() || source.Size() == 0;
    if (m_memory) {
        // Read the bytes in place; a size beyond the memory is cut to what is there, so a
        // read past it sets the error flag like any other read past the end.
        const std::int64_t have =
            std::max<std::int64_t>(0, static_cast<std::int64_t>(memory.size()) - m_start);
        m_data = memory.data() + std::min<std::int64_t>(m_start, memory.size());
        m_total = std::min(m_total, have);
        m_len = m_total;
    } else {
        m_buffer = std::make_unique_for_overwrite<std::uint8_t[]>(kBufferSize);
        m_data = m_buffer.get();
        m_len = 0;
    }

    if (MacBinary && m_total > 128) {
        if (!m_memory) Fill();
        if (m_len > 74 && m_data[0] == 0 && m_data[74] == 0) {
            Skip(128);
            m_macBinarySkipped = true;
        }
    }
}

void TGLDCustomReadStream::EndRead() noexcept {
    if (m_source) {
        try {
            m_source->SetPosition(m_start + BytesConsumed());
        } catch (...) {
            // Positioning a stream we just read from does not fail in practice; if it does,
            // the original error (if any) matters more.
        }
    }
    m_source = nullptr;
    m_buffer.reset();
    m_data = nullptr;
    m_len = 0;
}

bool TGLDCustomReadStream::Fill() {
    // The window is used up: load the next bytes of the stream into the buffer.
    if (m_memory) return false;
    m_windowStart += m_pos;
    m_pos = 0;
    m_len = 0;
    const std::int64_t want = std::min(kBufferSize, m_total - m_windowStart);
    if (want <= 0) return false;
    if (m_seekNeeded) {
        m_source->SetPosition(m_start + m_windowStart);
        m_seekNeeded = false;
    }
    while (m_len < want) {
        const std::int64_t got = m_source->Read(m_buffer.get() + m_len, want - m_len);
        if (got <= 0) break;
        m_len += got;
    }
    // The stream was shorter than the size we were told: the data ends here.
    if (m_len < want) m_total = m_windowStart + m_len;
    return m_len > 0;
}

std::int64_t TGLDCustomReadStream::ReadBlock(void* dest, std::int64_t count) {
    if (count <= 0) {
        m_stop = true;
        return 0;
    }
    if (m_error || m_stop) return 0;
    if (count > Remaining()) {
        m_error = true;
        return 0;
    }
    auto* out = static_cast<std::uint8_t*>(dest);
    std::int64_t done = 0;
    while (done < count) {
        if (m_pos == m_len) {
            const std::int64_t left = count - done;
            if (!m_memory && left >= kBufferSize) {
                // A large block goes straight from the stream to its destination.
                m_windowStart += m_pos;
                m_pos = m_len = 0;
                if (m_seekNeeded) {
                    m_source->SetPosition(m_start + m_windowStart);
                    m_seekNeeded = false;
                }
                std::int64_t got = 0;
                while (got < left) {
                    const std::int64_t r = m_source->Read(out + done + got, left - got);
                    if (r <= 0) break;
                    got += r;
                }
                m_windowStart += got;
                if (got < left) {
                    m_total = m_windowStart;
                    m_error = true;
                    return 0;
                }
                return count;
            }
            if (!Fill()) {
                m_error = true;
                return 0;
            }
        }
        const std::int64_t n = std::min(count - done, m_len - m_pos);
        std::memcpy(out + done, m_data + m_pos, static_cast<std::size_t>(n));
        m_pos += n;
        done += n;
    }
    return count;
}

std::int64_t TGLDCustomReadStream::ReadDirect(const std::uint8_t*& data, std::int64_t count) {
    data = nullptr;
    if (count <= 0) {
        m_stop = true;
        return 0;
    }
    if (m_error || m_stop) return 0;
    if (m_pos == m_len && !Fill()) {
        m_error = true;
        return 0;
    }
    const std::int64_t n = std::min(count, m_len - m_pos);
    data = m_data + m_pos;
    m_pos += n;
    return n;
}

bool TGLDCustomReadStream::Skip(std::int64_t count) {
    if (count == 0) {
        m_stop = true;
        return false;
    }
    if (m_error || m_stop) return false;
    if (count < 0 || count > Remaining()) {
        m_error = true;
        return false;
    }
    if (count <= m_len - m_pos) {
        m_pos += count;
    } else {
        m_windowStart += m_pos + count;
        m_pos = 0;
        if (m_memory) {
            // The memory window always starts at offset 0.
            m_pos = m_windowStart;
            m_windowStart = 0;
        } else {
            m_len = 0;
            m_seekNeeded = true;
        }
    }
    return true;
}

void TGLDCustomReadStream::RewindTo(std::int64_t offset) {
    m_error = false;
    if (m_memory) {
        m_pos = offset;  // the memory window always starts at offset 0
        return;
    }
    if (offset >= m_windowStart && offset <= m_windowStart + m_len) {
        m_pos = offset - m_windowStart;
        return;
    }
    // Outside the buffered bytes: the next read seeks there and fills the buffer anew.
    m_windowStart = offset;
    m_pos = m_len = 0;
    m_seekNeeded = true;
}

std::uint8_t TGLDCustomReadStream::ReadByte() {
    if (!m_error && !m_stop && m_pos < m_len) return m_data[m_pos++];
    std::uint8_t b = 0;
    return ReadBlock(&b, 1) == 1 ? b : 0;
}

std::uint16_t TGLDCustomReadStream::ReadWord() {
    std::uint8_t b[2];
    if (ReadBlock(b, 2) != 2) return 0;
    return static_cast<std::uint16_t>((b[0] << 8) | b[1]);
}

std::uint32_t TGLDCustomReadStream::ReadLong() {
    std::uint8_t b[4];
    if (ReadBlock(b, 4) != 4) return 0;
    return (std::uint32_t{b[0]} << 24) | (std::uint32_t{b[1]} << 16) | (std::uint32_t{b[2]} << 8) |
           b[3];
}

void TGLDCustomReadStream::ReportProgress(int percent) {
    if (percent <= m_lastPercent) return;
    m_lastPercent = percent;
    bool stop = false;
    Progress(percent, stop);
    if (stop) m_stop = true;
}

// ---------------------------------------------------------------------------------------
// TGLDCustomGraphicReadStream

void TGLDCustomGraphicReadStream::ReadGraphic(Bitmap* bitmap, TStream& source, std::int64_t size) {
    m_bitmap = bitmap;
    m_width = m_height = m_outputBits = m_bitDepth = 0;
    m_palette.reset();
    m_paletteCount = 0;
    m_pixelUnit = 0;
    m_pixelsPerUnitX = m_pixelsPerUnitY = 0;
    m_comment.clear();
    BeginRead(source, size);
    try {
        Decode();
    } catch (...) {
        EndRead();
        throw;
    }
    EndRead();
}

void TGLDCustomGraphicReadStream::SetupBitmap() {
    if (!m_bitmap) return;
    PixelFormat format = PixelFormat::pf24bit;
    switch (m_outputBits) {
        case 1:
            format = PixelFormat::pf1bit;
            break;
        case 4:
            format = PixelFormat::pf4bit;
            break;
        case 8:
            format = PixelFormat::pf8bit;
            break;
        default:
            format = PixelFormat::pf24bit;
            break;
    }
    *m_bitmap = Bitmap();
    *m_bitmap = Bitmap::uninitialized(m_width, m_height, format);
    // A truecolour picture may carry a suggested palette; a 24-bit Bitmap has no use for one.
    if (m_palette && m_outputBits <= 8) {
        m_bitmap->setPalette(
            std::vector<PaletteEntry>(m_palette->begin(), m_palette->begin() + m_paletteCount));
    }
}

// ---------------------------------------------------------------------------------------
// TGLDPNGReadStream

namespace {

constexpr std::uint32_t chunkType(const char (&s)[5]) {
    return (std::uint32_t(std::uint8_t(s[0])) << 24) | (std::uint32_t(std::uint8_t(s[1])) << 16) |
           (std::uint32_t(std::uint8_t(s[2])) << 8) | std::uint32_t(std::uint8_t(s[3]));
}

constexpr std::uint32_t kIHDR = chunkType("IHDR");
constexpr std::uint32_t kPLTE = chunkType("PLTE");
constexpr std::uint32_t kIDAT = chunkType("IDAT");
constexpr std::uint32_t kIEND = chunkType("IEND");
constexpr std::uint32_t ktRNS = chunkType("tRNS");
constexpr std::uint32_t kbKGD = chunkType("bKGD");
constexpr std::uint32_t kgAMA = chunkType("gAMA");
constexpr std::uint32_t kcHRM = chunkType("cHRM");
constexpr std::uint32_t ksBIT = chunkType("sBIT");
constexpr std::uint32_t kpHYs = chunkType("pHYs");
constexpr std::uint32_t ktIME = chunkType("tIME");
constexpr std::uint32_t ktEXt = chunkType("tEXt");
constexpr std::uint32_t kgIFg = chunkType("gIFg");
constexpr std::uint32_t ktpNG = chunkType("tpNG");

constexpr std::uint8_t kSignature[8] = {137, 80, 78, 71, 13, 10, 26, 10};
constexpr std::int64_t kInflateInput = 32768;
// Bytes of image data inflated at a time.
constexpr std::size_t kStageSize = 262144;

std::uint32_t be32(const std::uint8_t* p) {
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) |
           p[3];
}
unsigned be16(const std::uint8_t* p) {
    return (unsigned{p[0]} << 8) | p[1];
}

[[noreturn]] void fail(const char* message) {
    throw EGLDPNG(message);
}

const char* const kReadError = "Read Image (PNG): Read Error";

// Adam7: first column, first row, column step, row step of each pass.
constexpr int kPassX[7] = {0, 4, 0, 2, 0, 1, 0};
constexpr int kPassY[7] = {0, 0, 4, 0, 2, 0, 1};
constexpr int kPassDX[7] = {8, 8, 4, 4, 2, 2, 1};
constexpr int kPassDY[7] = {8, 8, 8, 4, 4, 2, 2};

// ---- filters (row excludes the filter-type byte; n bytes; D bytes per pixel) ----

template <int D>
void unfilterSub(std::uint8_t* row, std::size_t n) {
    for (std::size_t i = D; i < n; ++i) row[i] = static_cast<std::uint8_t>(row[i] + row[i - D]);
}

void unfilterUp(std::uint8_t* row, const std::uint8_t* prev, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) row[i] = static_cast<std::uint8_t>(row[i] + prev[i]);
}

template <int D>
void unfilterAverage(std::uint8_t* row, const std::uint8_t* prev, std::size_t n) {
    const std::size_t first = std::min<std::size_t>(D, n);
    for (std::size_t i = 0; i < first; ++i)
        row[i] = static_cast<std::uint8_t>(row[i] + (prev[i] >> 1));
    for (std::size_t i = D; i < n; ++i)
        row[i] = static_cast<std::uint8_t>(row[i] + ((row[i - D] + prev[i]) >> 1));
}

inline int paethPredict(int a, int b, int c) {
    // Nearest of a, b, c to a + b - c, ties going to a, then b; written so that the
    // compiler can pick with conditional moves instead of branches.
    const int p = b - c;
    const int q = a - c;
    const int pa = std::abs(p);
    const int pb = std::abs(q);
    const int pc = std::abs(p + q);
    int best = a, distance = pa;
    if (pb < distance) {
        best = b;
        distance = pb;
    }
    if (pc < distance) best = c;
    return best;
}

// One byte per pixel: every byte waits for the one before it. Paeth's choice depends on the
// byte to the left (a) only through comparisons with bounds that the row above fixes. With
// b above and c above-left, and d = b - c: when d >= 0 it is a if a >= b or a <= c - 2d,
// else b if a >= c - d/2 (rounded towards zero), else c; when d < 0, mirrored: a if
// a <= b or a >= c - 2d, else b if a <= c - d/2, else c. The bounds and the two other
// outcomes are worked out ahead for a piece of the row, leaving a few plain integer steps
// in the chain from one byte to the next.
struct PaethBounds {
    // a is chosen when a > keepAbove or a < keepBelow; otherwise the first outcome when
    // a > firstAbove, else the second. Outcomes are the stored byte plus the predictor.
    std::int16_t keepAbove, keepBelow, firstAbove;
    std::uint8_t first, second;
};

inline PaethBounds paethBounds(int b, int c, int x) {
    const int d = b - c;
    const int down = d >> 31;  // all ones when b < c
    const int e = (d ^ down) - down;
    const int swap = down & (b ^ c);
    return PaethBounds{static_cast<std::int16_t>(b - 1 + (down & (c + 2 * e - b))),
                       static_cast<std::int16_t>(c - 2 * e + 1 + (down & (b - c + 2 * e))),
                       static_cast<std::int16_t>(c - (e >> 1) - 1 + (down & (2 * (e >> 1) + 1))),
                       static_cast<std::uint8_t>(x + (b ^ swap)),
                       static_cast<std::uint8_t>(x + (c ^ swap))};
}

void unfilterPaeth1(std::uint8_t* row, const std::uint8_t* prev, std::size_t n) {
    constexpr std::size_t kPiece = 256;
    alignas(16) std::int16_t keepAbove[kPiece], keepBelow[kPiece], firstAbove[kPiece];
    alignas(16) std::uint8_t first[kPiece], second[kPiece];
    int a = 0;
    for (std::size_t start = 0; start < n; start += kPiece) {
        const std::size_t m = std::min(kPiece, n - start);
        const std::uint8_t* up = prev + start;
        std::uint8_t* x = row + start;
        std::size_t k = 0;
#if defined(__SSE2__)
        // Eight bytes at a time in 16-bit lanes; the same arithmetic as paethBounds.
        const __m128i zero = _mm_setzero_si128();
        const __m128i one = _mm_set1_epi16(1);
        const __m128i low = _mm_set1_epi16(0xFF);
        for (; k + 8 <= m; k += 8) {
            const __m128i b =
                _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(up + k)), zero);
            const int left = start + k > 0 ? up[static_cast<std::ptrdiff_t>(k) - 1] : 0;
            const __m128i c = _mm_insert_epi16(_mm_slli_si128(b, 2), left, 0);
            const __m128i xs =
                _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(x + k)), zero);
            const __m128i d = _mm_sub_epi16(b, c);
            const __m128i down = _mm_srai_epi16(d, 15);
            const __m128i e = _mm_sub_epi16(_mm_xor_si128(d, down), down);
            const __m128i e2 = _mm_add_epi16(e, e);
            const __m128i half = _mm_srai_epi16(e, 1);
            const __m128i swap = _mm_and_si128(down, _mm_xor_si128(b, c));
            const __m128i above = _mm_add_epi16(
                _mm_sub_epi16(b, one), _mm_and_si128(down, _mm_sub_epi16(_mm_add_epi16(c, e2), b)));
            const __m128i below =
                _mm_add_epi16(_mm_add_epi16(_mm_sub_epi16(c, e2), one),
                              _mm_and_si128(down, _mm_add_epi16(_mm_sub_epi16(b, c), e2)));
            const __m128i firstBound =
                _mm_add_epi16(_mm_sub_epi16(_mm_sub_epi16(c, half), one),
                              _mm_and_si128(down, _mm_add_epi16(_mm_add_epi16(half, half), one)));
            const __m128i p = _mm_and_si128(_mm_add_epi16(xs, _mm_xor_si128(b, swap)), low);
            const __m128i q = _mm_and_si128(_mm_add_epi16(xs, _mm_xor_si128(c, swap)), low);
            _mm_store_si128(reinterpret_cast<__m128i*>(keepAbove + k), above);
            _mm_store_si128(reinterpret_cast<__m128i*>(keepBelow + k), below);
            _mm_store_si128(reinterpret_cast<__m128i*>(firstAbove + k), firstBound);
            _mm_storel_epi64(reinterpret_cast<__m128i*>(first + k), _mm_packus_epi16(p, p));
            _mm_storel_epi64(reinterpret_cast<__m128i*>(second + k), _mm_packus_epi16(q, q));
        }
#endif
        for (; k < m; ++k) {
            const int c = start + k > 0 ? up[static_cast<std::ptrdiff_t>(k) - 1] : 0;
            const PaethBounds bounds = paethBounds(up[k], c, x[k]);
            keepAbove[k] = bounds.keepAbove;
            keepBelow[k] = bounds.keepBelow;
            firstAbove[k] = bounds.firstAbove;
            first[k] = bounds.first;
            second[k] = bounds.second;
        }
        // Masks of all ones stand for the comparisons, so that nothing here branches.
        for (k = 0; k < m; ++k) {
            const int keep = ((keepAbove[k] - a) | (a - keepBelow[k])) >> 31;
            const int firstOne = (firstAbove[k] - a) >> 31;
            const int other = second[k] ^ (firstOne & (first[k] ^ second[k]));
            const int own = (a + x[k]) & 0xFF;
            a = other ^ (keep & (own ^ other));
            x[k] = static_cast<std::uint8_t>(a);
        }
    }
}

template <int D>
void unfilterPaeth(std::uint8_t* row, const std::uint8_t* prev, std::size_t n) {
    if constexpr (D == 1) {
        unfilterPaeth1(row, prev, n);
        return;
    }
    const std::size_t first = std::min<std::size_t>(D, n);
    for (std::size_t i = 0; i < first; ++i) row[i] = static_cast<std::uint8_t>(row[i] + prev[i]);
    if (n <= static_cast<std::size_t>(D)) return;
    // Whole pixels at a time: the channels of one pixel do not depend on each other.
    int a[D], c[D];
    for (int k = 0; k < D; ++k) {
        a[k] = row[k];
        c[k] = prev[k];
    }
    std::size_t i = D;
    for (; i + D <= n; i += D) {
        for (int k = 0; k < D; ++k) {
            const int b = prev[i + k];
            const int v = (row[i + k] + paethPredict(a[k], b, c[k])) & 0xFF;
            row[i + k] = static_cast<std::uint8_t>(v);
            a[k] = v;
            c[k] = b;
        }
    }
    for (; i < n; ++i)
        row[i] = static_cast<std::uint8_t>(row[i] + paethPredict(row[i - D], prev[i], prev[i - D]));
}

#if defined(__SSE2__)
// Whole-pixel versions for 2 ... 8 bytes per pixel: each pixel depends on the one to its
// left, but its channels are independent, so one pixel is handled at a time in the lanes of
// an SSE2 register. Pixels are loaded and stored 4 or 8 bytes wide: the raw bytes of the
// next pixel are loaded before the current one is stored over them, and the rows have
// spare bytes past their end (see DecodePass) for the last pixel's wider load and store.

template <int D>
inline __m128i loadPixel(const std::uint8_t* p) {
    if constexpr (D <= 4) {
        std::uint32_t v;
        std::memcpy(&v, p, 4);
        return _mm_cvtsi32_si128(static_cast<int>(v));
    } else {
        return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p));
    }
}

template <int D>
inline void storePixel(std::uint8_t* p, __m128i v) {
    if constexpr (D <= 4) {
        const std::uint32_t x = static_cast<std::uint32_t>(_mm_cvtsi128_si32(v));
        std::memcpy(p, &x, 4);
    } else {
        _mm_storel_epi64(reinterpret_cast<__m128i*>(p), v);
    }
}

inline __m128i abs16(__m128i x) {
    return _mm_max_epi16(x, _mm_sub_epi16(_mm_setzero_si128(), x));
}

inline __m128i select16(__m128i mask, __m128i yes, __m128i no) {
    return _mm_or_si128(_mm_and_si128(mask, yes), _mm_andnot_si128(mask, no));
}

// Paeth over 16-bit lanes, with the absolute value and the lane select of Ops (SSE2 or
// SSE4.1). Ties go to a, then b, then c: b replaces a only when strictly nearer, and c
// replaces that choice only when strictly nearer still.
template <int D, class Ops>
[[gnu::always_inline]] inline void unfilterPaethLanes(std::uint8_t* row, const std::uint8_t* prev,
                                                      std::size_t n) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i low = _mm_set1_epi16(0xFF);
    __m128i a = zero, c = zero;  // left and upper-left, as 16-bit lanes
    __m128i next = loadPixel<D>(row);
    for (std::size_t i = 0; i < n; i += D) {
        const __m128i x = _mm_unpacklo_epi8(next, zero);
        next = loadPixel<D>(row + i + D);
        const __m128i b = _mm_unpacklo_epi8(loadPixel<D>(prev + i), zero);
        const __m128i bc = _mm_sub_epi16(b, c);
        const __m128i ac = _mm_sub_epi16(a, c);
        const __m128i pa = Ops::abs(bc);
        const __m128i pb = Ops::abs(ac);
        const __m128i pc = Ops::abs(_mm_add_epi16(bc, ac));
        const __m128i best = Ops::select(_mm_cmplt_epi16(pb, pa), b, a);
        const __m128i distance = _mm_min_epi16(pa, pb);
        const __m128i nearest = Ops::select(_mm_cmplt_epi16(pc, distance), c, best);
        const __m128i v = _mm_and_si128(_mm_add_epi16(x, nearest), low);
        storePixel<D>(row + i, _mm_packus_epi16(v, v));
        a = v;
        c = b;
    }
}

struct Sse2Lanes {
    static __m128i abs(__m128i v) { return abs16(v); }
    static __m128i select(__m128i mask, __m128i yes, __m128i no) { return select16(mask, yes, no); }
};

template <int D>
void unfilterPaethSimd(std::uint8_t* row, const std::uint8_t* prev, std::size_t n) {
    unfilterPaethLanes<D, Sse2Lanes>(row, prev, n);
}

#if defined(__x86_64__) || defined(__i386__)
// SSE4.1's absolute value and blend shorten the chain from one pixel to the next by about a
// third.
struct Sse41Lanes {
    __attribute__((target("sse4.1"))) static __m128i abs(__m128i v) { return _mm_abs_epi16(v); }
    __attribute__((target("sse4.1"))) static __m128i select(__m128i mask, __m128i yes, __m128i no) {
        return _mm_blendv_epi8(no, yes, mask);
    }
};

template <int D>
__attribute__((target("sse4.1"))) void unfilterPaethSse41(std::uint8_t* row,
                                                          const std::uint8_t* prev, std::size_t n) {
    unfilterPaethLanes<D, Sse41Lanes>(row, prev, n);
}

bool hasSse41() {
    static const bool has = __builtin_cpu_supports("sse4.1");
    return has;
}
#endif

template <int D>
void unfilterAverageSimd(std::uint8_t* row, const std::uint8_t* prev, std::size_t n) {
    const __m128i one = _mm_set1_epi8(1);
    __m128i a = _mm_setzero_si128();
    __m128i next = loadPixel<D>(row);
    for (std::size_t i = 0; i < n; i += D) {
        const __m128i x = next;
        next = loadPixel<D>(row + i + D);
        const __m128i b = loadPixel<D>(prev + i);
        // (a + b) >> 1 without overflow: the rounded-up average less the lost low bit.
        const __m128i avg =
            _mm_sub_epi8(_mm_avg_epu8(a, b), _mm_and_si128(_mm_xor_si128(a, b), one));
        a = _mm_add_epi8(x, avg);
        storePixel<D>(row + i, a);
    }
}

template <int D>
void unfilterSubSimd(std::uint8_t* row, std::size_t n) {
    __m128i a = _mm_setzero_si128();
    __m128i next = loadPixel<D>(row);
    for (std::size_t i = 0; i < n; i += D) {
        a = _mm_add_epi8(next, a);
        next = loadPixel<D>(row + i + D);
        storePixel<D>(row + i, a);
    }
}
#endif

template <int D>
bool unfilterD(int type, std::uint8_t* row, const std::uint8_t* prev, std::size_t n,
               [[maybe_unused]] bool sse41) {
#if defined(__SSE2__)
    // Rows always hold whole pixels at 8 bits per sample and more.
    if constexpr (D >= 2) {
        switch (type) {
            case 0:
                return true;
            case 1:
                unfilterSubSimd<D>(row, n);
                return true;
            case 2:
                unfilterUp(row, prev, n);
                return true;
            case 3:
                unfilterAverageSimd<D>(row, prev, n);
                return true;
            case 4:
#if defined(__x86_64__) || defined(__i386__)
                if (sse41 && hasSse41()) {
                    unfilterPaethSse41<D>(row, prev, n);
                    return true;
                }
#endif
                unfilterPaethSimd<D>(row, prev, n);
                return true;
            default:
                return false;
        }
    }
#endif
    switch (type) {
        case 0:
            return true;
        case 1:
            unfilterSub<D>(row, n);
            return true;
        case 2:
            unfilterUp(row, prev, n);
            return true;
        case 3:
            unfilterAverage<D>(row, prev, n);
            return true;
        case 4:
            unfilterPaeth<D>(row, prev, n);
            return true;
        default:
            return false;
    }
}

// sse41: whether the SSE4.1 code may be used where the processor has it.
bool unfilter(int distance, int type, std::uint8_t* row, const std::uint8_t* prev, std::size_t n,
              bool sse41) {
    switch (distance) {
        case 1:
            return unfilterD<1>(type, row, prev, n, sse41);
        case 2:
            return unfilterD<2>(type, row, prev, n, sse41);
        case 3:
            return unfilterD<3>(type, row, prev, n, sse41);
        case 4:
            return unfilterD<4>(type, row, prev, n, sse41);
        case 6:
            return unfilterD<6>(type, row, prev, n, sse41);
        default:
            return unfilterD<8>(type, row, prev, n, sse41);
    }
}

// ---- row converters: PNG samples of `pixels` pixels → output pixels and inverted alpha ----

using RowConverter = void (*)(const std::uint8_t* src, std::size_t srcBytes, std::uint8_t* dst,
                              std::uint8_t* alpha, int pixels);

void convertCopy(const std::uint8_t* src, std::size_t srcBytes, std::uint8_t* dst, std::uint8_t*,
                 int) {
    std::memcpy(dst, src, srcBytes);
}

// Four 2-bit samples per byte become two bytes of two 4-bit samples each.
void convert2To4(const std::uint8_t* src, std::size_t srcBytes, std::uint8_t* dst, std::uint8_t*,
                 int) {
    for (std::size_t i = 0; i < srcBytes; ++i) {
        const unsigned b = src[i];
        dst[2 * i] = static_cast<std::uint8_t>(((b >> 6) << 4) | ((b >> 4) & 3));
        dst[2 * i + 1] = static_cast<std::uint8_t>((((b >> 2) & 3) << 4) | (b & 3));
    }
}

void convertGrey16(const std::uint8_t* src, std::size_t, std::uint8_t* dst, std::uint8_t*,
                   int pixels) {
    for (int x = 0; x < pixels; ++x) dst[x] = src[2 * x];
}

template <int Step>
void convertGreyAlpha(const std::uint8_t* src, std::size_t, std::uint8_t* dst, std::uint8_t* alpha,
                      int pixels) {
    // Step is the bytes per sample: 1 at depth 8, 2 at depth 16 (high byte first).
    for (int x = 0; x < pixels; ++x) {
        dst[x] = src[2 * Step * x];
        alpha[x] = static_cast<std::uint8_t>(255 - src[2 * Step * x + Step]);
    }
}

template <int Step>
void convertRgb(const std::uint8_t* src, std::size_t, std::uint8_t* dst, std::uint8_t*,
                int pixels) {
    for (int x = 0; x < pixels; ++x) {
        const std::uint8_t* s = src + 3 * Step * x;
        std::uint8_t* d = dst + 3 * x;
        d[0] = s[2 * Step];
        d[1] = s[Step];
        d[2] = s[0];
    }
}

#if defined(__x86_64__) || defined(__i386__)
// Red and blue change places four pixels at a time with one byte shuffle (SSSE3). Each
// step stores 16 bytes of which 12 are its pixels, so it stops while the row has at least
// two more pixels beyond them; the rest goes one pixel at a time.
__attribute__((target("ssse3"))) void convertRgb8Ssse3(const std::uint8_t* src, std::size_t,
                                                       std::uint8_t* dst, std::uint8_t*,
                                                       int pixels) {
    const __m128i order = _mm_setr_epi8(2, 1, 0, 5, 4, 3, 8, 7, 6, 11, 10, 9, 12, 13, 14, 15);
    int x = 0;
    for (; x + 6 <= pixels; x += 4) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 3 * x));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 3 * x), _mm_shuffle_epi8(v, order));
    }
    convertRgb<1>(src + 3 * x, 0, dst + 3 * x, nullptr, pixels - x);
}
#endif

// The converter for 8-bit RGB rows: the byte shuffle where it is allowed and the processor
// has it (looked up once).
RowConverter rgb8Converter([[maybe_unused]] bool ssse3) {
#if defined(__x86_64__) || defined(__i386__)
    static const bool has = __builtin_cpu_supports("ssse3");
    return ssse3 && has ? convertRgb8Ssse3 : convertRgb<1>;
#else
    return convertRgb<1>;
#endif
}

template <int Step>
void convertRgba(const std::uint8_t* src, std::size_t, std::uint8_t* dst, std::uint8_t* alpha,
                 int pixels) {
    for (int x = 0; x < pixels; ++x) {
        const std::uint8_t* s = src + 4 * Step * x;
        std::uint8_t* d = dst + 3 * x;
        d[0] = s[2 * Step];
        d[1] = s[Step];
        d[2] = s[0];
        alpha[x] = static_cast<std::uint8_t>(255 - s[3 * Step]);
    }
}

// Writes `pixels` packed output pixels to columns x0, x0 + dx, ... of an output row.
void placePixels(const std::uint8_t* src, std::uint8_t* row, int bits, int pixels, int x0, int dx) {
    switch (bits) {
        case 24:
            for (int i = 0; i < pixels; ++i) {
                std::uint8_t* d = row + 3 * static_cast<std::size_t>(x0 + i * dx);
                d[0] = src[3 * i];
                d[1] = src[3 * i + 1];
                d[2] = src[3 * i + 2];
            }
            break;
        case 8:
            for (int i = 0; i < pixels; ++i) row[x0 + i * dx] = src[i];
            break;
        case 4:
            for (int i = 0; i < pixels; ++i) {
                const unsigned v = (i & 1) ? (src[i >> 1] & 0x0F) : (src[i >> 1] >> 4);
                const int x = x0 + i * dx;
                std::uint8_t& d = row[x >> 1];
                d = (x & 1) ? static_cast<std::uint8_t>((d & 0xF0) | v)
                            : static_cast<std::uint8_t>((d & 0x0F) | (v << 4));
            }
            break;
        default:
            for (int i = 0; i < pixels; ++i) {
                const unsigned v = (src[i >> 3] >> (7 - (i & 7))) & 1;
                const int x = x0 + i * dx;
                const unsigned bit = 0x80u >> (x & 7);
                std::uint8_t& d = row[x >> 3];
                d = static_cast<std::uint8_t>(v ? (d | bit) : (d & ~bit));
            }
            break;
    }
}

std::size_t bytesFor(std::int64_t pixels, int bits) {
    return static_cast<std::size_t>((pixels * bits + 7) / 8);
}

// The stored rows of one Adam7 pass, or of the whole picture when it is not interlaced.
struct PassShape {
    int x0, y0, dx, dy;
    int width;  // pixels per row
    int rows;
    std::size_t rowBytes;  // without the filter-type byte
    std::uint64_t bytes() const { return static_cast<std::uint64_t>(rows) * (rowBytes + 1); }
};

PassShape passShape(bool interlaced, int pass, int width, int height, int bits) {
    PassShape s{};
    s.x0 = interlaced ? kPassX[pass] : 0;
    s.y0 = interlaced ? kPassY[pass] : 0;
    s.dx = interlaced ? kPassDX[pass] : 1;
    s.dy = interlaced ? kPassDY[pass] : 1;
    s.width = width > s.x0 ? (width - s.x0 + s.dx - 1) / s.dx : 0;
    s.rows = height > s.y0 ? (height - s.y0 + s.dy - 1) / s.dy : 0;
    s.rowBytes = bytesFor(s.width, bits);
    return s;
}

// Inflating the whole picture in one call holds its compressed stream and its stored rows at
// once, so both sizes are settled before either is allocated. The rows' size follows from the
// header (which MaxPixels bounds) and is capped here too; the compressed size is the sum of
// the IDAT lengths, and the data is not gathered unless it could inflate to the rows (deflate
// expands at most 1032-fold: a 258-byte match coded in two bits) nor when it is much larger
// than they are (stored blocks add 5 bytes in 65535). A picture that passes holds its rows
// and a little more than as much again, and a few bytes cannot make the reader allocate much.
constexpr std::size_t kRowSlack = 16;
constexpr std::uint64_t kOneShotMaxRaw = std::uint64_t{1} << 30;
constexpr std::uint64_t kMaxExpansion = 1032;
std::uint64_t maxCompressed(std::uint64_t raw) {
    return raw + raw / 4 + 65536;
}

struct DecompressorFree {
    void operator()(libdeflate_decompressor* d) const { libdeflate_free_decompressor(d); }
};

}  // namespace

struct TGLDPNGReadStream::Inflater {
    z_stream stream{};
    bool open = false;
    ~Inflater() {
        if (open) inflateEnd(&stream);
    }
};

TGLDPNGReadStream::TGLDPNGReadStream() = default;
TGLDPNGReadStream::~TGLDPNGReadStream() = default;

void TGLDPNGReadStream::ResetState() {
    m_chunkLeft = 0;
    m_headerSeen = m_imageDone = m_endSeen = m_paletteSeen = m_privateSeen = false;
    m_transparencySeen = false;
    m_colorType = m_compression = m_filter = m_interlace = 0;
    m_alphaChannel = false;
    m_samples = 1;
    m_paletteAlpha.fill(255);
    m_transparentColor = -1;
    m_backgroundColor = -1;
    m_gamma = 0;
    m_significantBits = 0;
    m_transparentEnabled = false;
    m_needPaletteMask = false;
    m_maskFilled = false;
    m_mask = nullptr;
    m_rowsDone = 0;
    m_oneShotUsed = false;
    if (m_time) *m_time = TGLDPNGTime{};
    if (m_chromaticity) m_chromaticity->fill(0);
    if (m_gif) m_gif->fill(0);
}

void TGLDPNGReadStream::Decode() {
    ResetState();
    ReportProgress(0);

    std::uint8_t signature[8];
    if (ReadBlock(signature, 8) != 8 || std::memcmp(signature, kSignature, 8) != 0)
        fail("PNG LoadStream: Not PNG Format");

    const std::int64_t total = std::max<std::int64_t>(1, TotalSize());
    while (!ErrorFlag() && !StopFlag() && !m_endSeen) {
        const std::uint32_t length = ReadLong();
        const std::uint32_t type = ReadLong();
        if (ErrorFlag()) break;
        m_chunkLeft = length;
        switch (type) {
            case kIHDR:
                ReadHeader();
                break;
            case kPLTE:
                ReadPalette();
                break;
            case ktRNS:
                ReadTransparency();
                break;
            case kbKGD:
                ReadBackground();
                break;
            case kgAMA:
                if (m_headerSeen && !m_paletteSeen && !m_imageDone) {
                    std::uint8_t b[4];
                    std::size_t got = 0;
                    ReadChunkData(b, sizeof b, got);
                    if (got == 4) m_gamma = be32(b) / 100000.0;
                }
                break;
            case kcHRM:
                if (m_headerSeen && !m_paletteSeen && !m_imageDone && length == 32 &&
                    m_chromaticity) {
                    std::uint8_t b[32];
                    std::size_t got = 0;
                    ReadChunkData(b, sizeof b, got);
                    if (got == 32)
                        for (int i = 0; i < 8; ++i) (*m_chromaticity)[i] = be32(b + 4 * i);
                }
                break;
            case ksBIT:
                ReadSignificantBits();
                break;
            case kpHYs:
                if (m_headerSeen && !m_imageDone) {
                    std::uint8_t b[9];
                    std::size_t got = 0;
                    ReadChunkData(b, sizeof b, got);
                    if (got == 9) {
                        m_pixelsPerUnitX = be32(b);
                        m_pixelsPerUnitY = be32(b + 4);
                        m_pixelUnit = b[8];
                    }
                }
                break;
            case ktIME:
                if (length == 7 && m_time) {
                    std::uint8_t b[7];
                    std::size_t got = 0;
                    ReadChunkData(b, sizeof b, got);
                    if (got == 7) {
                        m_time->year = static_cast<std::uint16_t>(be16(b));
                        m_time->month = b[2];
                        m_time->day = b[3];
                        m_time->hour = b[4];
                        m_time->minute = b[5];
                        m_time->second = b[6];
                    }
                }
                break;
            case ktEXt:
                ReadText();
                break;
            case kgIFg:
                if (m_headerSeen && !m_paletteSeen && !m_imageDone && length == 4 && m_gif) {
                    std::uint8_t b[4];
                    std::size_t got = 0;
                    ReadChunkData(b, sizeof b, got);
                    if (got == 4) std::memcpy(m_gif->data(), b, 4);
                }
                break;
            case ktpNG:
                ReadPrivate();
                break;
            case kIDAT:
                // Image data before the header has nothing to decode into: it is skipped
                // like the data after the image.
                if (m_headerSeen && !m_imageDone) ReadImage();
                break;
            case kIEND:
                m_endSeen = true;
                break;
            default:
                break;
        }
        if (m_chunkLeft > 0) Skip(m_chunkLeft);
        m_chunkLeft = 0;
        Skip(4);  // CRC, never compared
        if (!m_imageDone) ReportProgress(static_cast<int>(BytesConsumed() * 30 / total));
    }

    // Finish.
    if (m_bitmap && m_imageDone && !ErrorFlag() && !StopFlag() && !m_alphaChannel &&
        m_transparentColor != -1)
        m_transparentEnabled = true;
    if (m_needPaletteMask && m_mask && m_imageDone) FillPaletteMask();
    ReportProgress(100);
}

void TGLDPNGReadStream::ReadChunkData(std::uint8_t* dest, std::size_t capacity, std::size_t& got) {
    got = 0;
    std::memset(dest, 0, capacity);
    const std::size_t n = std::min<std::size_t>(m_chunkLeft, capacity);
    if (n == 0) return;
    if (ReadBlock(dest, static_cast<std::int64_t>(n)) != static_cast<std::int64_t>(n)) {
        m_chunkLeft = 0;
        return;
    }
    m_chunkLeft -= static_cast<std::uint32_t>(n);
    got = n;
}

void TGLDPNGReadStream::ReadHeader() {
    if (m_headerSeen) fail("Read Header(PNG): appear two IHDR");
    std::uint8_t b[13];
    std::size_t got = 0;
    ReadChunkData(b, sizeof b, got);
    m_headerSeen = true;
    if (ErrorFlag()) return;  // the file ends inside the header: reading ends quietly
    const std::uint32_t width = be32(b);
    const std::uint32_t height = be32(b + 4);
    m_bitDepth = b[8];
    m_colorType = b[9];
    m_compression = b[10];
    m_filter = b[11];
    m_interlace = b[12];

    const int low = m_colorType & 7;
    // Only 0, 2, 3, 4 and 6 exist; a value with higher bits set is no colour type either.
    if (low == 1 || low == 5 || low == 7 || m_colorType > 6)
        fail("Read Header(PNG): Error ColorType");
    if (m_compression >= 2) fail("Read Header(PNG): not support Compression");
    if (m_filter >= 2) fail("Read Header(PNG): not supprt Filter");
    if (m_interlace >= 2) fail("Read Header(PNG): not interlace type");
    if (width == 0 || height == 0 || width > 0x7FFFFFFFu || height > 0x7FFFFFFFu)
        fail("Read Header(PNG): Error Image Size");
    if (static_cast<std::int64_t>(width) * static_cast<std::int64_t>(height) > MaxPixels)
        fail("Read Header(PNG): Image Too Large");
    m_width = static_cast<int>(width);
    m_height = static_cast<int>(height);

    m_alphaChannel = m_colorType == 4 || m_colorType == 6;
    switch (m_colorType) {
        case 2:
            m_samples = 3;
            break;
        case 4:
            m_samples = 2;
            break;
        case 6:
            m_samples = 4;
            break;
        default:
            m_samples = 1;
            break;
    }
}

void TGLDPNGReadStream::ReadPalette() {
    if (!m_headerSeen || m_imageDone || m_paletteSeen || m_colorType == 0 || m_colorType == 4)
        return;
    std::uint8_t b[768];
    std::size_t got = 0;
    ReadChunkData(b, sizeof b, got);
    if (got == 0) return;
    m_paletteSeen = true;
    if (!m_palette) m_palette = std::make_unique<std::array<PaletteEntry, 256>>();
    m_paletteCount = static_cast<int>(got / 3);
    for (int i = 0; i < m_paletteCount; ++i)
        (*m_palette)[i] = PaletteEntry{b[3 * i + 2], b[3 * i + 1], b[3 * i], 0};
}

// A grey or RGB sample of tRNS or bKGD as a colour value.
std::int32_t TGLDPNGReadStream::SampleColor(const std::uint8_t* data, std::size_t got) const {
    if (m_colorType == 0 || m_colorType == 4) {
        if (got < 2) return -1;
        const unsigned sample = be16(data);
        unsigned v;
        if (m_bitDepth == 16) {
            v = sample >> 8;
        } else if (m_bitDepth == 1 || m_bitDepth == 2 || m_bitDepth == 4) {
            // Low-depth grey decodes with a ramp palette (0, 85, 170, 255 at depth 2, ...);
            // the colour is scaled the same way so that it names the colour on screen.
            const unsigned max = (1u << m_bitDepth) - 1;
            v = (sample & max) * (255 / max);
        } else {
            v = sample & 0xFF;
        }
        return static_cast<std::int32_t>(v | (v << 8) | (v << 16));
    }
    if (got < 6) return -1;
    const int shift = m_bitDepth == 16 ? 8 : 0;
    const unsigned r = (be16(data) >> shift) & 0xFF;
    const unsigned g = (be16(data + 2) >> shift) & 0xFF;
    const unsigned bl = (be16(data + 4) >> shift) & 0xFF;
    return static_cast<std::int32_t>(r | (g << 8) | (bl << 16));
}

void TGLDPNGReadStream::ReadTransparency() {
    if (!m_headerSeen || m_imageDone || m_alphaChannel) return;
    if (m_colorType == 3) {
        m_transparencySeen = true;
        // One alpha byte per palette entry; bytes beyond the palette are ignored.
        std::uint8_t b[256];
        std::size_t got = 0;
        ReadChunkData(b, static_cast<std::size_t>(m_paletteCount), got);
        std::copy(b, b + got, m_paletteAlpha.begin());
        return;
    }
    std::uint8_t b[6];
    std::size_t got = 0;
    ReadChunkData(b, sizeof b, got);
    const std::int32_t colour = SampleColor(b, got);
    if (colour != -1) m_transparentColor = colour;
}

void TGLDPNGReadStream::ReadBackground() {
    if (!m_headerSeen) return;
    std::uint8_t b[6];
    std::size_t got = 0;
    ReadChunkData(b, sizeof b, got);
    if (m_colorType == 3) {
        if (got >= 1) m_backgroundColor = 0x01000000 + b[0];
        return;
    }
    const std::int32_t colour = SampleColor(b, got);
    if (colour != -1) m_backgroundColor = colour;
}

void TGLDPNGReadStream::ReadSignificantBits() {
    if (!m_headerSeen || m_paletteSeen || m_imageDone) return;
    if (m_colorType != 2 && m_colorType != 3 && m_colorType != 6) return;
    std::uint8_t b[4];
    std::size_t got = 0;
    ReadChunkData(b, sizeof b, got);
    const std::size_t need = m_colorType == 6 ? 4 : 3;
    if (got < need) return;
    std::uint32_t bits = b[0] | (std::uint32_t{b[1]} << 8) | (std::uint32_t{b[2]} << 16);
    if (m_colorType == 6) bits |= std::uint32_t{b[3]} << 24;
    m_significantBits = bits;
}

void TGLDPNGReadStream::ReadText() {
    const std::uint32_t length = m_chunkLeft;
    if (length == 0) return;
    if (length > Remaining()) return;  // the chunk loop's skip ends reading quietly
    // Once the kept comment is full, further text chunks are skipped whole.
    if (m_comment.size() >= kMaxComment) return;
    // The chunk is read in pieces, so a huge declared length costs no memory; only the
    // first bytes of the keyword matter and the kept comment is bounded.
    static constexpr char kKeyword[] = "Comment";
    constexpr std::size_t kKeywordLength = sizeof kKeyword - 1;
    std::size_t keywordLength = 0;
    bool keywordDone = false;
    bool isComment = false;
    bool textSeen = false;
    std::uint8_t piece[4096];
    while (m_chunkLeft > 0) {
        std::size_t got = 0;
        ReadChunkData(piece, std::min<std::size_t>(sizeof piece, m_chunkLeft), got);
        if (got == 0) return;
        std::size_t i = 0;
        if (!keywordDone) {
            for (; i < got; ++i) {
                if (piece[i] == 0) {
                    keywordDone = true;
                    isComment = keywordLength == kKeywordLength;
                    ++i;
                    break;
                }
                if (keywordLength < kKeywordLength &&
                    piece[i] == std::uint8_t(kKeyword[keywordLength]))
                    ++keywordLength;
                else
                    keywordLength = kKeywordLength + 1;  // not "Comment"
            }
        }
        if (isComment && i < got) {
            if (!textSeen) {
                textSeen = true;
                if (!m_comment.empty()) m_comment += "\r\n";
            }
            const std::size_t room =
                m_comment.size() < kMaxComment ? kMaxComment - m_comment.size() : 0;
            const std::size_t n = std::min(got - i, room);
            m_comment.append(reinterpret_cast<const char*>(piece + i), n);
        }
    }
    if (textSeen) m_comment += "\r\n";
}

void TGLDPNGReadStream::ReadPrivate() {
    if (!m_headerSeen || m_imageDone || m_privateSeen) return;
    m_privateSeen = true;
    std::uint8_t b[6];
    std::size_t got = 0;
    ReadChunkData(b, sizeof b, got);
    // "DOD3" is followed by two flag bytes that this program does not act upon.
}

void TGLDPNGReadStream::ChooseOutputFormat() {
    const int d = m_bitDepth;
    switch (m_colorType) {
        case 0:
            if (d == 1 || d == 4 || d == 8)
                m_outputBits = d;
            else if (d == 2)
                m_outputBits = 4;
            else if (d == 16)
                m_outputBits = 8;
            else
                fail("Read Header(PNG): Error Bitdepth");
            break;
        case 4:
            if (d == 8 || d == 16)
                m_outputBits = 8;
            else if (d == 1 || d == 2 || d == 4)
                fail("Read Header(PNG): not Use AlphaChannel");
            else
                fail("Read Header(PNG): Error Bitdepth");
            break;
        case 2:
        case 6:
            if (d == 8 || d == 16)
                m_outputBits = 24;
            else
                fail("Read Header(PNG): Error BitDepth");
            break;
        default:
            if (d == 1 || d == 4 || d == 8)
                m_outputBits = d;
            else if (d == 2)
                m_outputBits = 4;
            else
                fail("Read Header(PNG): Error BitDepth");
            break;
    }
}

void TGLDPNGReadStream::SetupBitmap() {
    if (m_colorType == 3 && m_transparencySeen) {
        int zeros = 0, opaque = 0, index = -1;
        for (int i = 0; i < 256; ++i) {
            if (m_paletteAlpha[i] == 0) {
                ++zeros;
                index = i;
            } else if (m_paletteAlpha[i] == 255) {
                ++opaque;
            }
        }
        if (zeros == 1 && opaque == 255)
            m_transparentColor = 0x01000000 + index;
        else
            m_needPaletteMask = true;
    }
    if (!m_bitmap) return;
    TGLDCustomGraphicReadStream::SetupBitmap();
    if ((m_colorType == 0 || m_colorType == 4) && m_outputBits <= 8) {
        static constexpr int kRamp[17] = {0, 2, 4, 0, 16, 0, 0, 0, 256, 0, 0, 0, 0, 0, 0, 0, 256};
        m_bitmap->setPalette(greyPalette(kRamp[m_bitDepth]));
    }
    if ((m_alphaChannel || m_needPaletteMask) && m_maskTarget) {
        m_mask = m_maskTarget;
        *m_mask = Bitmap();
        *m_mask = m_alphaChannel && m_interlace == 0
                      ? Bitmap::uninitialized(m_width, m_height, PixelFormat::pf8bit)
                      : Bitmap(m_width, m_height, PixelFormat::pf8bit);
        m_mask->setPalette(greyPalette(256));
    }
    // An interlaced picture is complete only after the last pass: start from zero. Rows of
    // a plain one are written in order, and whatever is not reached is zeroed on the way out.
    if (m_interlace != 0) std::memset(m_bitmap->bits(), 0, m_bitmap->sizeInBytes());
}

void TGLDPNGReadStream::ZeroRowsFrom(int y) {
    if (!m_bitmap || m_bitmap->isEmpty()) return;
    for (int r = y; r < m_height; ++r) std::memset(m_bitmap->scanLine(r), 0, m_bitmap->stride());
    if (m_mask && m_alphaChannel)
        for (int r = y; r < m_height; ++r) std::memset(m_mask->scanLine(r), 0, m_mask->stride());
}

void TGLDPNGReadStream::ReadImage() {
    ChooseOutputFormat();
    SetupBitmap();
    if (!m_bitmap) {
        // Nothing to decode into: the image data is skipped.
        m_imageDone = true;
        return;
    }

    const bool interlaced = m_interlace != 0;
    const int bits = m_bitDepth * m_samples;
    int passes[7];
    int passCount = 0;
    std::int64_t totalRows = 0;
    std::uint64_t rawSize = 0;
    for (int p = 0; p < (interlaced ? 7 : 1); ++p) {
        const PassShape shape = passShape(interlaced, p, m_width, m_height, bits);
        if (shape.width == 0 || shape.rows == 0) continue;  // empty pass
        passes[passCount++] = p;
        totalRows += shape.rows;
        rawSize += shape.bytes();
    }

    const int basePercent = static_cast<int>(
        std::min<std::int64_t>(30, BytesConsumed() * 30 / std::max<std::int64_t>(1, TotalSize())));

    PixelMemory inflated;
    if (OneShotInflate) {
        const std::int64_t dataStart = BytesConsumed();
        inflated = InflateAtOnce(rawSize, passes, passCount);
        if (!inflated) RewindTo(dataStart);
    }
    m_oneShotUsed = inflated != nullptr;
    Inflater z;
    if (!inflated) {
        if (inflateInit(&z.stream) != Z_OK) fail("PNG LoadStream: Error ZLIB");
        z.open = true;
    }

    std::int64_t rowNumber = 0;
    std::uint64_t offset = 0;
    try {
        for (int i = 0; i < passCount && !StopFlag(); ++i) {
            DecodePass(z, inflated ? inflated.get() + offset : nullptr, passes[i], rowNumber,
                       totalRows, basePercent);
            offset += passShape(interlaced, passes[i], m_width, m_height, bits).bytes();
        }
    } catch (...) {
        if (m_interlace == 0) ZeroRowsFrom(m_rowsDone);
        throw;
    }
    if (StopFlag()) {
        if (m_interlace == 0) ZeroRowsFrom(m_rowsDone);
        return;
    }
    m_imageDone = true;
    if (m_mask && m_alphaChannel) m_maskFilled = true;
}

// Inflates the picture's stored rows (rawSize bytes, every pass) in one call over all its IDAT
// chunks, and leaves the reader after the data of the last one, as if the streaming inflater
// had read the rows and the chunk loop had skipped the rest. Returns null, the reader
// anywhere in the image data, whenever the streaming inflater might end differently: the
// chunks run past the limits above or are cut short, the stream is damaged or holds other
// than exactly the rows (zlib stops reading once it has them, so it accepts trailing data,
// a bad checksum or a missing end, where the one call does not), or a row has an unknown
// filter. The streaming inflater then decodes from the start and says what is wrong.
//
// libdeflate also accepts a few codes that zlib refuses: distance codes 30 and 31, length
// codes 286 and 287 (read as length 258), and more than 286 length or 30 distance codes in a
// block header. No encoder writes them, but damage can: one flipped bit turns length code 285
// into 286, which libdeflate reads as the same length, so the checksum still holds. Such a
// picture decodes here where the streaming inflater stops with a read error. Telling them
// apart would take a second pass that decodes every code, a good part of what the one call
// saves.
PixelMemory TGLDPNGReadStream::InflateAtOnce(std::uint64_t rawSize, const int* passes,
                                             int passCount) {
    if (rawSize > kOneShotMaxRaw) return nullptr;
    const std::int64_t start = BytesConsumed();

    // The sizes first: the IDAT chunks that follow one another from here, up to another chunk
    // or the end of the data (which the chunk loop then meets as it would have).
    std::uint64_t compressed = 0;
    std::int64_t dataEnd = start;
    std::uint32_t length = m_chunkLeft;
    for (;;) {
        compressed += length;
        if (compressed > maxCompressed(rawSize)) return nullptr;
        if (length > 0 && !Skip(length)) return nullptr;
        dataEnd = BytesConsumed();
        Skip(4);  // CRC
        const std::uint32_t nextLength = ReadLong();
        const std::uint32_t type = ReadLong();
        if (ErrorFlag() || type != kIDAT) break;
        length = nextLength;
    }
    if (compressed < 2 || rawSize > kMaxExpansion * compressed + 258) return nullptr;

    // The last row's unfiltering may read and write a few bytes past its end.
    PixelMemory in = allocatePixelMemory(compressed, kScratchHugePagesFrom);
    PixelMemory raw = allocatePixelMemory(rawSize + kRowSlack, kScratchHugePagesFrom);
    if (!in || !raw) return nullptr;
    RewindTo(start);
    std::uint64_t got = 0;
    length = m_chunkLeft;
    for (;;) {
        if (length > 0 && ReadBlock(in.get() + got, length) != length) return nullptr;
        got += length;
        if (got == compressed) break;
        Skip(4);
        length = ReadLong();
        ReadLong();  // IDAT, as found above
        if (ErrorFlag()) return nullptr;
    }

    // zlib keeps only the window that the stream's header declares from one call to the next,
    // so a stream that declares a small one and reaches further back may fail there.
    const unsigned windowBits = (in[0] >> 4) + 8u;
    if ((in[0] & 0x0F) == 8 && windowBits < 15 && rawSize > (std::uint64_t{1} << windowBits))
        return nullptr;

    const std::unique_ptr<libdeflate_decompressor, DecompressorFree> decompressor(
        libdeflate_alloc_decompressor());
    if (!decompressor ||
        libdeflate_zlib_decompress(decompressor.get(), in.get(), compressed, raw.get(), rawSize,
                                   nullptr) != LIBDEFLATE_SUCCESS)
        return nullptr;

    const bool interlaced = m_interlace != 0;
    const int bits = m_bitDepth * m_samples;
    std::uint64_t offset = 0;
    for (int i = 0; i < passCount; ++i) {
        const PassShape shape = passShape(interlaced, passes[i], m_width, m_height, bits);
        for (std::uint64_t r = 0; r < static_cast<std::uint64_t>(shape.rows); ++r)
            if (raw[offset + r * (shape.rowBytes + 1)] > 4) return nullptr;
        offset += shape.bytes();
    }

    RewindTo(dataEnd);
    m_chunkLeft = 0;
    return raw;
}

void TGLDPNGReadStream::DecodePass(Inflater& z, std::uint8_t* inflated, int pass,
                                   std::int64_t& rowNumber, std::int64_t totalRows,
                                   int basePercent) {
    const bool interlaced = m_interlace != 0;
    const int bits = m_bitDepth * m_samples;
    const PassShape shape = passShape(interlaced, pass, m_width, m_height, bits);
    const int x0 = shape.x0, y0 = shape.y0, dx = shape.dx, dy = shape.dy;
    const int passWidth = shape.width;
    const std::size_t rowBytes = shape.rowBytes;
    const int distance = std::max(1, (bits + 7) / 8);

    RowConverter convert = convertCopy;
    switch (m_colorType) {
        case 0:
            if (m_bitDepth == 2)
                convert = convert2To4;
            else if (m_bitDepth == 16)
                convert = convertGrey16;
            break;
        case 3:
            if (m_bitDepth == 2) convert = convert2To4;
            break;
        case 4:
            convert = m_bitDepth == 16 ? convertGreyAlpha<2> : convertGreyAlpha<1>;
            break;
        case 2:
            convert = m_bitDepth == 16 ? convertRgb<2> : rgb8Converter(ProcessorKernels);
            break;
        case 6:
            convert = m_bitDepth == 16 ? convertRgba<2> : convertRgba<1>;
            break;
        default:
            break;
    }

    // Two alternating filtered rows, each a filter-type byte followed by the row bytes and
    // at least 16 spare bytes, so that the filters may load a whole pixel with a wider read.
    std::vector<std::uint8_t> rows(2 * (rowBytes + 32), 0);
    std::uint8_t* cur = rows.data();
    std::uint8_t* prev = rows.data() + rowBytes + 32;
    // Converted pixels of one pass row (interlaced only) and the alpha row when no mask
    // receives it directly.
    const std::size_t outBytes = bytesFor(passWidth, m_outputBits) + 8;
    std::vector<std::uint8_t> converted(interlaced ? outBytes : 0);
    std::vector<std::uint8_t> alphaRow(static_cast<std::size_t>(passWidth) + 8);
    const std::size_t used = bytesFor(m_width, m_outputBits);

    // Image data is inflated into a staging buffer many rows at a time (zlib's fast path
    // stops short of the end of every output buffer, so larger buffers inflate faster) and
    // the rows are taken from there. No more is asked of zlib than the pass still needs, so
    // exactly the same input is read as row by row. When the data ends or is bad, the rows
    // inflated before that still count; the row that cannot be completed is the error.
    // Data inflated beforehand serves as one stage holding the whole pass.
    const std::size_t rowTotal = rowBytes + 1;
    std::uint64_t passLeft = shape.bytes();
    std::size_t stageSize = 0;
    std::unique_ptr<std::uint8_t[]> stageBuffer;
    const std::uint8_t* stage = inflated;
    std::size_t stagePos = 0, stageLen = 0;
    if (inflated) {
        stageLen = static_cast<std::size_t>(passLeft);
        passLeft = 0;
    } else {
        stageSize = static_cast<std::size_t>(
            std::min<std::uint64_t>(passLeft, std::max<std::size_t>(rowTotal, kStageSize)));
        stageBuffer = std::make_unique_for_overwrite<std::uint8_t[]>(stageSize);
        stage = stageBuffer.get();
    }
    bool inflateFailed = false;

    // Inflates up to n bytes into dest, reading IDAT chunks as needed; returns the count.
    auto inflateSome = [&](std::uint8_t* dest, std::size_t n) -> std::size_t {
        z.stream.next_out = dest;
        z.stream.avail_out = static_cast<uInt>(n);
        while (z.stream.avail_out > 0) {
            if (z.stream.avail_in == 0) {
                while (m_chunkLeft == 0) {
                    // This IDAT is used up: its CRC, then the next chunk must be IDAT too.
                    Skip(4);
                    const std::uint32_t length = ReadLong();
                    const std::uint32_t type = ReadLong();
                    if (ErrorFlag() || StopFlag() || type != kIDAT) {
                        inflateFailed = true;
                        return n - z.stream.avail_out;
                    }
                    m_chunkLeft = length;
                }
                const std::uint8_t* data = nullptr;
                const std::int64_t got =
                    ReadDirect(data, std::min<std::int64_t>(m_chunkLeft, kInflateInput));
                if (got <= 0) {
                    inflateFailed = true;
                    break;
                }
                m_chunkLeft -= static_cast<std::uint32_t>(got);
                z.stream.next_in = const_cast<Bytef*>(data);
                z.stream.avail_in = static_cast<uInt>(got);
            }
            const int r = inflate(&z.stream, Z_NO_FLUSH);
            if (r == Z_STREAM_END) {
                if (z.stream.avail_out > 0) inflateFailed = true;
                break;
            }
            if (r != Z_OK && !(r == Z_BUF_ERROR && z.stream.avail_in == 0)) {
                inflateFailed = true;
                break;
            }
        }
        return n - z.stream.avail_out;
    };
    // Copies the next n bytes of the pass's image data to dest; false when they are not
    // there.
    auto pull = [&](std::uint8_t* dest, std::size_t n) -> bool {
        while (n > 0) {
            if (stagePos == stageLen) {
                if (inflateFailed || passLeft == 0) return false;
                const std::size_t want =
                    static_cast<std::size_t>(std::min<std::uint64_t>(stageSize, passLeft));
                stageLen = inflateSome(stageBuffer.get(), want);
                stagePos = 0;
                passLeft -= stageLen;
                if (stageLen == 0) return false;
            }
            const std::size_t k = std::min(n, stageLen - stagePos);
            std::memcpy(dest, stage + stagePos, k);
            stagePos += k;
            dest += k;
            n -= k;
        }
        return true;
    };
    // Samples that are stored as they are (grey and palette of 1, 4 and 8 bits) are
    // unfiltered right in the bitmap's rows, the row above serving as the previous row. The
    // filter-type byte is copied with the row into the last byte of the row above, which is
    // put back at once.
    const bool direct = !interlaced && convert == convertCopy;
    // Rows inflated beforehand that are converted anyway are unfiltered where they lie, the
    // row before serving as the previous row. The few bytes that the filters may write past
    // a row's end (the next row's first ones) are put back at once; the last row has slack.
    const bool inPlace = inflated && !direct;
    const std::vector<std::uint8_t> zeroRow(inPlace ? rowBytes + 32 : 0, 0);
    std::uint8_t* stored = inflated;

    for (int y = y0; y < m_height; y += dy) {
        std::uint8_t* line = m_bitmap->scanLine(y);
        std::uint8_t* data = cur + 1;
        const std::uint8_t* above = prev + 1;
        if (inPlace) {
            data = stored + 1;
            above = stored == inflated ? zeroRow.data() : stored + 1 - rowTotal;
            std::uint8_t next[kRowSlack];
            std::memcpy(next, data + rowBytes, kRowSlack);
            const bool known =
                unfilter(distance, stored[0], data, above, rowBytes, ProcessorKernels);
            std::memcpy(data + rowBytes, next, kRowSlack);
            if (!known) fail(kReadError);
            stored += rowTotal;
        } else if (direct && y > 0) {
            data = line;
            above = m_bitmap->scanLine(y - 1);
            const std::uint8_t kept = line[-1];
            const bool complete = pull(line - 1, rowTotal);
            cur[0] = line[-1];
            line[-1] = kept;
            if (!complete) fail(kReadError);
        } else if (!pull(cur, rowTotal)) {
            fail(kReadError);
        }
        if (!inPlace && !unfilter(distance, cur[0], data, above, rowBytes, ProcessorKernels))
            fail(kReadError);

        std::uint8_t* alpha =
            (m_mask && m_alphaChannel && !interlaced) ? m_mask->scanLine(y) : alphaRow.data();
        if (!interlaced) {
            if (data != line) convert(data, rowBytes, line, alpha, passWidth);
            if (used < m_bitmap->stride()) std::memset(line + used, 0, m_bitmap->stride() - used);
            if (m_mask && m_alphaChannel && static_cast<std::size_t>(m_width) < m_mask->stride())
                std::memset(alpha + m_width, 0, m_mask->stride() - m_width);
            m_rowsDone = y + 1;
        } else {
            convert(data, rowBytes, converted.data(), alpha, passWidth);
            placePixels(converted.data(), line, m_outputBits, passWidth, x0, dx);
            if (m_mask && m_alphaChannel)
                placePixels(alpha, m_mask->scanLine(y), 8, passWidth, x0, dx);
        }
        std::swap(cur, prev);

        ++rowNumber;
        if (m_height < 4 || rowNumber % 4 == 2) {
            ReportProgress(basePercent + static_cast<int>((100 - basePercent) * 98 * rowNumber /
                                                          (100 * totalRows)));
            if (StopFlag()) return;
        }
    }
}

void TGLDPNGReadStream::FillPaletteMask() {
    for (int y = 0; y < m_height; ++y) {
        const std::uint8_t* s = m_bitmap->scanLine(y);
        std::uint8_t* d = m_mask->scanLine(y);
        for (int x = 0; x < m_width; ++x) {
            unsigned index;
            switch (m_outputBits) {
                case 1:
                    index = (s[x >> 3] >> (7 - (x & 7))) & 1;
                    break;
                case 4:
                    index = (x & 1) ? (s[x >> 1] & 0x0F) : (s[x >> 1] >> 4);
                    break;
                default:
                    index = s[x];
                    break;
            }
            d[x] = static_cast<std::uint8_t>(255 - m_paletteAlpha[index]);
        }
    }
    m_maskFilled = true;
}

}  // namespace olmo
