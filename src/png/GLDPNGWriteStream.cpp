/*
 * Encodes a Bitmap as a PNG file through a buffered big-endian writer that counts bytes, throws on
 * short writes and reports progress. Encode checks the IDAT size and the bitmap, then builds an
 * Encoder that picks the output format from the pixel format. Indexed bitmaps keep their depth and
 * palette; the others become 8-bit RGB, or RGBA when an 8-bit mask of the same size is given. The
 * Encoder writes the signature and ancillary chunks, then the image data: each row, or each Adam7
 * pass row, is converted into a zero-led aligned buffer, filtered with a fixed or adaptively
 * scored filter, and fed to zlib's deflate, whose output is cut into IDAT chunks of the configured
 * size. A stop request from the progress handler ends the rows early and leaves no IEND; on an
 * exception during encoding the buffered bytes are flushed and the exception propagates.
 */
#include "png/GLDPNGWriteStream.h"

#include <zlib.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <optional>
#include <utility>
#include <vector>

#include "imaging/Errors.h"
#include "png/GLDPNGError.h"

namespace olmo {

// ---------------------------------------------------------------------------------------
// Buffered writer

TGLDCustomWriteStream::TGLDCustomWriteStream(TStream& target)
    : m_target(target), m_buffer(std::make_unique_for_overwrite<std::uint8_t[]>(kBufferSize)) {}

TGLDCustomWriteStream::~TGLDCustomWriteStream() = default;

// Maps the percentage to a stage for OnProgress: 0 or below is psStarting, 100 or above is
// psEnding, and anything between is psRunning. Without a handler nothing happens, and stop is
// never set here, so only an override can stop the writer.
void TGLDCustomWriteStream::Progress(int percent, bool& /*stop*/) {
    if (!OnProgress) return;
    const TProgressStage stage = percent <= 0     ? TProgressStage::psStarting
                                 : percent >= 100 ? TProgressStage::psEnding
                                                  : TProgressStage::psRunning;
    OnProgress(stage, percent);
}

// Only percentages above the last one reported pass, so several rows mapping to the same value
// call Progress once. After a stop request no further reports are made, and m_stop makes
// WriteBlock and WriteLong do nothing.
void TGLDCustomWriteStream::ReportProgress(int percent) {
    if (m_stop || percent <= m_lastPercent) return;
    m_lastPercent = percent;
    bool stop = false;
    Progress(percent, stop);
    if (stop) m_stop = true;
}

// Every byte that leaves the buffer goes through here; a target that accepts fewer bytes than
// asked raises ImageIoError instead of losing data silently.
void TGLDCustomWriteStream::writeToTarget(const void* data, std::size_t count) {
    const auto wanted = static_cast<std::int64_t>(count);
    if (m_target.Write(data, wanted) != wanted) throw ImageIoError("PNG output: short write");
}

void TGLDCustomWriteStream::WriteBlock(const void* data, std::size_t count) {
    // An empty block is not an end marker: chunks without data (IEND) write none.
    if (m_stop || count == 0) return;
    // Small blocks are copied into the buffer, flushing first when they would not fit below
    // kBufferLimit. Larger blocks flush the buffer first so the bytes stay in order, then go to
    // the target unbuffered.
    if (count < kDirectBlock) {
        if (m_fill + count > kBufferLimit) Flush();
        std::memcpy(m_buffer.get() + m_fill, data, count);
        m_fill += count;
    } else {
        Flush();
        writeToTarget(data, count);
    }
    // m_total counts the bytes accepted, including those still waiting in the buffer.
    m_total += static_cast<std::int64_t>(count);
}

void TGLDCustomWriteStream::WriteLong(std::uint32_t value) {
    if (m_stop) return;
    // Flushes unless four bytes still fit below kBufferLimit, then stores the value big-endian:
    // 0x0000000D becomes 00 00 00 0D.
    if (kBufferLimit - m_fill < 4) Flush();
    std::uint8_t* p = m_buffer.get() + m_fill;
    p[0] = static_cast<std::uint8_t>(value >> 24);
    p[1] = static_cast<std::uint8_t>(value >> 16);
    p[2] = static_cast<std::uint8_t>(value >> 8);
    p[3] = static_cast<std::uint8_t>(value);
    m_fill += 4;
    m_total += 4;
}

void TGLDCustomWriteStream::Flush() {
    if (m_fill == 0) return;
    const std::size_t n = m_fill;
    // m_fill is cleared before the write so that, when the target fails and throws, the later
    // Flush in Encode's handler does not write the same bytes a second time.
    m_fill = 0;
    writeToTarget(m_buffer.get(), n);
}

// ---------------------------------------------------------------------------------------
// Options

TGLDPNGWriteOptions TGLDPNGWriteOptions::FromProperties(const TGLDPNGProperties& p) {
    // Copies the settings field by field; Mask is not among them, so the mask must be set on the
    // options separately.
    TGLDPNGWriteOptions o;
    o.IDATSize = p.IDATSize;
    o.CompressionLevel = p.CompressionLevel;
    o.FilterMode = p.FilterMode;
    o.Interlaced = p.Interlaced;
    o.Comment = p.Comment;
    o.BackgroundColor = p.BackgroundColor;
    o.TransparentColor = p.TransparentColor;
    o.Gamma = p.Gamma;
    o.SignificantBits = p.SignificantBits;
    o.PixelUnit = p.PixelUnit;
    o.PixelsPerUnitX = p.PixelsPerUnitX;
    o.PixelsPerUnitY = p.PixelsPerUnitY;
    o.UseCurrentTime = p.UseCurrentTime;
    o.ImageTime = p.ImageTime;
    o.Chromaticity = p.Chromaticity;
    o.GifExtension = p.GifExtension;
    return o;
}

// ---------------------------------------------------------------------------------------
// PNG encoder

namespace {

constexpr char kWriteError[] = "Write Image (PNG): Write Error";
constexpr char kIDATSizeError[] = "Write PNG Param: Err IDAT Size(min:256  max:100000)";
constexpr std::uint8_t kSignature[8] = {137, 80, 78, 71, 13, 10, 26, 10};
constexpr char kSoftware[] = "GLDPNG ver 3.4";

// Origin and step of a pass: it covers pixels x0 + i*dx on lines y0 + j*dy.
struct PassGeometry {
    int x0, y0, dx, dy;
};
constexpr PassGeometry kWholeImage{0, 0, 1, 1};
// The seven Adam7 passes of PNG interlacing; the first takes every eighth pixel of every eighth
// line from (0, 0), and the last takes the odd lines whole.
constexpr PassGeometry kAdam7[7] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                                    {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};

enum class SourceKind { Indexed, Rgb555, Rgb565, Bgr24, Bgrx32 };

// Maps the bitmap's pixel format to how its scan lines are read; pf24bit and any value not listed
// are read as three-byte blue, green, red pixels.
SourceKind sourceKindOf(PixelFormat format) {
    switch (format) {
        case PixelFormat::pf1bit:
        case PixelFormat::pf4bit:
        case PixelFormat::pf8bit:
            return SourceKind::Indexed;
        case PixelFormat::pf15bit:
            return SourceKind::Rgb555;
        case PixelFormat::pf16bit:
            return SourceKind::Rgb565;
        case PixelFormat::pf32bit:
            return SourceKind::Bgrx32;
        case PixelFormat::pf24bit:
            break;
    }
    return SourceKind::Bgr24;
}

enum FilterType : std::uint8_t { ftNone = 0, ftSub = 1, ftUp = 2, ftAverage = 3, ftPaeth = 4 };

// Row buffers: zeroed, 32-byte aligned, with 32 zero bytes before the row so that the
// left neighbours of the first pixel read as zero. The byte just before the row is the
// filter-type byte of an unfiltered row (None = 0), so the row is usable as is.
constexpr std::size_t kLead = 32;

struct FreeDeleter {
    void operator()(std::uint8_t* p) const { std::free(p); }
};
using AlignedBytes = std::unique_ptr<std::uint8_t[], FreeDeleter>;

// Allocates kLead zero bytes, the row and at least 32 spare bytes, rounded up to a multiple of 32
// because aligned_alloc needs a size that is a multiple of the alignment: a 10-byte row takes (32
// + 10 + 63) / 32 * 32 = 96 bytes.
AlignedBytes allocateRow(std::size_t rowBytes) {
    const std::size_t size = (kLead + rowBytes + 32 + 31) / 32 * 32;
    auto* p = static_cast<std::uint8_t*>(std::aligned_alloc(32, size));
    if (!p) throw std::bad_alloc();
    // Zeroing makes the lead bytes the zero left neighbours and the zero type byte that filterRow
    // and filteredRow rely on.
    std::memset(p, 0, size);
    return AlignedBytes(p);
}

#if defined(__SSE2__)
// Sixteen bytes at a time; the caller finishes the last len % 16 bytes.
std::size_t filterBlocks(std::uint8_t type, const std::uint8_t* raw, const std::uint8_t* prev,
                         std::size_t len, std::ptrdiff_t bpp, std::uint8_t* o) {
    // Only whole 16-byte blocks are done here: a len of 37 gives 32, and filterRow's scalar loop
    // starts at byte 32. Sub, Average and Paeth take raw bytes, not filtered ones, as left
    // neighbours, so blocks do not depend on each other; at i = 0 the loads at -bpp fall in the
    // zeroed lead.
    const std::size_t blocks = len / 16 * 16;
    auto load = [](const std::uint8_t* p) {
        return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    };
    auto store = [](std::uint8_t* p, __m128i v) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v);
    };
    switch (type) {
        case ftSub:
            for (std::size_t i = 0; i < blocks; i += 16)
                store(o + i, _mm_sub_epi8(load(raw + i), load(raw + i - bpp)));
            break;
        case ftUp:
            for (std::size_t i = 0; i < blocks; i += 16)
                store(o + i, _mm_sub_epi8(load(raw + i), load(prev + i)));
            break;
        case ftAverage: {
            const __m128i one = _mm_set1_epi8(1);
            for (std::size_t i = 0; i < blocks; i += 16) {
                const __m128i a = load(raw + i - bpp), b = load(prev + i);
                // _mm_avg_epu8 rounds up; take the odd half back off.
                const __m128i avg =
                    _mm_sub_epi8(_mm_avg_epu8(a, b), _mm_and_si128(_mm_xor_si128(a, b), one));
                // Example: for a = 3 and b = 4, _mm_avg_epu8 gives 4 and (3 ^ 4) & 1 is 1, so the
                // result is 3 = (3 + 4) >> 1, the same as the scalar loop.
                store(o + i, _mm_sub_epi8(load(raw + i), avg));
            }
            break;
        }
        case ftPaeth: {
            // Paeth needs signed differences of up to 510, so each half of the block is widened to
            // 16 bits, predicted and packed back; the predictor is at most 255, so packus never
            // saturates.
            const __m128i zero = _mm_setzero_si128();
            auto abs16 = [](__m128i v) {
                return _mm_max_epi16(v, _mm_sub_epi16(_mm_setzero_si128(), v));
            };
            // The predictor of eight samples widened to 16 bits.
            auto predict = [&](__m128i a, __m128i b, __m128i c) {
                // pa, pb and pc are the distances of a + b - c from a, b and c. notA selects b or
                // c when a is strictly farther than either; notB selects c when b is strictly
                // farther. Ties therefore prefer a, then b, as in the scalar loop.
                const __m128i pa = abs16(_mm_sub_epi16(b, c));
                const __m128i pb = abs16(_mm_sub_epi16(a, c));
                const __m128i pc = abs16(_mm_sub_epi16(_mm_add_epi16(a, b), _mm_add_epi16(c, c)));
                const __m128i notA = _mm_or_si128(_mm_cmpgt_epi16(pa, pb), _mm_cmpgt_epi16(pa, pc));
                const __m128i notB = _mm_cmpgt_epi16(pb, pc);
                const __m128i bOrC =
                    _mm_or_si128(_mm_andnot_si128(notB, b), _mm_and_si128(notB, c));
                return _mm_or_si128(_mm_andnot_si128(notA, a), _mm_and_si128(notA, bOrC));
            };
            for (std::size_t i = 0; i < blocks; i += 16) {
                const __m128i a = load(raw + i - bpp), b = load(prev + i), c = load(prev + i - bpp);
                const __m128i lo = predict(_mm_unpacklo_epi8(a, zero), _mm_unpacklo_epi8(b, zero),
                                           _mm_unpacklo_epi8(c, zero));
                const __m128i hi = predict(_mm_unpackhi_epi8(a, zero), _mm_unpackhi_epi8(b, zero),
                                           _mm_unpackhi_epi8(c, zero));
                store(o + i, _mm_sub_epi8(load(raw + i), _mm_packus_epi16(lo, hi)));
            }
            break;
        }
        // None and unknown types return 0, so filterRow copies the whole row itself.
        default:
            return 0;
    }
    return blocks;
}
#endif

