/*
 * Loads a picture by its file extension through a process-wide registry of loaders and keeps the
 * decoded graphic. loadFromFile upper-cases the path's extension, looks up the format, reads the
 * whole file with readFileBytes and hands the bytes to runLoader. runLoader turns any unexpected
 * loader exception into InvalidImageError and rejects an empty result. Lookups ignore case because
 * both registration and find upper-case the key. The file-writing and stretching helpers only
 * forward to the io and imaging layers.
 */
#include "codecs/Picture.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>
#include <stdexcept>

#include "codecs/Bmp.h"
#include "codecs/JpegImage.h"
#include "imaging/Errors.h"
#include "imaging/Stretch.h"
#include "io/ReadFile.h"
#include "io/ReplaceFile.h"

namespace olmo {

namespace {

// Upper-casing touches only ASCII: bytes outside a to z, including UTF-8 sequences, pass through
// unchanged.
std::string upper(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return out;
}

[[noreturn]] void ioError(const std::string& what, const std::string& path, int error) {
    throw ImageIoError(what + " " + path + ": " + std::strerror(error));
}

// Files above this size are not read into memory: no picture we decode can need more.
constexpr std::int64_t kMaxFileBytes = std::int64_t{2} << 30;

std::unique_ptr<Graphic> runLoader(const PictureRegistry::Format& format,
                                   std::span<const std::uint8_t> bytes) {
    std::unique_ptr<Graphic> graphic;
    // Decoder, I/O and allocation errors pass through unchanged so callers can tell them apart;
    // everything else becomes InvalidImageError.
    try {
        graphic = format.load(bytes);
    } catch (const InvalidImageError&) {
        throw;
    } catch (const ImageIoError&) {
        throw;
    } catch (const std::bad_alloc&) {
        throw;
    } catch (const std::exception& e) {
        // A loader works on bytes already in memory, so whatever else it throws means the
        // bytes could not be decoded.
        throw InvalidImageError(e.what());
    }
    // A decoder may end quietly without a picture (a PNG file without image data): that is
    // no picture to show either.
    if (!graphic || graphic->width() <= 0 || graphic->height() <= 0)
        throw InvalidImageError("the " + format.description + " could not be decoded");
    return graphic;
}

}  // namespace

void Graphic::draw(Bitmap& target, const Rect& dest) const {
    stretchDraw(toBitmap(), target, dest);
}

PictureRegistry& PictureRegistry::instance() {
    // This is a function-local static: it is built on first use and is the same object for every
    // caller afterwards.
    static PictureRegistry registry;
    return registry;
}

void PictureRegistry::registerFormat(std::string extension, std::string description,
                                     GraphicLoader load) {
    // Replacing in place keeps an existing extension's position in the list; a new extension is
    // appended.
    Format format{upper(extension), std::move(description), std::move(load)};
    auto it = std::find_if(m_formats.begin(), m_formats.end(),
                           [&](const Format& f) { return f.extension == format.extension; });
    if (it != m_formats.end())
        *it = std::move(format);
    else
        m_formats.push_back(std::move(format));
}

const PictureRegistry::Format* PictureRegistry::find(std::string_view extension) const {
    // Accepts ".jpg" and "jpg" alike; only one leading dot is removed.
    if (!extension.empty() && extension.front() == '.') extension.remove_prefix(1);
    const std::string key = upper(extension);
    for (const Format& f : m_formats)
        if (f.extension == key) return &f;
    return nullptr;
}

void registerCoreFormats(PictureRegistry& registry) {
    for (const char* ext : {"JPG", "JPEG", "JPE"})
        registry.registerFormat(ext, "JPEG image", loadJpegGraphic);
    registry.registerFormat("BMP", "BMP image", loadBmpGraphic);
}

std::string upperExtension(std::string_view path) {
    // Only '/' separates folders here. For "a.b/photo.tar.jpg" the name is "photo.tar.jpg" and the
    // result is "JPG", while "a.b/photo" has no dot in its name and gives no extension.
    const auto slash = path.find_last_of('/');
    const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    const auto dot = name.find_last_of('.');
    if (dot == std::string_view::npos) return {};
    return upper(name.substr(dot + 1));
}

void Picture::loadFromFile(const std::string& path, const PictureRegistry& registry) {
    const std::string extension = upperExtension(path);
    const PictureRegistry::Format* format = registry.find(extension);
    // The format is checked before the file is read, so an unknown extension throws without
    // touching the disk.
    if (!format)
        throw InvalidImageError("unknown picture format" +
                                (extension.empty() ? std::string() : " ." + extension));
    const std::vector<std::uint8_t> bytes = readFileBytes(path);
    // m_graphic is assigned only after runLoader returns, so a failed load leaves the previous
    // graphic in place.
    m_graphic = runLoader(*format, bytes);
}

void Picture::loadFromMemory(std::span<const std::uint8_t> bytes, std::string_view extension,
                             const PictureRegistry& registry) {
    const PictureRegistry::Format* format = registry.find(extension);
    if (!format) throw InvalidImageError("unknown picture format ." + upper(extension));
    m_graphic = runLoader(*format, bytes);
}

Bitmap Picture::toBitmap() const {
    return m_graphic ? m_graphic->toBitmap() : Bitmap();
}

void Picture::draw(Bitmap& target, const Rect& dest) const {
    if (m_graphic) m_graphic->draw(target, dest);
}

std::vector<std::uint8_t> readFileBytes(const std::string& path) {
    std::vector<std::uint8_t> bytes;
    const io::Status status = io::readWholeFile(path, bytes, {.maxBytes = kMaxFileBytes});
    if (status.ok()) return bytes;
    // An oversized file counts as an invalid picture, not an I/O failure, in line with
    // kMaxFileBytes: no decodable picture can need more.
    if (status.step == io::Step::Size) throw InvalidImageError("file too large: " + path);
    // ioError never returns, so no return statement is needed after it.
    ioError(status.step == io::Step::Open ? "cannot open" : "cannot read", path,
            status.error.value());
}

void writeFileBytes(const std::string& path, std::span<const std::uint8_t> bytes) {
    const io::Status status = io::replaceFile(path, bytes);
    if (!status.ok()) ioError("cannot write", path, status.error.value());
}

void stretchDraw(const Bitmap& source, Bitmap& target, const Rect& dest) {
    StretchNearest(source, target, dest.left, dest.top, dest.width, dest.height);
}

}  // namespace olmo
