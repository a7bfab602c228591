/*
 * Wraps PNG reading and writing as a graphic object with an image and a mask. Loading runs the
 * read stream on the bitmaps and copies what the reader found into Properties, HasAlpha and
 * m_transparent. Saving builds the writer's options from Properties and passes the mask only when
 * HasAlpha is set. LoadFromStream and SaveToStream work on Image() and Mask(), while ReadData and
 * WriteData always use the owned m_image and m_mask. Most changes end by calling OnChange.
 */
#include "png/GLDPNG.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <utility>

#include "png/GLDPNGReadStream.h"
#include "png/GLDPNGWriteStream.h"

namespace olmo {

namespace {

// The reader with its progress handed to a TGLDPNG's event.
class ProgressReader : public TGLDPNGReadStream {
public:
    // Only a reference to the event is kept, so the reader must not outlive the TGLDPNG whose
    // OnProgress it holds.
    explicit ProgressReader(const TProgressEvent& event) : m_event(event) {}
    // stop is never set here, so progress cannot cancel a read.
    void Progress(int percent, bool& /*stop*/) override {
        if (!m_event) return;
        // For example, 0 or less gives psStarting, 50 gives psRunning, and 100 or more gives
        // psEnding.
        const TProgressStage stage = percent <= 0     ? TProgressStage::psStarting
                                     : percent >= 100 ? TProgressStage::psEnding
                                                      : TProgressStage::psRunning;
        m_event(stage, percent);
    }

private:
    const TProgressEvent& m_event;
};

// A bitmap of another size keeping the pixels of the old one that still fit.
void resizeKeeping(Bitmap& bitmap, int width, int height) {
    // An empty bitmap is left empty, and a bitmap that already has the requested size is not
    // copied.
    if (bitmap.isEmpty() || (width == bitmap.width() && height == bitmap.height())) return;
    // A negative size is clamped to 0, which leaves rows equal to 0, so nothing is copied.
    Bitmap resized(std::max(0, width), std::max(0, height), bitmap.pixelFormat());
    resized.setPalette(bitmap.palette());
    const int rows = std::min(resized.height(), bitmap.height());
    // Bytes per row are rounded up. For example, 10 pixels at 1 bit each gives (10 + 7) / 8 = 2
    // bytes. Rows or columns added past the old size keep whatever the new bitmap starts with.
    const std::size_t bytes = (static_cast<std::size_t>(std::min(resized.width(), bitmap.width())) *
                                   bitmap.bitsPerPixel() +
                               7) /
                              8;
    for (int y = 0; y < rows; ++y) std::memcpy(resized.scanLine(y), bitmap.scanLine(y), bytes);
    bitmap = std::move(resized);
}

}  // namespace

TGLDPNG::TGLDPNG() = default;
TGLDPNG::~TGLDPNG() = default;

void TGLDPNG::notifyChanged() {
    if (OnChange) OnChange();
}

void TGLDPNG::UseBitmap(Bitmap* bitmap) {
    // If the bitmap handed in is the current outside mask, that mask is dropped, so one bitmap
    // does not serve as both image and mask.
    if (bitmap && bitmap == m_outsideMask) m_outsideMask = nullptr;
    m_outsideImage = bitmap;
    notifyChanged();
}

void TGLDPNG::UseMask(Bitmap* mask) {
    // Unlike UseBitmap, this does not call OnChange.
    m_outsideMask = mask;
}

void TGLDPNG::decodeInto(Bitmap& image, Bitmap& mask, TStream& stream) {
    ProgressReader reader(OnProgress);
    reader.SetTimeStorage(&Properties.ImageTime);
    reader.SetChromaticityStorage(&Properties.Chromaticity);
    reader.SetGifStorage(&Properties.GifExtension);
    // The mask is reset before reading, so a mask from an earlier image cannot survive a file that
    // has none.
    mask = Bitmap();
    reader.SetMaskTarget(&mask);
    reader.ReadGraphic(&image, stream, 0);

    // A property whose chunk was absent gets the empty value, not its default.
    HasAlpha = reader.HasAlphaChannel() || reader.MaskFilled();
    Properties.Comment = reader.Comment();
    Properties.BackgroundColor = reader.BackgroundColor();
    Properties.TransparentColor = reader.TransparentColor();
    Properties.Interlaced = reader.InterlaceMethod();
    Properties.Gamma = reader.Gamma();
    Properties.PixelUnit = reader.PixelUnit();
    Properties.PixelsPerUnitX = reader.PixelsPerUnitX();
    Properties.PixelsPerUnitY = reader.PixelsPerUnitY();
    Properties.SignificantBits = reader.SignificantBits();
    m_transparent = reader.TransparentEnabled();
    image.changed();
    notifyChanged();
}

void TGLDPNG::encodeFrom(const Bitmap& image, const Bitmap& mask, TStream& stream) {
    TGLDPNGWriteStream writer(stream);
    writer.SetIDATSize(Properties.IDATSize);
    writer.Options = TGLDPNGWriteOptions::FromProperties(Properties);
    // When HasAlpha is false no mask is passed, whatever the mask bitmap holds.
    writer.Options.Mask = HasAlpha ? &mask : nullptr;
    writer.OnProgress = OnProgress;
    writer.Encode(image);
}

void TGLDPNG::LoadFromStream(TStream& stream) {
    // Decodes into Image() and Mask() rather than into the owned m_image and m_mask that ReadData
    // uses.
    decodeInto(Image(), Mask(), stream);
}

void TGLDPNG::SaveToStream(TStream& stream) {
    encodeFrom(Image(), Mask(), stream);
}

void TGLDPNG::LoadFromFile(const std::string& path) {
    const std::vector<std::uint8_t> bytes = readFileBytes(path);
    // bytes is a local that lives until LoadFromStream returns, so the stream made over it is used
    // only while its data exists.
    TMemoryStream stream = TMemoryStream::borrow(bytes);
    LoadFromStream(stream);
}

void TGLDPNG::SaveToFile(const std::string& path) {
    // Encoded in memory first: a failed encode leaves an existing file untouched, and the
    // file is replaced only once the new one is complete.
    TMemoryStream stream;
    SaveToStream(stream);
    writeFileBytes(path, stream.Memory());
}

void TGLDPNG::ReadData(TStream& stream) {
    decodeInto(m_image, m_mask, stream);
}

void TGLDPNG::WriteData(TStream& stream) {
    // An empty image writes nothing at all, not even an empty PNG.
    if (m_image.isEmpty()) return;
    encodeFrom(m_image, m_mask, stream);
}

void TGLDPNG::Assign(const Graphic& source) {
    // Copying onto itself would be pointless, so it returns early.
    if (&source == this) return;
    if (const auto* png = dynamic_cast<const TGLDPNG*>(&source)) {
        m_image = png->m_image;
        m_mask = png->m_mask;
        m_outsideImage = png->m_outsideImage;
        m_outsideMask = png->m_outsideMask;
        // Every property is copied from the source except this object's own GIF extension, which
        // is saved here and put back after the copy.
        const TGLDPNGGifExtension gif = Properties.GifExtension;
        Properties = png->Properties;
        Properties.GifExtension = gif;
    } else {
        // For a source that is not a TGLDPNG, the outside image is let go and the bitmap is taken
        // from the source. The mask and the properties stay as they were.
        m_outsideImage = nullptr;
        m_image = source.toBitmap();
    }
    notifyChanged();
}

void TGLDPNG::AssignTo(Bitmap& target) const {
    target = Image();
}

void TGLDPNG::draw(Bitmap& target, const Rect& dest) const {
    stretchDraw(Image(), target, dest);
}

void TGLDPNG::SetPalette(std::vector<PaletteEntry> palette) {
    Image().setPalette(std::move(palette));
    notifyChanged();
}

void TGLDPNG::SetWidth(int width) {
    // The image and the mask are each resized separately, and each keeps its own height.
    resizeKeeping(Image(), width, Image().height());
    resizeKeeping(Mask(), width, Mask().height());
    notifyChanged();
}

void TGLDPNG::SetHeight(int height) {
    resizeKeeping(Image(), Image().width(), height);
    resizeKeeping(Mask(), Mask().width(), height);
    notifyChanged();
}

void registerPngFormat(PictureRegistry& registry) {
    registry.registerFormat("PNG", "PNG Format",
                            [](std::span<const std::uint8_t> bytes) -> std::unique_ptr<Graphic> {
                                auto png = std::make_unique<TGLDPNG>();
                                TMemoryStream stream = TMemoryStream::borrow(bytes);
                                png->LoadFromStream(stream);
                                return png;
                            });
}

void registerPngWriter(WriterRegistry& registry) {
    registry.registerFormat(
        "PNG", "PNG Format",
        [](const Bitmap& bitmap, const WriteOptions& options) {
            // Every property at its default but the level, the filter mode and interlacing.
            TMemoryStream out;
            TGLDPNGWriteStream writer(out);
            // The defaults come from a TGLDPNGProperties built fresh for each call, so nothing
            // from a loaded image carries over into what is written.
            writer.Options = TGLDPNGWriteOptions::FromProperties(TGLDPNGProperties{});
            writer.Options.CompressionLevel = options.pngLevel;
            writer.Options.FilterMode = options.pngFilter;
            // The bool option becomes 1 or 0, the values the Interlaced option takes.
            writer.Options.Interlaced = options.pngInterlace ? 1 : 0;
            writer.Encode(bitmap);
            return out.takeBytes();
        },
        true);
}

}  // namespace olmo