// Applies a filter to len bytes of raw; out receives the filter-type byte and the filtered
// bytes. raw[-bpp .. -1] and prev[-bpp .. -1] must be zero.
void filterRow(std::uint8_t type, const std::uint8_t* raw, const std::uint8_t* prev,
               std::size_t len, std::ptrdiff_t bpp, std::uint8_t* out) {
    // out is one byte before the filtered data; callers pass their buffer's kLead - 1, so the data
    // lands where the lead ends.
    out[0] = type;
    std::uint8_t* o = out + 1;
    std::size_t i = 0;
#if defined(__SSE2__)
    // The SIMD part returns how many bytes it filtered, and the scalar switch carries on from
    // there.
    i = filterBlocks(type, raw, prev, len, bpp, o);
#endif
    switch (type) {
        case ftSub:
            for (; i < len; ++i)
                o[i] =
                    static_cast<std::uint8_t>(raw[i] - raw[static_cast<std::ptrdiff_t>(i) - bpp]);
            break;
        case ftUp:
            for (; i < len; ++i) o[i] = static_cast<std::uint8_t>(raw[i] - prev[i]);
            break;
        case ftAverage:
            for (; i < len; ++i) {
                const unsigned left = raw[static_cast<std::ptrdiff_t>(i) - bpp];
                o[i] = static_cast<std::uint8_t>(raw[i] - ((left + prev[i]) >> 1));
            }
            break;
        case ftPaeth:
            for (; i < len; ++i) {
                const std::ptrdiff_t j = static_cast<std::ptrdiff_t>(i) - bpp;
                // Paeth example: a = 10, b = 20, c = 15 gives pa = 5, pb = 5, pc = 0, so the
                // predictor is c = 15.
                const int a = raw[j], b = prev[i], c = prev[j];
                const int pa = std::abs(b - c), pb = std::abs(a - c), pc = std::abs(a + b - 2 * c);
                const int predictor = (pa <= pb && pa <= pc) ? a : (pb <= pc ? b : c);
                o[i] = static_cast<std::uint8_t>(raw[i] - predictor);
            }
            break;
        default:
            // None, and any type above 4, copies the row unchanged.
            std::memcpy(o, raw, len);
            break;
    }
}

