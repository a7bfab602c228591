#pragma once
// Picture: one graphic of any registered format, loaded from a file by its extension.
//
// Formats register a loader under an upper-case extension ("JPG", "PNG", ...) in the one
// process-wide registry at start-up. Loaders throw InvalidImageError for bytes they cannot
// decode; reading the file throws ImageIoError.

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "imaging/Bitmap.h"

namespace olmo {

struct Rect {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
};

// One decoded graphic. Subclasses: the JPEG image, the BMP picture, the PNG picture, ...
class Graphic {
public:
    virtual ~Graphic() = default;
    virtual int width() const = 0;
    virtual int height() const = 0;
    // The picture as a bitmap (24-bit, or indexed as the format decoded it).
    virtual Bitmap toBitmap() const = 0;
    // Draws the picture stretched into dest of target (nearest neighbour, no filtering).
    // target must be 24-bit; pixels outside target are clipped.
    virtual void draw(Bitmap& target, const Rect& dest) const;
};

using GraphicLoader = std::function<std::unique_ptr<Graphic>(std::span<const std::uint8_t> bytes)>;

class PictureRegistry {
public:
    struct Format {
        std::string extension;  // upper case, without the dot
        std::string description;
        GraphicLoader load;
    };

    // The registry the program and olmo-tool fill at start-up.
    static PictureRegistry& instance();

    // Adds or replaces the loader of an extension (matched without regard to case).
    void registerFormat(std::string extension, std::string description, GraphicLoader load);
    const Format* find(std::string_view extension) const;
    const std::vector<Format>& formats() const { return m_formats; }

private:
    std::vector<Format> m_formats;
};

// Registers the codecs' own formats: JPG, JPEG, JPE and BMP. PNG lives in the layer above
// and registers itself (registerPngFormat); formats that only Qt reads register from the Qt
// side.
void registerCoreFormats(PictureRegistry& registry);

class Picture {
public:
    // Loads by the file's extension through the registry. Throws InvalidImageError for an
    // unknown extension or undecodable contents, ImageIoError when the file cannot be read.
    void loadFromFile(const std::string& path, const PictureRegistry& registry = PictureRegistry::instance());
    void loadFromMemory(std::span<const std::uint8_t> bytes, std::string_view extension,
                        const PictureRegistry& registry = PictureRegistry::instance());

    bool isEmpty() const { return !m_graphic; }
    int width() const { return m_graphic ? m_graphic->width() : 0; }
    int height() const { return m_graphic ? m_graphic->height() : 0; }
    Bitmap toBitmap() const;
    void draw(Bitmap& target, const Rect& dest) const;
    const Graphic* graphic() const { return m_graphic.get(); }
    // Hands the graphic over; the picture is empty afterwards.
    std::unique_ptr<Graphic> takeGraphic() { return std::move(m_graphic); }

private:
    std::unique_ptr<Graphic> m_graphic;
};

// Reads a whole file. Throws ImageIoError naming the path and the system's reason.
std::vector<std::uint8_t> readFileBytes(const std::string& path);

// Writes a whole file so that it is either complete or untouched: the bytes go to a
// temporary file in the same folder, which is flushed to disk and renamed over path (an
// existing file keeps its permissions), and the folder is flushed. Throws ImageIoError
// naming the path and the reason; the old file then stays as it was and no temporary file is
// left behind (only a failed flush of the folder comes after the new file is in place).
void writeFileBytes(const std::string& path, std::span<const std::uint8_t> bytes);

// The extension of a file name in upper case, without the dot ("" when there is none).
std::string upperExtension(std::string_view path);

// Plain nearest-neighbour stretch of a source bitmap into dest of a 24-bit target.
void stretchDraw(const Bitmap& source, Bitmap& target, const Rect& dest);

}  // namespace olmo
