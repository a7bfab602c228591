#pragma once
// TGLDPNG: the PNG picture. It holds an image bitmap, an 8-bit mask bitmap of inverted alpha
// (0 opaque, 255 transparent) and the PNG properties; it reads PNG through
// TGLDPNGReadStream and writes it through TGLDPNGWriteStream.
//
// Outside bitmaps: UseBitmap / UseMask attach a bitmap the caller owns; while one is
// attached every image (or mask) operation uses it instead of the object's own bitmap.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "codecs/Picture.h"
#include "codecs/WriterRegistry.h"
#include "imaging/Bitmap.h"
#include "png/GLDPNGError.h"
#include "png/GLDPNGProperties.h"
#include "png/GLDProgress.h"
#include "png/Streams.h"

namespace olmo {

class TGLDPNG : public Graphic {
public:
    TGLDPNG();
    ~TGLDPNG() override;
    TGLDPNG(const TGLDPNG&) = delete;
    TGLDPNG& operator=(const TGLDPNG&) = delete;

    // What was read from the last file, or what SaveToStream writes.
    TGLDPNGProperties Properties;
    // The mask holds alpha: set by LoadFromStream; SaveToStream writes the mask when set.
    bool HasAlpha = false;
    // Called while decoding and encoding: starting (0 %), running, ending (100 %).
    TProgressEvent OnProgress;
    // Called after the picture changed (loaded, assigned, resized, bitmap attached).
    std::function<void()> OnChange;

    // Attaches an outside image bitmap, or detaches it with nullptr. Attaching the bitmap
    // that is the current outside mask first drops it as the mask.
    void UseBitmap(Bitmap* bitmap);
    // Attaches an outside mask bitmap, or detaches it with nullptr.
    void UseMask(Bitmap* mask);

    // The image and mask bitmaps in use (the outside ones while attached).
    Bitmap& Image() { return m_outsideImage ? *m_outsideImage : m_image; }
    const Bitmap& Image() const { return m_outsideImage ? *m_outsideImage : m_image; }
    Bitmap& Mask() { return m_outsideMask ? *m_outsideMask : m_mask; }
    const Bitmap& Mask() const { return m_outsideMask ? *m_outsideMask : m_mask; }

    // Decodes a PNG from the stream's position to its end. Throws EGLDPNG for a bad PNG
    // (the partly decoded bitmap stays); the stream is left after the bytes consumed.
    void LoadFromStream(TStream& stream);
    // Encodes the image (and the mask when HasAlpha) with the properties as options.
    // Throws EGLDPNG for an IDAT size out of range, before writing anything.
    void SaveToStream(TStream& stream);
    // Whole-file forms: reading throws ImageIoError for a file that cannot be read; writing
    // encodes in memory and then replaces the file only once the new one is complete.
    void LoadFromFile(const std::string& path);
    void SaveToFile(const std::string& path);

    // The same on the object's own bitmaps, as a picture stored inside another file uses
    // them; WriteData writes nothing when the own image is empty.
    void ReadData(TStream& stream);
    void WriteData(TStream& stream);

    // From another PNG: copies of its bitmaps, its outside bitmaps, every property except
    // GifExtension (HasAlpha is not copied). From any other graphic: the outside image is
    // dropped and the own image becomes a copy of the graphic's bitmap.
    void Assign(const Graphic& source);
    // Gives the target a copy of the image bitmap.
    void AssignTo(Bitmap& target) const;

    bool Empty() const { return Image().isEmpty(); }
    int width() const override { return Image().width(); }
    int height() const override { return Image().height(); }
    Bitmap toBitmap() const override { return Image(); }
    // Stretch-draws the image; the mask is not used for drawing.
    void draw(Bitmap& target, const Rect& dest) const override;

    std::vector<PaletteEntry> GetPalette() const { return Image().palette(); }
    void SetPalette(std::vector<PaletteEntry> palette);
    // Resize the image and the mask (each only when not empty), keeping the pixels that
    // remain inside.
    void SetWidth(int width);
    void SetHeight(int height);
    // Whether the image is drawn with Properties.TransparentColor as transparent colour.
    bool Transparent() const { return m_transparent; }
    void SetTransparent(bool transparent) { m_transparent = transparent; }

private:
    void decodeInto(Bitmap& image, Bitmap& mask, TStream& stream);
    void encodeFrom(const Bitmap& image, const Bitmap& mask, TStream& stream);
    void notifyChanged();

    Bitmap m_image;
    Bitmap m_mask;
    Bitmap* m_outsideImage = nullptr;
    Bitmap* m_outsideMask = nullptr;
    bool m_transparent = false;
};

// Registers "PNG" ("PNG Format") with a loader that decodes through TGLDPNG.
void registerPngFormat(PictureRegistry& registry);
// Registers "PNG" as a writer: the PNG encoder with every property at its default except
// the deflate level, the filter mode and interlacing, which come from the options.
void registerPngWriter(WriterRegistry& registry);

}  // namespace olmo
