#pragma once
// The writers: which encoder writes a file of a given extension, with its options.
//
// Like the picture registry for reading, one process-wide registry is filled at start-up:
// the codecs register BMP and JPEG (registerCoreWriters); PNG lives in the layer above and
// registers itself (registerPngWriter), so this layer never depends on it. olmo-tool and the
// editor's save commands both go through here.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "imaging/Bitmap.h"

namespace olmo {

// Every writer's options; each format uses the ones that apply to it.
struct WriteOptions {
    // JPEG: quality 1 ... 100 (clamped), progressive output.
    int jpegQuality = 90;
    bool jpegProgressive = false;
    // BMP and PNG: write the 236-colour reduction (ReduceTo236Colours) of the picture as an
    // 8-bit palette picture instead of the picture itself.
    bool reduceTo236 = false;
    // PNG: deflate level (0 ... 9, anything else zlib's default), filter mode (0 adaptive,
    // 1 None ... 5 Paeth), Adam7 interlacing. The defaults are the editor's without a
    // settings file.
    int pngLevel = 1;
    int pngFilter = 0;
    bool pngInterlace = false;
};

// Encodes a picture as the bytes of a file. Throws InvalidImageError for a picture the
// format cannot hold (an empty one, for example).
using PictureEncoder =
    std::function<std::vector<std::uint8_t>(const Bitmap& bitmap, const WriteOptions& options)>;

class WriterRegistry {
public:
    struct Format {
        std::string extension;  // upper case, without the dot
        std::string description;
        PictureEncoder encode;
        bool takesReduction = false;  // honours WriteOptions::reduceTo236
    };

    static WriterRegistry& instance();

    // Adds or replaces the writer of an extension (matched without regard to case); new
    // extensions keep the order of registration.
    void registerFormat(std::string extension, std::string description, PictureEncoder encode,
                        bool takesReduction);
    // The writer of an extension, with or without its dot; nullptr when none.
    const Format* find(std::string_view extension) const;
    // The writer for a file name's extension; nullptr when none.
    const Format* forPath(std::string_view path) const;
    const std::vector<Format>& formats() const { return m_formats; }

private:
    std::vector<Format> m_formats;
};

// Registers "BMP", the JPEG extensions "JPG", "JPEG", "JPE" and "EMF".
void registerCoreWriters(WriterRegistry& registry);

// The file's bytes in the format: the picture, or its 236-colour reduction when the options
// ask for it and the format takes it.
std::vector<std::uint8_t> encodePicture(const WriterRegistry::Format& format, const Bitmap& bitmap,
                                        const WriteOptions& options);
// Encodes and writes the file in the format (whatever path's extension), replacing an
// existing file only once the new one is complete. Throws ImageIoError when the file cannot
// be written, InvalidImageError when the picture cannot be encoded; the old file then stays.
void savePicture(const WriterRegistry::Format& format, const Bitmap& bitmap,
                 const std::string& path, const WriteOptions& options);

// The picture reduced to at most 236 colours: a 24-bit copy (an indexed picture is expanded
// through its palette) is encoded as a quality-90 baseline JPEG and decoded back through
// libjpeg's two-pass quantiser with Floyd-Steinberg dithering, giving an 8-bit picture with
// its palette. Throws InvalidImageError for an empty picture.
Bitmap ReduceTo236Colours(const Bitmap& bitmap);

}  // namespace olmo