// The adaptive filter's score of a candidate row (filter-type byte included): higher is
// better; rows with at most 8 distinct byte values are taken at once.
struct RowScore {
    bool immediate = false;
    std::int64_t value = 0;
};

RowScore scoreRow(const std::uint8_t* row, std::size_t n, bool wide) {
    // Four partial histograms keep consecutive equal bytes from waiting on each other.
    std::uint32_t h[4][256];
    std::memset(h, 0, sizeof h);
    std::size_t i = 0;
    for (; i + 4 <= n; i += 4) {
        ++h[0][row[i]];
        ++h[1][row[i + 1]];
        ++h[2][row[i + 2]];
        ++h[3][row[i + 3]];
    }
    for (; i < n; ++i) ++h[0][row[i]];

    unsigned distinct = 0;
    std::uint64_t c1 = 0, c2 = 0, c3 = 0;
    // Keeps the three largest counts, with c1 >= c2 >= c3, and counts the distinct byte values.
    for (int v = 0; v < 256; ++v) {
        const std::uint64_t c = std::uint64_t{h[0][v]} + h[1][v] + h[2][v] + h[3][v];
        if (c == 0) continue;
        ++distinct;
        if (c > c1) {
            c3 = c2;
            c2 = c1;
            c1 = c;
        } else if (c > c2) {
            c3 = c2;
            c2 = c;
        } else if (c > c3) {
            c3 = c;
        }
    }
    // A row with at most 8 distinct values is taken without trying the other filters.
    if (distinct <= 8) return {true, 0};
    const double dn = static_cast<double>(n);
    const double k = distinct;
    // Fewer distinct values and heavier top counts give a higher score. Example, wide, n = 101, 20
    // distinct values, top counts 30, 20 and 10: 101 / 1.5 / 20 * 1000 = 3366.67, plus 60 / 101 *
    // 1000 = 594.06, rounds to 3961.
    const double score =
        wide ? dn / 1.5 / k * 1000.0 + static_cast<double>(c1 + c2 + c3) / dn * 1000.0
             : dn / 1.5 / k * 1500.0 + static_cast<double>(c1 + c2) / dn * 1000.0;
    // nearbyint rounds halves to even in the default rounding mode.
    return {false, static_cast<std::int64_t>(std::nearbyint(score))};
}

