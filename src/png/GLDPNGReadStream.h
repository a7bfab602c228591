#pragma once
// The PNG reader: a buffered big-endian reader over a TStream, a graphic reader that owns the
// image geometry and palette, and the PNG chunk parser and row decoder.
//
// The reader trusts nothing in the file: sizes are checked at IHDR, before anything is
// allocated ("Read Header(PNG): Error Image Size" for a width or height of 0 or above
// 2^31 - 1, "Read Header(PNG): Image Too Large" above MaxPixels pixels, 2^28 by default); a
// chunk's declared length is never allocated (text is read in pieces and the kept comment
// is bounded to kMaxComment bytes); reading stops at the end of the data. Image data before
// IHDR is skipped. Chunk CRCs are not verified.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "imaging/Bitmap.h"
#include "imaging/PixelMemory.h"
#include "png/GLDPNGError.h"
#include "png/GLDPNGProperties.h"
#include "png/Streams.h"

namespace olmo {

// Buffered big-endian reads from a stream, with an error flag (a read past the end of the
// data) and a stop flag (an empty read, or the progress report asked to stop). Once either
// flag is set every read returns 0 and reads nothing.
class TGLDCustomReadStream {
public:
    static constexpr std::int64_t kBufferSize = 65536;

    TGLDCustomReadStream() = default;
    virtual ~TGLDCustomReadStream() = default;
    TGLDCustomReadStream(const TGLDCustomReadStream&) = delete;
    TGLDCustomReadStream& operator=(const TGLDCustomReadStream&) = delete;

    // Progress report: percent done in, stop out. The default never stops.
    virtual void Progress(int percent, bool& stop);

    // Skip a 128-byte MacBinary header in front of the data (see BeginRead).
    bool MacBinary = true;
    bool MacBinarySkipped() const { return m_macBinarySkipped; }
    bool ErrorFlag() const { return m_error; }
    bool StopFlag() const { return m_stop; }
    std::int64_t TotalSize() const { return m_total; }
    std::int64_t BytesConsumed() const { return m_windowStart + m_pos; }

protected:
    // Starts reading at the stream's position; size <= 0 means up to the end of the stream.
    void BeginRead(TStream& source, std::int64_t size);
    // Leaves the stream just after the last byte consumed and frees the buffer.
    void EndRead() noexcept;

    std::uint8_t ReadByte();
    std::uint16_t ReadWord();
    std::uint32_t ReadLong();
    // Reads exactly count bytes, or sets the error flag and returns 0.
    std::int64_t ReadBlock(void* dest, std::int64_t count);
    // Skips count bytes; false (and the error flag) when they are not there.
    bool Skip(std::int64_t count);
    // Consumes up to count bytes without copying: data points at them inside the buffer or
    // the memory source. Returns the number consumed, 0 at the end of the data (error flag).
    std::int64_t ReadDirect(const std::uint8_t*& data, std::int64_t count);
    std::int64_t Remaining() const { return m_total - BytesConsumed(); }
    // Goes back to a data offset reached before (BytesConsumed() then) and clears the error
    // flag, so that the bytes from there are read again.
    void RewindTo(std::int64_t offset);
    // Calls Progress when the whole percentage grew since the last report.
    void ReportProgress(int percent);
    void ResetProgress() { m_lastPercent = -1; }

private:
    bool Fill();

    TStream* m_source = nullptr;
    std::int64_t m_start = 0;
    std::int64_t m_total = 0;
    // The bytes at hand: [m_data, m_data + m_len) hold data offsets from m_windowStart on.
    const std::uint8_t* m_data = nullptr;
    std::int64_t m_len = 0;
    std::int64_t m_pos = 0;
    std::int64_t m_windowStart = 0;
    bool m_memory = false;
    bool m_seekNeeded = false;
    std::unique_ptr<std::uint8_t[]> m_buffer;
    bool m_error = false;
    bool m_stop = false;
    bool m_macBinarySkipped = false;
    int m_lastPercent = -1;
};

// A reader that decodes a picture into a Bitmap.
class TGLDCustomGraphicReadStream : public TGLDCustomReadStream {
public:
    // Decodes the picture in source (size bytes from its position; 0 = to the end) into
    // bitmap. Without a bitmap only the chunks are parsed. Afterwards, successful or not,
    // the stream is positioned after the bytes consumed.
    void ReadGraphic(Bitmap* bitmap, TStream& source, std::int64_t size = 0);

    // Largest picture accepted, in pixels; larger headers are an error before anything is
    // allocated.
    std::int64_t MaxPixels = Bitmap::kMaxPixels;

    int Width() const { return m_width; }
    int Height() const { return m_height; }
    int BitDepth() const { return m_bitDepth; }
    // Bits per pixel of the decoded bitmap: 1, 4, 8 or 24.
    int OutputBits() const { return m_outputBits; }
    int PaletteCount() const { return m_paletteCount; }
    int PixelUnit() const { return m_pixelUnit; }
    std::uint32_t PixelsPerUnitX() const { return m_pixelsPerUnitX; }
    std::uint32_t PixelsPerUnitY() const { return m_pixelsPerUnitY; }
    const std::string& Comment() const { return m_comment; }

protected:
    virtual void Decode() = 0;
    // Gives the target bitmap its format, size and palette.
    virtual void SetupBitmap();

