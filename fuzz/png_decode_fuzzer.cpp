// libFuzzer target: any bytes through the PNG reader. The bytes are decoded three times: from
// memory, through a stream that hands them out in small uneven pieces (the buffered path),
// and from memory with the streaming inflater and the baseline row code only. All must end
// the same way with the same pixels, so neither the one-call inflate (taken by the first two
// where it can) nor the processor-specific row code ever changes what a file decodes to, how
// it fails, or where the stream is left.
//
// One difference is known: libdeflate accepts a few codes that zlib refuses (see
// TGLDPNGReadStream::InflateAtOnce), so a damaged stream can decode in one call where the
// streaming inflater stops with a read error. That, and only that, is let through: the
// streaming decode must have failed on the image data, and zlib must refuse the same data
// in one call of its own (so the difference lies in the inflaters, not in the reader).

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <span>
#include <string>

#include <zlib.h>

#include <memory>
#include <vector>

#include "png/GLDPNGReadStream.h"

using namespace olmo;

namespace {

// A stream without Memory(), reading at most 7, 4096 or 65537 bytes per call in turn.
class PieceStream : public TStream {
public:
    explicit PieceStream(std::span<const std::uint8_t> bytes) : m_bytes(bytes) {}
    std::int64_t Read(void* buffer, std::int64_t count) override {
        static constexpr std::int64_t kPieces[] = {7, 4096, 65537};
        const std::int64_t left = static_cast<std::int64_t>(m_bytes.size()) - m_pos;
        const std::int64_t n =
            std::max<std::int64_t>(0, std::min({count, left, kPieces[m_calls++ % 3]}));
        if (n > 0) std::memcpy(buffer, m_bytes.data() + m_pos, static_cast<std::size_t>(n));
        m_pos += n;
        return n;
    }
    std::int64_t Write(const void*, std::int64_t) override { return 0; }
    std::int64_t Seek(std::int64_t offset, SeekOrigin origin) override {
        const std::int64_t base = origin == SeekOrigin::Begin     ? 0
                                  : origin == SeekOrigin::Current ? m_pos
                                                                  : Size();
        m_pos = std::clamp<std::int64_t>(base + offset, 0, Size());
        return m_pos;
    }
    std::int64_t Size() override { return static_cast<std::int64_t>(m_bytes.size()); }

private:
    std::span<const std::uint8_t> m_bytes;
    std::int64_t m_pos = 0;
    int m_calls = 0;
};

struct Outcome {
    std::string error;
    Bitmap image;
    Bitmap mask;
    std::string comment;
    std::int64_t position = 0;
    std::int32_t transparent = -1;
    bool transparentEnabled = false;
    bool oneShot = false;
    bool macBinary = false;
    int width = 0;
    int height = 0;
};

// How often the one call decoded the picture, and how often it decoded what zlib refuses;
// reported when the fuzzer exits.
struct PathCount {
    long oneShot = 0;
    long runs = 0;
    long zlibRefused = 0;
    ~PathCount() {
        std::fprintf(stderr,
                     "one-call inflate used in %ld of %ld runs; it decoded data that zlib "
                     "refuses in %ld\n",
                     oneShot, runs, zlibRefused);
    }
};
PathCount& pathCount() {
    static PathCount count;
    return count;
}

// The streaming decode also runs the baseline SSE2 row code, so the processor-specific
// kernels are compared with it too.
Outcome decode(TStream& stream, bool oneShot = true) {
    Outcome out;
    TGLDPNGReadStream reader;
    reader.OneShotInflate = oneShot;
    reader.ProcessorKernels = oneShot;
    // Keeps a picture within the fuzzer's memory limit.
    reader.MaxPixels = std::int64_t{1} << 22;
    TGLDPNGTime time;
    TGLDPNGChromaticity chromaticity;
    TGLDPNGGifExtension gif;
    reader.SetTimeStorage(&time);
    reader.SetChromaticityStorage(&chromaticity);
    reader.SetGifStorage(&gif);
    reader.SetMaskTarget(&out.mask);
    try {
        reader.ReadGraphic(&out.image, stream, 0);
    } catch (const EGLDPNG& e) {
        out.error = e.what();
    }
    out.comment = reader.Comment();
    out.transparent = reader.TransparentColor();
    out.position = stream.Position();
    out.transparentEnabled = reader.TransparentEnabled();
    out.oneShot = reader.OneShotUsed();
    out.macBinary = reader.MacBinarySkipped();
    out.width = reader.Width();
    out.height = reader.Height();
    if (out.comment.size() > TGLDPNGReadStream::kMaxComment + 4) __builtin_trap();
    return out;
}

// The image data as the reader takes it: the IDAT chunks that follow one another from the
// first one after the header.
std::vector<std::uint8_t> imageData(std::span<const std::uint8_t> bytes, bool macBinary) {
    std::vector<std::uint8_t> data;
    std::size_t pos = (macBinary ? 128 : 0) + 8;
    bool header = false, inData = false;
    while (pos + 8 <= bytes.size()) {
        const std::uint8_t* p = bytes.data() + pos;
        const std::size_t length =
            (std::size_t{p[0]} << 24) | (std::size_t{p[1]} << 16) | (std::size_t{p[2]} << 8) | p[3];
        const bool idat = std::memcmp(p + 4, "IDAT", 4) == 0;
        if (inData && !idat) break;
        header = header || std::memcmp(p + 4, "IHDR", 4) == 0;
        inData = idat && header;
        if (inData)
            data.insert(data.end(), p + 8, p + 8 + std::min(length, bytes.size() - pos - 8));
        if (length > bytes.size()) break;
        pos += 12 + length;
    }
    return data;
}

// Whether zlib, in one call with room for every row, stops on an error in data.
bool zlibRefuses(const std::vector<std::uint8_t>& data, int width, int height) {
    const std::size_t room = static_cast<std::size_t>(height) * (8 * std::size_t(width) + 8);
    const auto out = std::make_unique_for_overwrite<std::uint8_t[]>(room);
    z_stream z{};
    if (inflateInit(&z) != Z_OK) return false;
    z.next_in = const_cast<Bytef*>(data.data());
    z.avail_in = static_cast<uInt>(data.size());
    z.next_out = out.get();
    z.avail_out = static_cast<uInt>(room);
    const int result = inflate(&z, Z_FINISH);
    inflateEnd(&z);
    return result == Z_DATA_ERROR || result == Z_NEED_DICT;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> bytes(data, size);
    TMemoryStream memory = TMemoryStream::borrow(bytes);
    const Outcome a = decode(memory);
    PieceStream pieces(bytes);
    const Outcome b = decode(pieces);
    TMemoryStream again = TMemoryStream::borrow(bytes);
    const Outcome c = decode(again, false);
    auto same = [](const Outcome& x, const Outcome& y) {
        return x.error == y.error && x.comment == y.comment && x.position == y.position &&
               x.transparent == y.transparent && x.transparentEnabled == y.transparentEnabled &&
               x.image.samePixels(y.image) && x.mask.samePixels(y.mask);
    };
    if (!same(a, b) || a.oneShot != b.oneShot || c.oneShot) __builtin_trap();
    if (!same(a, c)) {
        if (!a.oneShot || c.error != "Read Image (PNG): Read Error" ||
            !zlibRefuses(imageData(bytes, a.macBinary), a.width, a.height))
            __builtin_trap();
        ++pathCount().zlibRefused;
    }
    ++pathCount().runs;
    if (a.oneShot) ++pathCount().oneShot;
    // Every decoded picture must expand through its palette without reading past it.
    if (!a.image.isEmpty()) {
        Bitmap rgb = a.image;
        rgb.convertTo24();
    }
    return 0;
}