// Converts count pixels of a truecolour scan line, starting at x0 in steps of dx, to R, G, B
// (and A = 255 - mask) bytes.
template <SourceKind K, bool Alpha, bool Step1>
void convertTrueColour(const std::uint8_t* s, const std::uint8_t* m, int x0, int dx, int count,
                       std::uint8_t* out) {
    for (int i = 0; i < count; ++i) {
        // Step1 is chosen only when dx is 1, and every pass with dx 1 has x0 = 0, so the pixel
        // index is i itself.
        const int x = Step1 ? i : x0 + i * dx;
        unsigned r, g, b;
        if constexpr (K == SourceKind::Bgr24) {
            const std::uint8_t* p = s + 3 * static_cast<std::size_t>(x);
            b = p[0];
            g = p[1];
            r = p[2];
        } else if constexpr (K == SourceKind::Bgrx32) {
            const std::uint8_t* p = s + 4 * static_cast<std::size_t>(x);
            b = p[0];
            g = p[1];
            // The fourth byte of a 32-bit pixel is not read.
            r = p[2];
        } else {
            const std::uint8_t* p = s + 2 * static_cast<std::size_t>(x);
            const unsigned v = p[0] | (unsigned{p[1]} << 8);
            if constexpr (K == SourceKind::Rgb555) {
                const unsigned r5 = (v >> 10) & 31, g5 = (v >> 5) & 31, b5 = v & 31;
                // Five bits widen to eight by repeating the top bits: 31 becomes 248 + 7 = 255,
                // and 0 stays 0.
                r = r5 * 8 + r5 / 4;
                g = g5 * 8 + g5 / 8;
                b = b5 * 8 + b5 / 4;
            } else {
                const unsigned r5 = (v >> 11) & 31, g6 = (v >> 5) & 63, b5 = v & 31;
                r = r5 * 8 + r5 / 4;
                // Six-bit green: 63 becomes 252 + 3 = 255.
                g = g6 * 4 + g6 / 16;
                b = b5 * 8 + b5 / 4;
            }
        }
        out[0] = static_cast<std::uint8_t>(r);
        out[1] = static_cast<std::uint8_t>(g);
        out[2] = static_cast<std::uint8_t>(b);
        if constexpr (Alpha) {
            // The mask holds inverted alpha, so a mask byte of 0 writes alpha 255.
            out[3] = static_cast<std::uint8_t>(255 - m[x]);
            out += 4;
        } else {
            out += 3;
        }
    }
}

using TrueColourConverter = void (*)(const std::uint8_t*, const std::uint8_t*, int, int, int,
                                     std::uint8_t*);

template <SourceKind K>
TrueColourConverter pickConverter(bool alpha, bool step1) {
    // Four instances per source kind; picking one per pass keeps the per-pixel loop free of
    // branches on alpha and step.
    if (alpha) return step1 ? convertTrueColour<K, true, true> : convertTrueColour<K, true, false>;
    return step1 ? convertTrueColour<K, false, true> : convertTrueColour<K, false, false>;
}

TrueColourConverter trueColourConverter(SourceKind kind, bool alpha, bool step1) {
    switch (kind) {
        case SourceKind::Rgb555:
            return pickConverter<SourceKind::Rgb555>(alpha, step1);
        case SourceKind::Rgb565:
            return pickConverter<SourceKind::Rgb565>(alpha, step1);
        case SourceKind::Bgrx32:
            return pickConverter<SourceKind::Bgrx32>(alpha, step1);
        default:
            return pickConverter<SourceKind::Bgr24>(alpha, step1);
    }
}

// Big-endian, like every PNG integer: 0x1234 appends 0x12, then 0x34.
void put16(std::vector<std::uint8_t>& d, unsigned v) {
    d.push_back(static_cast<std::uint8_t>(v >> 8));
    d.push_back(static_cast<std::uint8_t>(v));
}

void put32(std::vector<std::uint8_t>& d, std::uint32_t v) {
    put16(d, v >> 16);
    put16(d, v & 0xFFFF);
}

// Releases the deflate state however the encoder ends.
struct DeflateState {
    z_stream zs{};
    bool live = false;
    // deflateEnd runs only after deflateInit2 has succeeded (live), including when the encoder
    // unwinds through an exception.
    ~DeflateState() {
        if (live) deflateEnd(&zs);
    }
};

}  // namespace

// One encoding: holds the chosen output format, the deflate state and the row buffers, and writes
// each chunk through w in file order.
struct TGLDPNGWriteStream::Encoder {
    TGLDPNGWriteStream& w;
    const Bitmap& bmp;
    const TGLDPNGWriteOptions& opt;

    SourceKind kind = SourceKind::Bgr24;
    const Bitmap* mask = nullptr;  // the mask in use, if any
    int bitDepth = 8;
    // The IHDR colour type: 3 for indexed, 2 for RGB, 6 for RGBA; bitDepth, pixelBits and bpp are
    // set to match it.
    int colourType = 2;
    int pixelBits = 24;      // bits per output pixel
    std::ptrdiff_t bpp = 3;  // filter distance in bytes
    bool interlaced = false;
    std::vector<PaletteEntry> palette;  // what PLTE holds (indexed output)