    Bitmap* m_bitmap = nullptr;
    int m_width = 0;
    int m_height = 0;
    int m_outputBits = 0;
    int m_bitDepth = 0;
    // Blue, green, red, 0 per entry; allocated when a palette is first read.
    std::unique_ptr<std::array<PaletteEntry, 256>> m_palette;
    int m_paletteCount = 0;
    int m_pixelUnit = 0;
    std::uint32_t m_pixelsPerUnitX = 0;
    std::uint32_t m_pixelsPerUnitY = 0;
    std::string m_comment;
};

class TGLDPNGReadStream : public TGLDCustomGraphicReadStream {
public:
    // The longest comment kept; text beyond it is dropped.
    static constexpr std::size_t kMaxComment = 65536;

    TGLDPNGReadStream();
    ~TGLDPNGReadStream() override;

    // A bitmap to receive the inverted alpha (0 opaque, 255 transparent) of images with an
    // alpha channel or partial palette transparency. Without one the alpha is dropped.
    void SetMaskTarget(Bitmap* mask) { m_maskTarget = mask; }
    // Storage for the tIME, cHRM and gIFg records; those chunks are read only when given.
    void SetTimeStorage(TGLDPNGTime* time) { m_time = time; }
    void SetChromaticityStorage(TGLDPNGChromaticity* c) { m_chromaticity = c; }
    void SetGifStorage(TGLDPNGGifExtension* gif) { m_gif = gif; }

    int ColorType() const { return m_colorType; }
    int InterlaceMethod() const { return m_interlace; }
    bool HasAlphaChannel() const { return m_alphaChannel; }
    // True when the mask target was filled (alpha channel or palette transparency).
    bool MaskFilled() const { return m_maskFilled; }
    // The single transparent colour (0x00BBGGRR, 0x01000000 + n for palette entry n), -1 none.
    std::int32_t TransparentColor() const { return m_transparentColor; }
    // Whether the bitmap should be drawn with TransparentColor as its transparent colour.
    bool TransparentEnabled() const { return m_transparentEnabled; }
    std::int32_t BackgroundColor() const { return m_backgroundColor; }
    // gAMA / 100000; 0 when absent.
    double Gamma() const { return m_gamma; }
    std::uint32_t SignificantBits() const { return m_significantBits; }
    bool PrivateChunkSeen() const { return m_privateSeen; }

    // Whether the image data may be inflated in one call over the whole compressed stream
    // (much faster) rather than through the streaming inflater. The picture, the messages and
    // the progress reports are the same either way: data that the one call cannot decode
    // cleanly goes through the streaming inflater from its start. Off, only the streaming
    // inflater is used (tests and the fuzzer compare the two).
    bool OneShotInflate = true;
    // True when the last picture's data was decoded by the one call.
    bool OneShotUsed() const { return m_oneShotUsed; }
    // Whether rows may be unfiltered and converted with SSE4.1 and SSSE3 code where the
    // processor has it. Off, the SSE2 code that every x86-64 processor runs is used (tests
    // compare the two); the picture is the same either way.
    bool ProcessorKernels = true;

protected:
    void Decode() override;
    void SetupBitmap() override;

private:
    struct Inflater;

    void ResetState();
    void ReadChunkData(std::uint8_t* dest, std::size_t capacity, std::size_t& got);
    void ReadHeader();
    void ReadPalette();
    void ReadTransparency();
    void ReadBackground();
    void ReadSignificantBits();
    void ReadText();
    void ReadPrivate();
    void ReadImage();
    void ChooseOutputFormat();
    PixelMemory InflateAtOnce(std::uint64_t rawSize, const int* passes, int passCount);
    void DecodePass(Inflater& z, std::uint8_t* inflated, int pass, std::int64_t& rowNumber,
                    std::int64_t totalRows, int basePercent);
    void FillPaletteMask();
    void ZeroRowsFrom(int y);
    std::int32_t SampleColor(const std::uint8_t* data, std::size_t got) const;

    // Chunk bookkeeping.
    std::uint32_t m_chunkLeft = 0;
    bool m_headerSeen = false;
    bool m_imageDone = false;
    bool m_endSeen = false;
    bool m_paletteSeen = false;
    bool m_privateSeen = false;
    bool m_transparencySeen = false;

    // IHDR.
    int m_colorType = 0;
    int m_compression = 0;
    int m_filter = 0;
    int m_interlace = 0;
    bool m_alphaChannel = false;
    int m_samples = 1;

    std::array<std::uint8_t, 256> m_paletteAlpha{};
    std::int32_t m_transparentColor = -1;
    std::int32_t m_backgroundColor = -1;
    double m_gamma = 0;
    std::uint32_t m_significantBits = 0;
    bool m_transparentEnabled = false;
    bool m_needPaletteMask = false;
    bool m_maskFilled = false;

    TGLDPNGTime* m_time = nullptr;
    TGLDPNGChromaticity* m_chromaticity = nullptr;
    TGLDPNGGifExtension* m_gif = nullptr;

    Bitmap* m_maskTarget = nullptr;
    Bitmap* m_mask = nullptr;
    // Rows of the bitmap (and mask) that hold decoded pixels so far (non-interlaced).
    int m_rowsDone = 0;
    bool m_oneShotUsed = false;
};

}  // namespace olmo
