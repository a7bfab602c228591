// libFuzzer target: any bytes through the PNG reader. The bytes are decoded twice, once
// from memory and once through a stream that hands them out in small uneven pieces (the
// buffered path); both must end the same way with the same pixels.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>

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
};

Outcome decode(TStream& stream) {
    Outcome out;
    TGLDPNGReadStream reader;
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
    if (out.comment.size() > TGLDPNGReadStream::kMaxComment + 4) __builtin_trap();
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> bytes(data, size);
    TMemoryStream memory = TMemoryStream::borrow(bytes);
    const Outcome a = decode(memory);
    PieceStream pieces(bytes);
    const Outcome b = decode(pieces);
    if (a.error != b.error || a.comment != b.comment || a.position != b.position ||
        a.transparent != b.transparent || !a.image.samePixels(b.image) ||
        !a.mask.samePixels(b.mask))
        __builtin_trap();
    // Every decoded picture must expand through its palette without reading past it.
    if (!a.image.isEmpty()) {
        Bitmap rgb = a.image;
        rgb.convertTo24();
    }
    return 0;
}