    Encoder(TGLDPNGWriteStream& writer, const Bitmap& bitmap, const TGLDPNGWriteOptions& options)
        : w(writer), bmp(bitmap), opt(options) {
        kind = sourceKindOf(bmp.pixelFormat());
        interlaced = opt.Interlaced != 0;
        if (kind == SourceKind::Indexed) {
            // Indexed output keeps the bitmap's bits per pixel as its depth. The filter distance
            // is one byte, which PNG also requires for depths below 8.
            bitDepth = bmp.bitsPerPixel();
            colourType = 3;
            pixelBits = bitDepth;
            bpp = 1;
            // PLTE may hold at most 2^depth entries; an indexed bitmap without a palette gets
            // the grey ramp, since a palette image without PLTE is not a valid PNG.
            const std::size_t limit = std::size_t{1} << bitDepth;
            palette = bmp.palette();
            if (palette.size() > limit) palette.resize(limit);
            if (palette.empty()) palette = greyPalette(static_cast<int>(limit));
        } else {
            const Bitmap* m = opt.Mask;
            // The mask is used only when it is a different, non-empty 8-bit bitmap of exactly the
            // bitmap's size; otherwise the output is plain RGB. Indexed bitmaps never use one.
            if (m && m != &bmp && !m->isEmpty() && m->width() == bmp.width() &&
                m->height() == bmp.height() && m->pixelFormat() == PixelFormat::pf8bit)
                mask = m;
            bitDepth = 8;
            colourType = mask ? 6 : 2;
            pixelBits = mask ? 32 : 24;
            bpp = mask ? 4 : 3;
        }
    }

    // Writes the length, type, data and CRC-32 over type and data; with size 0 (IEND) only the
    // type enters the CRC.
    void chunk(const char* type, const std::uint8_t* data, std::size_t size) {
        w.WriteLong(static_cast<std::uint32_t>(size));
        w.WriteBlock(type, 4);
        w.WriteBlock(data, size);
        uLong crc = crc32(0L, reinterpret_cast<const Bytef*>(type), 4);
        if (size) crc = crc32_z(crc, data, size);
        w.WriteLong(static_cast<std::uint32_t>(crc));
    }
    void chunk(const char* type, const std::vector<std::uint8_t>& data) {
        chunk(type, data.data(), data.size());
    }

    void textChunk(const std::string& keyword, const std::string& text) {
        // PNG keywords are 1 to 79 bytes long; an empty or longer keyword drops the chunk
        // silently.
        if (keyword.empty() || keyword.size() >= 80) return;
        std::vector<std::uint8_t> d(keyword.begin(), keyword.end());
        d.push_back(0);
        // The text holds no zero byte: it ends at the first one.
        d.insert(d.end(), text.begin(), std::find(text.begin(), text.end(), '\0'));
        chunk("tEXt", d);
    }

    // The palette index a colour value names for bKGD and tRNS: 0x01000000 + n is entry n,
    // any other colour the nearest entry. None when the entry does not exist.
    std::optional<int> paletteIndex(std::int32_t colour) const {
        if (palette.empty()) return std::nullopt;
        const auto v = static_cast<std::uint32_t>(colour);
        if ((v & 0xFF000000u) == 0x01000000u) {
            const std::uint32_t n = v & 0x00FFFFFFu;
            if (n >= palette.size()) return std::nullopt;
            return static_cast<int>(n);
        }
        // The colour is 0x00BBGGRR, and the nearest entry is chosen by squared distance, the first
        // of equally near entries winning. With entries (0,0,0) and (255,255,255), 0x00808080
        // gives distances 49152 and 48387, so entry 1.
        const int r = v & 0xFF, g = (v >> 8) & 0xFF, b = (v >> 16) & 0xFF;
        int best = 0;
        int bestDistance = -1;
        for (std::size_t i = 0; i < palette.size(); ++i) {
            const int dr = palette[i].red - r, dg = palette[i].green - g, db = palette[i].blue - b;
            const int d = dr * dr + dg * dg + db * db;
            if (bestDistance < 0 || d < bestDistance) {
                bestDistance = d;
                best = static_cast<int>(i);
            }
        }
        return best;
    }

    std::vector<std::uint8_t> colourSamples(std::int32_t colour) const {
        const auto v = static_cast<std::uint32_t>(colour);
        std::vector<std::uint8_t> d;
        // One 16-bit sample each for red, green and blue, as bKGD and tRNS take for 8-bit
        // truecolour: 0x00102030 gives 00 30 00 20 00 10.
        put16(d, v & 0xFF);
        put16(d, (v >> 8) & 0xFF);
        put16(d, (v >> 16) & 0xFF);
        return d;
    }

