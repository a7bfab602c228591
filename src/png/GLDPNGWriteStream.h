#pragma once
// The PNG writer: a buffered big-endian byte writer, a graphic writer on top of it, and the
// PNG encoder that turns a Bitmap (1, 4, 8, 15, 16, 24 or 32 bits per pixel, optionally with
// an 8-bit mask of inverted alpha) into a PNG stream through zlib's deflate.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "imaging/Bitmap.h"
#include "png/GLDPNGProperties.h"
#include "png/GLDProgress.h"
#include "png/Streams.h"

namespace olmo {

// Buffered writer over a target stream. Output goes through a 64 KiB buffer; the buffer is
// flushed when a write would not fit, and by Flush().
class TGLDCustomWriteStream {
public:
    explicit TGLDCustomWriteStream(TStream& target);
    virtual ~TGLDCustomWriteStream();
    TGLDCustomWriteStream(const TGLDCustomWriteStream&) = delete;
    TGLDCustomWriteStream& operator=(const TGLDCustomWriteStream&) = delete;

    // Receives the progress: starting (0 %), running (1 ... 99 %), ending (100 %).
    TProgressEvent OnProgress;

    // Bytes handed to the target stream or waiting in the buffer.
    std::int64_t BytesWritten() const { return m_total; }
    bool Stopped() const { return m_stop; }

protected:
    // The progress report; the base version calls OnProgress and never stops. Setting stop
    // ends the output: later writes do nothing.
    virtual void Progress(int percent, bool& stop);
    // Reports a percentage if it is larger than the last one reported.
    void ReportProgress(int percent);
    void ResetProgress() { m_lastPercent = -1; }

    // A block of bytes. Short blocks are gathered in the buffer, long ones are written
    // directly after the buffer. An empty block writes nothing.
    void WriteBlock(const void* data, std::size_t count);
    // A 32-bit value, most significant byte first.
    void WriteLong(std::uint32_t value);
    // Hands the buffered bytes to the target stream.
    void Flush();

private:
    void writeToTarget(const void* data, std::size_t count);

    static constexpr std::size_t kBufferSize = 65536;
    // The buffer is filled up to this many bytes.
    static constexpr std::size_t kBufferLimit = 65535;
    // Blocks at least this long bypass the buffer.
    static constexpr std::size_t kDirectBlock = 65520;

    TStream& m_target;
    std::unique_ptr<std::uint8_t[]> m_buffer;
    std::size_t m_fill = 0;
    std::int64_t m_total = 0;
    bool m_stop = false;
    int m_lastPercent = -1;
};

// A writer that encodes a bitmap.
class TGLDCustomGraphicWriteStream : public TGLDCustomWriteStream {
public:
    using TGLDCustomWriteStream::TGLDCustomWriteStream;
    // Writes the complete picture to the target stream and flushes.
    virtual void Encode(const Bitmap& bitmap) = 0;
};

// What the PNG encoder writes besides the pixels; TGLDPNG copies its properties in.
struct TGLDPNGWriteOptions {
    // Bytes per IDAT chunk, 256 ... 100000 (checked by SetIDATSize and by Encode).
    int IDATSize = 32768;
    // Deflate level 0 ... 9; any other value means zlib's default level.
    int CompressionLevel = -1;
    // 0 adaptive; 1 None; 2 Sub; 3 Up; 4 Average; 5 Paeth; above 5 None.
    int FilterMode = 1;
    // 0 none, 1 Adam7 (written into IHDR as given).
    int Interlaced = 0;
    // Text of a "Comment" tEXt chunk; none when empty.
    std::string Comment;
    // Colour values 0x00BBGGRR, or 0x01000000 + n for palette entry n; -1 none.
    std::int32_t BackgroundColor = -1;
    std::int32_t TransparentColor = -1;
    // Written as gamma x 100000 rounded, when that is positive.
    double Gamma = 0.45455;
    // Red in bits 0-7, green 8-15, blue 16-23, alpha 24-31; 0 none.
    std::uint32_t SignificantBits = 0;
    // 0 unknown, 1 per metre, 2 per inch (converted to per metre).
    int PixelUnit = 0;
    std::uint32_t PixelsPerUnitX = 0;
    std::uint32_t PixelsPerUnitY = 0;
    // true stamps the current UTC time; false writes ImageTime.
    bool UseCurrentTime = true;
    TGLDPNGTime ImageTime{};
    TGLDPNGChromaticity Chromaticity{};
    TGLDPNGGifExtension GifExtension{};
    // 8-bit mask of inverted alpha (0 opaque, 255 transparent), or none. Used only when it
    // is another bitmap than the image, not empty, of the image's size and 8 bits per pixel,
    // and the image is not indexed.
    const Bitmap* Mask = nullptr;

    // The options of a TGLDPNG's properties (the mask is set separately).
    static TGLDPNGWriteOptions FromProperties(const TGLDPNGProperties& properties);
};

class TGLDPNGWriteStream : public TGLDCustomGraphicWriteStream {
public:
    static constexpr int kMinIDATSize = 256;
    static constexpr int kMaxIDATSize = 100000;

    explicit TGLDPNGWriteStream(TStream& target);
    ~TGLDPNGWriteStream() override;

    TGLDPNGWriteOptions Options;

    // Sets Options.IDATSize; throws EGLDPNG when the size is out of range.
    void SetIDATSize(int size);

    // Writes the bitmap as a PNG. Throws EGLDPNG for a bad IDAT size (before writing
    // anything), an empty bitmap, or a deflate failure; errors of the target stream
    // propagate. With a progress handler that stops, the output ends early without IEND.
    void Encode(const Bitmap& bitmap) override;

private:
    struct Encoder;
    friend struct Encoder;
};

}  // namespace olmo
