/*
 * Maps upper-case file extensions to encoders that turn a bitmap into file bytes, kept in a
 * process-wide registry. encodePicture applies the 236-colour reduction first when both the
 * options and the format ask for it. savePicture encodes fully before writeFileBytes replaces the
 * file. The reduction itself round-trips a 24-bit copy through a JPEG so that the JPEG decoder's
 * quantiser picks the palette.
 */
#include "codecs/WriterRegistry.h"

#include <algorithm>

#include "codecs/Bmp.h"
#include "codecs/Emf.h"
#include "codecs/JpegImage.h"
#include "codecs/Picture.h"
#include "imaging/Errors.h"

namespace olmo {

namespace {

std::string upper(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return out;
}

std::vector<std::uint8_t> encodeJpeg(const Bitmap& bitmap, const WriteOptions& options) {
    return JpegImage::encode(bitmap, options.jpegQuality, options.jpegProgressive);
}

std::vector<std::uint8_t> encodeBmpFile(const Bitmap& bitmap, const WriteOptions&) {
    return encodeBmp(bitmap);
}

std::vector<std::uint8_t> encodeEmfFile(const Bitmap& bitmap, const WriteOptions&) {
    return encodeEmf(bitmap);
}

}  // namespace

WriterRegistry& WriterRegistry::instance() {
    static WriterRegistry registry;
    return registry;
}

void WriterRegistry::registerFormat(std::string extension, std::string description,
                                    PictureEncoder encode, bool takesReduction) {
    // The extension is upper-cased here and in find, so "jpg" and "JPG" name the same writer.
    Format format{upper(extension), std::move(description), std::move(encode), takesReduction};
    auto it = std::find_if(m_formats.begin(), m_formats.end(),
                           [&](const Format& f) { return f.extension == format.extension; });
    if (it != m_formats.end())
        *it = std::move(format);
    else
        m_formats.push_back(std::move(format));
}

const WriterRegistry::Format* WriterRegistry::find(std::string_view extension) const {
    if (!extension.empty() && extension.front() == '.') extension.remove_prefix(1);
    const std::string key = upper(extension);
    for (const Format& f : m_formats)
        if (f.extension == key) return &f;
    return nullptr;
}

const WriterRegistry::Format* WriterRegistry::forPath(std::string_view path) const {
    const std::string extension = upperExtension(path);
    // A path without an extension gets nullptr without a lookup.
    return extension.empty() ? nullptr : find(extension);
}

void registerCoreWriters(WriterRegistry& registry) {
    // Only BMP is registered with takesReduction set; the JPEG and EMF writers ignore reduceTo236.
    registry.registerFormat("BMP", "BMP image", encodeBmpFile, true);
    for (const char* ext : {"JPG", "JPEG", "JPE"})
        registry.registerFormat(ext, "JPEG image", encodeJpeg, false);
    registry.registerFormat("EMF", "Enhanced metafile", encodeEmfFile, false);
}

std::vector<std::uint8_t> encodePicture(const WriterRegistry::Format& format, const Bitmap& bitmap,
                                        const WriteOptions& options) {
    if (options.reduceTo236 && format.takesReduction)
        return format.encode(ReduceTo236Colours(bitmap), options);
    return format.encode(bitmap, options);
}

void savePicture(const WriterRegistry::Format& format, const Bitmap& bitmap,
                 const std::string& path, const WriteOptions& options) {
    // The bytes are complete before the write starts, so an encoding error throws while the
    // existing file is still untouched.
    writeFileBytes(path, encodePicture(format, bitmap, options));
}

Bitmap ReduceTo236Colours(const Bitmap& bitmap) {
    if (bitmap.isEmpty()) throw InvalidImageError("cannot reduce an empty picture");
    // The conversion works on a copy, so the caller's bitmap stays as it is.
    Bitmap copy = bitmap;
    copy.convertTo24();
    const JpegImage jpeg(JpegImage::encode(copy));
    return jpeg.decodeQuantized236();
}

}  // namespace olmo