    void writeHeaderChunks() {
        // Chunk order follows PNG's rules: gAMA, cHRM and sBIT come before PLTE, bKGD and tRNS
        // after it, and all of them before the first IDAT.
        w.WriteBlock(kSignature, sizeof kSignature);

        std::vector<std::uint8_t> d;
        put32(d, static_cast<std::uint32_t>(bmp.width()));
        put32(d, static_cast<std::uint32_t>(bmp.height()));
        d.push_back(static_cast<std::uint8_t>(bitDepth));
        d.push_back(static_cast<std::uint8_t>(colourType));
        d.push_back(0);  // compression
        d.push_back(0);  // filter method
        d.push_back(interlaced ? 1 : 0);
        chunk("IHDR", d);

        const TGLDPNGTime t = opt.UseCurrentTime ? currentPngTime() : opt.ImageTime;
        // tIME is written only for a plausible date and time; second 60 allows a leap second, and
        // day 31 is accepted for every month.
        if (t.year > 0 && t.month >= 1 && t.month <= 12 && t.day >= 1 && t.day <= 31 &&
            t.hour <= 23 && t.minute <= 59 && t.second <= 60) {
            d.clear();
            put16(d, t.year);
            d.insert(d.end(), {t.month, t.day, t.hour, t.minute, t.second});
            chunk("tIME", d);
        }

        if (!opt.Comment.empty()) textChunk("Comment", opt.Comment);
        textChunk("Software", kSoftware);

        const std::uint8_t tpng[8] = {'D', 'O', 'D', '3', 0, 0, 0, 0};
        chunk("tpNG", tpng, sizeof tpng);

        const auto& gif = opt.GifExtension;
        // gIFg is written when any of its first three bytes is non-zero.
        if (gif[0] || gif[1] || gif[2]) chunk("gIFg", gif.data(), gif.size());

        // gAMA holds an unsigned value of at most 2^31 - 1.
        const double gamma = std::nearbyint(opt.Gamma * 100000.0);
        // Gamma 0.45455 becomes 45455; zero, negative and out-of-range values write no gAMA.
        if (gamma > 0 && gamma <= 2147483647.0) {
            d.clear();
            put32(d, static_cast<std::uint32_t>(gamma));
            chunk("gAMA", d);
        }

        const auto& chrm = opt.Chromaticity;
        // cHRM is written when its first two values are non-zero, and then with all of its values.
        if (chrm[0] != 0 && chrm[1] != 0) {
            d.clear();
            for (std::uint32_t v : chrm) put32(d, v);
            chunk("cHRM", d);
        }

        writeSignificantBits();

        // PLTE holds three bytes per entry, with at most 2^depth entries after the constructor's
        // trim.
        if (colourType == 3) {
            d.clear();
            for (const PaletteEntry& e : palette) d.insert(d.end(), {e.red, e.green, e.blue});
            chunk("PLTE", d);
        }

        if (opt.BackgroundColor >= 0) {
            if (colourType == 3) {
                // For an indexed image bKGD is one index byte; it is omitted when the colour names
                // an entry that does not exist.
                if (const auto index = paletteIndex(opt.BackgroundColor)) {
                    const auto b = static_cast<std::uint8_t>(*index);
                    chunk("bKGD", &b, 1);
                }
            } else {
                chunk("bKGD", colourSamples(opt.BackgroundColor));
            }
        }

        // An image with an alpha channel gets no tRNS, since PNG does not allow tRNS with colour
        // type 6.
        if (opt.TransparentColor >= 0 && !mask) {
            if (colourType == 3) {
                if (const auto index = paletteIndex(opt.TransparentColor)) {
                    // tRNS lists alphas up to the chosen entry: index 2 writes 255, 255, 0, so
                    // only that entry is transparent.
                    std::vector<std::uint8_t> alpha(static_cast<std::size_t>(*index) + 1, 255);
                    alpha.back() = 0;
                    chunk("tRNS", alpha);
                }
            } else {
                chunk("tRNS", colourSamples(opt.TransparentColor));
            }
        }

        writePixelDensity();
    }

    void writeSignificantBits() {
        std::vector<std::uint8_t> d;
        if (kind == SourceKind::Rgb555 || kind == SourceKind::Rgb565) {
            // Bitmaps with 5 or 6 bits per channel record their true precision: 565 gives 5, 6, 5,
            // plus 8 for alpha.
            d = {5, static_cast<std::uint8_t>(kind == SourceKind::Rgb565 ? 6 : 5), 5};
            if (mask) d.push_back(8);
        } else if (opt.SignificantBits != 0) {
            const std::uint32_t sb = opt.SignificantBits;
            // SignificantBits packs red in its low byte, then green, blue and alpha: 0x00080808
            // gives 8, 8, 8.
            d = {static_cast<std::uint8_t>(sb), static_cast<std::uint8_t>(sb >> 8),
                 static_cast<std::uint8_t>(sb >> 16)};
            // A stored value without alpha bits (read from an RGB file) means full alpha.
            if (mask) d.push_back(static_cast<std::uint8_t>((sb >> 24) ? (sb >> 24) : 8));
            // Every sample holds 8 bits here: other counts would make the file invalid.
            for (std::uint8_t v : d)
                if (v < 1 || v > 8) return;
        } else {
            return;
        }
        chunk("sBIT", d);
    }

    void writePixelDensity() {
        // pHYs is written only when both densities are at least 1.
        if (opt.PixelsPerUnitX < 1 || opt.PixelsPerUnitY < 1) return;
        std::uint32_t x = opt.PixelsPerUnitX, y = opt.PixelsPerUnitY;
        int unit = opt.PixelUnit;
        if (unit == 2) {
            // Unit 2 values are scaled by 10000 / 254 and written as unit 1: 96 becomes
            // trunc(3779.53) = 3779. Units other than 0, 1 and 2 are written as 0.
            const double cx = std::trunc(x * 100.0 / 254.0 * 100.0);
            const double cy = std::trunc(y * 100.0 / 254.0 * 100.0);
            // pHYs holds values of at most 2^31 - 1.
            if (cx > 2147483647.0 || cy > 2147483647.0) return;
            x = static_cast<std::uint32_t>(cx);
            y = static_cast<std::uint32_t>(cy);
            unit = 1;
        } else if (unit != 0 && unit != 1) {
            unit = 0;
        }
        std::vector<std::uint8_t> d;
        put32(d, x);
        put32(d, y);
        d.push_back(static_cast<std::uint8_t>(unit));
        chunk("pHYs", d);
    }

    // ---- image data

    DeflateState z;
    AlignedBytes idat;
    std::size_t idatSize = 0;

    // Called only when deflate has filled the whole buffer, so every IDAT except the last holds
    // exactly idatSize bytes; the buffer is then reused for the next output.
    void emitFullIDAT() {
        chunk("IDAT", idat.get(), idatSize);
        z.zs.next_out = idat.get();
        z.zs.avail_out = static_cast<uInt>(idatSize);
    }

    void deflateRow(const std::uint8_t* data, std::size_t n) {
        z.zs.next_in = const_cast<Bytef*>(data);
        z.zs.avail_in = static_cast<uInt>(n);
        // Deflate may need several calls per row when the output buffer fills; the loop ends once
        // all the input has been taken.
        while (z.zs.avail_in > 0) {
            if (deflate(&z.zs, Z_NO_FLUSH) != Z_OK) throw EGLDPNG(kWriteError);
            if (z.zs.avail_out == 0) emitFullIDAT();
        }
    }

    void finishDeflate() {
        for (;;) {
            // Z_FINISH is repeated until the stream ends, each full buffer going out as an IDAT;
            // whatever is left over, if anything, becomes the last IDAT.
            const int rc = deflate(&z.zs, Z_FINISH);
            if (rc == Z_STREAM_END) break;
            if (rc != Z_OK) throw EGLDPNG(kWriteError);
            if (z.zs.avail_out == 0) emitFullIDAT();
        }
        const std::size_t rest = idatSize - z.zs.avail_out;
        if (rest > 0) chunk("IDAT", idat.get(), rest);
    }

    // Fills raw with one row of the pass (count pixels from x0 in steps of dx on line y).
    void convertRow(int y, const PassGeometry& pass, int count, std::size_t rowBytes,
                    TrueColourConverter convert, std::uint8_t* raw) const {
        const std::uint8_t* s = bmp.scanLine(y);
        if (kind != SourceKind::Indexed) {
            convert(s, mask ? mask->scanLine(y) : nullptr, pass.x0, pass.dx, count, raw);
            return;
        }
        // A step of 1 only occurs with origin 0, so an indexed row is the scan line's first
        // rowBytes bytes.
        if (pass.dx == 1) {
            std::memcpy(raw, s, rowBytes);
            return;
        }
        switch (bitDepth) {
            case 8:
                for (int i = 0; i < count; ++i) raw[i] = s[pass.x0 + i * pass.dx];
                break;
            case 4:
                // raw is cleared first because pixels are ORed in and the buffer still holds an
                // older row.
                std::memset(raw, 0, rowBytes);
                for (int i = 0; i < count; ++i) {
                    const int x = pass.x0 + i * pass.dx;
                    // 4-bit pixels are high nibble first: x = 5 is the low nibble of s[2], and
                    // output pixel i = 1 goes into the low nibble of raw[0].
                    const unsigned v = (x & 1) ? (s[x >> 1] & 0x0F) : (s[x >> 1] >> 4);
                    raw[i >> 1] |= static_cast<std::uint8_t>((i & 1) ? v : v << 4);
                }
                break;
            default:
                std::memset(raw, 0, rowBytes);
                for (int i = 0; i < count; ++i) {
                    const int x = pass.x0 + i * pass.dx;
                    // 1-bit pixels are most significant bit first: x = 10 is bit 5 of s[1].
                    const unsigned v = (s[x >> 3] >> (7 - (x & 7))) & 1;
                    raw[i >> 3] |= static_cast<std::uint8_t>(v << (7 - (i & 7)));
                }
                break;
        }
    }

    // curBuf and prevBuf alternate as the current and previous raw rows; candA and candB receive
    // filtered candidates at kLead - 1, so their type byte comes just before the data.
    AlignedBytes curBuf, prevBuf, candA, candB;

    // Picks the filtered row to write for raw (len bytes); returns its n = len + 1 bytes.
    const std::uint8_t* filteredRow(const std::uint8_t* raw, const std::uint8_t* prev,
                                    std::size_t len) {
        // Unfiltered output needs no copy: the zeroed byte before raw serves as its type byte.
        std::uint8_t* const noneRow = const_cast<std::uint8_t*>(raw) - 1;  // type byte is 0
        const int mode = opt.FilterMode;
        // FilterMode 2 to 5 forces Sub, Up, Average or Paeth; 0 chooses a filter per row; any
        // other value writes every row unfiltered.
        if (mode >= 2 && mode <= 5) {
            std::uint8_t* out = candA.get() + kLead - 1;
            filterRow(static_cast<std::uint8_t>(mode - 1), raw, prev, len, bpp, out);
            return out;
        }
        if (mode != 0) return noneRow;

        const std::size_t n = len + 1;
        const bool wide = pixelBits >= 8;
        const RowScore none = scoreRow(noneRow, n, wide);
        // 4-bit indexed rows are never filtered, and other indexed rows have None's score doubled,
        // so a filter must score more than twice as well to replace it.
        if (none.immediate || (colourType == 3 && bitDepth == 4)) return noneRow;
        std::int64_t bestScore = none.value;
        if (colourType == 3) bestScore *= 2;  // 1- and 8-bit indexed
        const std::uint8_t* best = noneRow;
        std::uint8_t* spare = candA.get() + kLead - 1;
        std::uint8_t* other = candB.get() + kLead - 1;
        for (std::uint8_t type : {ftSub, ftUp, ftAverage, ftPaeth}) {
            filterRow(type, raw, prev, len, bpp, spare);
            const RowScore s = scoreRow(spare, n, wide);
            if (s.immediate) return spare;
            if (s.value > bestScore) {
                bestScore = s.value;
                best = spare;
                // When a candidate becomes best, the next filter writes into the other buffer, so
                // the best row is never overwritten; ties keep the earlier filter.
                std::swap(spare, other);
            }
        }
        return best;
    }

    void writeImageData() {
        const int width = bmp.width(), height = bmp.height();
        // The IDAT buffer is aligned and zeroed like a row buffer but used from its start; Encode
        // has already checked the size range.
        idatSize = static_cast<std::size_t>(opt.IDATSize);
        idat = allocateRow(idatSize);

        // Levels outside 0 to 9 fall back to zlib's default; windowBits 15 gives the zlib-wrapped
        // stream that IDAT data uses.
        const int level = (opt.CompressionLevel >= 0 && opt.CompressionLevel <= 9)
                              ? opt.CompressionLevel
                              : Z_DEFAULT_COMPRESSION;
        if (deflateInit2(&z.zs, level, Z_DEFLATED, 15, 8, Z_DEFAULT_STRATEGY) != Z_OK)
            throw EGLDPNG(kWriteError);
        z.live = true;
        z.zs.next_out = idat.get();
        z.zs.avail_out = static_cast<uInt>(idatSize);

        // The buffers are sized for a full row; no pass row is longer.
        const std::size_t fullRowBytes =
            (static_cast<std::size_t>(width) * static_cast<std::size_t>(pixelBits) + 7) / 8;
        curBuf = allocateRow(fullRowBytes);
        prevBuf = allocateRow(fullRowBytes);
        candA = allocateRow(fullRowBytes);
        candB = allocateRow(fullRowBytes);

        const PassGeometry* passes = interlaced ? kAdam7 : &kWholeImage;
        const int passCount = interlaced ? 7 : 1;
        // Pixels in a pass row or column, rounded up: width 5 in the second pass (x0 4, dx 8)
        // gives (5 - 4 + 7) / 8 = 1, while width 3 gives 0 and the pass is skipped, as PNG writes
        // nothing for an empty pass.
        auto passWidth = [&](const PassGeometry& p) { return (width - p.x0 + p.dx - 1) / p.dx; };
        auto passHeight = [&](const PassGeometry& p) { return (height - p.y0 + p.dy - 1) / p.dy; };

        // totalRows counts only rows that are actually written; it is the divisor for progress
        // between 30 and 99.
        std::int64_t totalRows = 0;
        for (int p = 0; p < passCount; ++p)
            if (passWidth(passes[p]) > 0 && passHeight(passes[p]) > 0)
                totalRows += passHeight(passes[p]);

        std::int64_t rowNumber = 0;
        for (int p = 0; p < passCount && !w.Stopped(); ++p) {
            const PassGeometry& pass = passes[p];
            const int pw = passWidth(pass), ph = passHeight(pass);
            if (pw <= 0 || ph <= 0) continue;
            const std::size_t rowBytes =
                (static_cast<std::size_t>(pw) * static_cast<std::size_t>(pixelBits) + 7) / 8;
            // The converter is chosen per pass because dx changes the stepping.
            const TrueColourConverter convert =
                trueColourConverter(kind, mask != nullptr, pass.dx == 1);
            std::uint8_t* cur = curBuf.get() + kLead;
            std::uint8_t* prev = prevBuf.get() + kLead;
            // Each pass starts with a zero previous row, so Up and Paeth see nothing above its
            // first row.
            std::memset(prev, 0, rowBytes);
            for (int r = 0; r < ph; ++r) {
                convertRow(pass.y0 + r * pass.dy, pass, pw, rowBytes, convert, cur);
                deflateRow(filteredRow(cur, prev, rowBytes), rowBytes + 1);
                // The swap keeps this unfiltered row as the next row's prev; cur then holds stale
                // bytes that convertRow overwrites.
                std::swap(cur, prev);
                ++rowNumber;
                // Images under 4 lines report every row, others every fourth row: row 50 of 100
                // reports 30 + 35 = 65.
                if (height < 4 || rowNumber % 4 == 2)
                    w.ReportProgress(
                        std::min(99, 30 + static_cast<int>(rowNumber * 70 / totalRows)));
                if (w.Stopped()) break;
            }
        }
        // After a stop the stream is left unfinished: no final IDAT and, in run, no IEND.
        if (!w.Stopped()) finishDeflate();
    }

    // Progress goes 0 at the start, 30 after the header chunks, up to 99 through the rows, and 100
    // after IEND.
    void run() {
        w.ReportProgress(0);
        writeHeaderChunks();
        w.ReportProgress(30);
        writeImageData();
        if (!w.Stopped()) {
            chunk("IEND", nullptr, 0);
            w.ReportProgress(100);
        }
    }
};

TGLDPNGWriteStream::TGLDPNGWriteStream(TStream& target) : TGLDCustomGraphicWriteStream(target) {}

TGLDPNGWriteStream::~TGLDPNGWriteStream() = default;

void TGLDPNGWriteStream::SetIDATSize(int size) {
    // Sizes outside kMinIDATSize to kMaxIDATSize throw before the option changes.
    if (size < kMinIDATSize || size > kMaxIDATSize) throw EGLDPNG(kIDATSizeError);
    Options.IDATSize = size;
}

void TGLDPNGWriteStream::Encode(const Bitmap& bitmap) {
    // Options may be set directly, so the range is checked again here.
    if (Options.IDATSize < kMinIDATSize || Options.IDATSize > kMaxIDATSize)
        throw EGLDPNG(kIDATSizeError);
    // PNG has no empty images: refuse before writing anything.
    if (bitmap.isEmpty()) throw EGLDPNG(kWriteError);
    ResetProgress();
    try {
        Encoder encoder(*this, bitmap, Options);
        encoder.run();
    } catch (...) {
        // Leave what was written so far in the target; a failing stream fails again here.
        try {
            // The inner handler swallows a second failure, so the original exception is the one
            // rethrown.
            Flush();
        } catch (...) {
        }
        throw;
    }
    // On success the last buffered bytes reach the target here.
    Flush();
}

}  // namespace olmo
