#include "codecs/JpegImage.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "codecs/jpeg_guard.h"
#include "imaging/Errors.h"
#include "io/ReadFile.h"
#include "io/ReplaceFile.h"

namespace olmo {

namespace {

// Rows handed to libjpeg per read or write call.
constexpr int kRowBatch = 16;

// Function pointers of the bodies run under olmo_jpeg_guard. A body only calls libjpeg and
// does plain arithmetic on the context it is given: no allocation, no exceptions, no object
// with a destructor (a fatal error jumps straight out of it).
using GuardedBody = void (*)(void*);

bool tooManyPixels(std::int64_t width, std::int64_t height) {
    return width * height > Bitmap::kMaxPixels;
}

std::string pixelLimitMessage(std::int64_t width, std::int64_t height) {
    return "picture too large: " + std::to_string(width) + " x " + std::to_string(height) +
           " pixels";
}

// A decompressor over bytes in memory. Every libjpeg call goes through run(), which turns a
// fatal error into InvalidImageError.
class Decompressor {
public:
    explicit Decompressor(std::span<const std::uint8_t> bytes) : m_bytes(bytes) {
        olmo_jpeg_error_init(&m_err);
        olmo_jpeg_progress_init(&m_progress, JpegImage::kMaxScans);
        cinfo.err = &m_err.pub;
        try {
            open();
        } catch (...) {
            if (m_created) jpeg_destroy_decompress(&cinfo);
            throw;
        }
    }
    ~Decompressor() {
        // jpeg_destroy raises no errors; it also copes with a failed create (no memory
        // manager yet).
        if (m_created) jpeg_destroy_decompress(&cinfo);
    }
    Decompressor(const Decompressor&) = delete;
    Decompressor& operator=(const Decompressor&) = delete;

    void run(GuardedBody body, void* context) {
        if (olmo_jpeg_guard(&m_err, body, context)) throw InvalidImageError(m_err.message);
    }

    int warnings() const { return static_cast<int>(m_err.warnings); }
    std::string firstWarning() const { return m_err.first_warning; }

    jpeg_decompress_struct cinfo{};

private:
    // Creates the decompressor and reads the header; refuses pictures over the pixel limit.
    void open() {
        run(
            [](void* p) {
                auto* self = static_cast<Decompressor*>(p);
                auto& ci = self->cinfo;
                self->m_created = true;
                jpeg_create_decompress(&ci);
                ci.mem->max_memory_to_use = static_cast<long>(JpegImage::kMaxLibraryMemory);
                ci.progress = &self->m_progress.pub;
                jpeg_mem_src(&ci, self->m_bytes.data(),
                             static_cast<unsigned long>(self->m_bytes.size()));
                jpeg_read_header(&ci, TRUE);
            },
            this);
        if (tooManyPixels(cinfo.image_width, cinfo.image_height)) {
            throw InvalidImageError(pixelLimitMessage(cinfo.image_width, cinfo.image_height));
        }
    }

    std::span<const std::uint8_t> m_bytes;
    olmo_jpeg_error m_err;
    olmo_jpeg_progress m_progress;
    bool m_created = false;
};

JpegImage::ColorSpace colorSpaceOf(J_COLOR_SPACE space) {
    switch (space) {
        case JCS_GRAYSCALE:
            return JpegImage::ColorSpace::Grayscale;
        case JCS_YCbCr:
            return JpegImage::ColorSpace::YCbCr;
        case JCS_RGB:
            return JpegImage::ColorSpace::Rgb;
        case JCS_CMYK:
            return JpegImage::ColorSpace::Cmyk;
        case JCS_YCCK:
            return JpegImage::ColorSpace::Ycck;
        default:
            return JpegImage::ColorSpace::Other;
    }
}

bool isFourComponent(J_COLOR_SPACE space) {
    return space == JCS_CMYK || space == JCS_YCCK;
}

// What the decoding bodies need besides the decompressor.
struct DecodeJob {
    j_decompress_ptr cinfo = nullptr;
    std::uint8_t* bits = nullptr;  // the first row of the target bitmap
    std::size_t stride = 0;
    bool adobeInverted = false;  // CMYK stored inverted (Adobe files)
    bool stalled = false;        // libjpeg returned no rows (cannot happen with memory input)
    int paletteSize = 0;
    PaletteEntry palette[256];
};

void setUpScale(jpeg_decompress_struct& ci, JpegImage::Scale scale) {
    ci.scale_num = 1;
    ci.scale_denom = static_cast<unsigned>(JpegImage::scaleDenominator(scale));
    ci.dct_method = JDCT_ISLOW;
    ci.do_block_smoothing = TRUE;
}

// Sets up the decode. libjpeg allocates its buffers here and, for a progressive file or the
// two-pass quantiser, reads the whole file; a file over its memory limit fails here, before
// the caller allocates the picture.
void startDecompress(void* p) {
    jpeg_start_decompress(static_cast<j_decompress_ptr>(p));
}

// Reads every row straight into the bitmap.
void readRowsDirect(void* p) {
    auto* job = static_cast<DecodeJob*>(p);
    j_decompress_ptr ci = job->cinfo;
    while (ci->output_scanline < ci->output_height) {
        JSAMPROW rows[kRowBatch];
        const JDIMENSION first = ci->output_scanline;
        const JDIMENSION count = std::min<JDIMENSION>(kRowBatch, ci->output_height - first);
        for (JDIMENSION i = 0; i < count; ++i) rows[i] = job->bits + (first + i) * job->stride;
        if (jpeg_read_scanlines(ci, rows, count) == 0) {
            job->stalled = true;
            return;
        }
    }
    if (ci->quantize_colors) {
        job->paletteSize = ci->actual_number_of_colors;
        for (int i = 0; i < job->paletteSize; ++i) {
            job->palette[i].red = ci->colormap[0][i];
            job->palette[i].green = ci->colormap[1][i];
            job->palette[i].blue = ci->colormap[2][i];
        }
    }
    jpeg_finish_decompress(ci);
}

// Reads CMYK rows into a scratch buffer from libjpeg's pool and converts them to BGR.
void readRowsCmyk(void* p) {
    auto* job = static_cast<DecodeJob*>(p);
    j_decompress_ptr ci = job->cinfo;
    const JDIMENSION width = ci->output_width;
    JSAMPARRAY scratch = (*ci->mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(ci), JPOOL_IMAGE,
                                                  width * 4, kRowBatch);
    while (ci->output_scanline < ci->output_height) {
        const JDIMENSION first = ci->output_scanline;
        const JDIMENSION count = std::min<JDIMENSION>(kRowBatch, ci->output_height - first);
        const JDIMENSION got = jpeg_read_scanlines(ci, scratch, count);
        if (got == 0) {
            job->stalled = true;
            return;
        }
        for (JDIMENSION r = 0; r < got; ++r) {
            const JSAMPLE* in = scratch[r];
            std::uint8_t* out = job->bits + (first + r) * job->stride;
            for (JDIMENSION x = 0; x < width; ++x, in += 4, out += 3) {
                // Inverted data holds 255 - ink, so a channel is (255 - ink) * (255 - black).
                unsigned c = in[0], m = in[1], y = in[2], k = in[3];
                if (!job->adobeInverted) {
                    c = 255 - c;
                    m = 255 - m;
                    y = 255 - y;
                    k = 255 - k;
                }
                out[0] = static_cast<std::uint8_t>((y * k + 127) / 255);
                out[1] = static_cast<std::uint8_t>((m * k + 127) / 255);
                out[2] = static_cast<std::uint8_t>((c * k + 127) / 255);
            }
        }
    }
    jpeg_finish_decompress(ci);
}

// Zeroes the bytes after the last pixel of each row, which the decoder does not write, so
// that no stale memory reaches a file written from the picture.
void clearRowPadding(Bitmap& bitmap) {
    const std::size_t used = (static_cast<std::size_t>(bitmap.width()) *
                                  static_cast<std::size_t>(bitmap.bitsPerPixel()) +
                              7) /
                             8;
    const std::size_t padding = bitmap.stride() - used;
    if (padding == 0) return;
    for (int y = 0; y < bitmap.height(); ++y) std::memset(bitmap.scanLine(y) + used, 0, padding);
}

// Writes data to a temporary file beside path, flushes it and renames it over path.
void writeFileReplacing(const std::string& path, std::span<const std::uint8_t> bytes) {
    const io::Status status = io::replaceFile(path, bytes);
    if (status.ok()) return;
    const char* what = status.step == io::Step::Create ? "cannot create a file" : "cannot write";
    throw ImageIoError(path + ": " + what + ": " + status.error.message());
}

JpegImage::Bytes readWholeFile(const std::string& path) {
    JpegImage::Bytes bytes;
    const io::Status status = io::readWholeFile(path, bytes, {.regularOnly = true});
    if (status.ok()) return bytes;
    const std::string reason =
        status.step == io::Step::Type ? "not a regular file" : status.error.message();
    throw ImageIoError(path + ": cannot read: " + reason);
}

}  // namespace

// ---- loading ----

void JpegImage::loadFromBytes(std::span<const std::uint8_t> bytes) {
    loadData(Bytes(bytes.begin(), bytes.end()));
}

void JpegImage::loadData(Bytes&& bytes) {
    clearData();
    m_data = std::move(bytes);
    try {
        readHeader();
    } catch (...) {
        clearData();
        throw;
    }
}

void JpegImage::loadFromFile(const std::string& path) {
    loadFromBytes(readWholeFile(path));
}

void JpegImage::clearData() {
    m_data.clear();
    m_fullWidth = m_fullHeight = 0;
    m_colorSpace = ColorSpace::YCbCr;
    m_progressiveData = false;
    m_adobeInverted = false;
    m_kept.reset();
}

void JpegImage::readHeader() {
    Decompressor d(m_data);
    m_fullWidth = static_cast<int>(d.cinfo.image_width);
    m_fullHeight = static_cast<int>(d.cinfo.image_height);
    m_colorSpace = colorSpaceOf(d.cinfo.jpeg_color_space);
    m_progressiveData = d.cinfo.progressive_mode;
    m_adobeInverted = d.cinfo.saw_Adobe_marker;
}

// ---- decoding ----

void JpegImage::setScale(Scale scale) {
    if (scale == m_scale) return;
    m_scale = scale;
    m_kept.reset();
}

int JpegImage::scaledDimension(int full, Scale scale) {
    const int d = scaleDenominator(scale);
    return static_cast<int>((static_cast<std::int64_t>(full) + d - 1) / d);
}

Bitmap JpegImage::decode(Scale scale) const {
    if (isEmpty()) throw InvalidImageError("no JPEG data");
    m_warnings = 0;
    m_firstWarning.clear();
    Decompressor d(m_data);
    auto& ci = d.cinfo;
    setUpScale(ci, scale);
    const bool grey = ci.jpeg_color_space == JCS_GRAYSCALE;
    const bool cmyk = isFourComponent(ci.jpeg_color_space);
    ci.out_color_space = grey ? JCS_GRAYSCALE : cmyk ? JCS_CMYK : JCS_EXT_BGR;
    d.run(startDecompress, &ci);

    Bitmap bitmap =
        Bitmap::uninitialized(static_cast<int>(ci.output_width), static_cast<int>(ci.output_height),
                              grey ? PixelFormat::pf8bit : PixelFormat::pf24bit);
    if (grey) bitmap.setPalette(greyPalette(256));
    DecodeJob job;
    job.cinfo = &ci;
    job.bits = bitmap.bits();
    job.stride = bitmap.stride();
    job.adobeInverted = ci.saw_Adobe_marker;
    d.run(cmyk ? readRowsCmyk : readRowsDirect, &job);
    m_warnings = d.warnings();
    m_firstWarning = d.firstWarning();
    if (job.stalled) throw InvalidImageError("JPEG data ended unexpectedly");
    clearRowPadding(bitmap);
    return bitmap;
}

Bitmap JpegImage::decodeQuantized236() const {
    if (isEmpty()) throw InvalidImageError("no JPEG data");
    if (m_colorSpace == ColorSpace::Cmyk || m_colorSpace == ColorSpace::Ycck) {
        // libjpeg quantises three-component output only, and it cannot turn CMYK into RGB:
        // decode to RGB here and quantise a lossless-as-possible re-encoding of that.
        JpegImage rgb;
        rgb.loadFromBytes(encode(decode(), 100));
        Bitmap result = rgb.decodeQuantized236();
        m_warnings += rgb.warningCount();
        return result;
    }
    m_warnings = 0;
    m_firstWarning.clear();
    Decompressor d(m_data);
    auto& ci = d.cinfo;
    setUpScale(ci, m_scale);
    ci.out_color_space = JCS_RGB;  // greyscale data is expanded to RGB
    ci.quantize_colors = TRUE;
    ci.desired_number_of_colors = kQuantizedColors;
    ci.two_pass_quantize = TRUE;
    ci.dither_mode = JDITHER_FS;
    d.run(startDecompress, &ci);

    Bitmap bitmap = Bitmap::uninitialized(static_cast<int>(ci.output_width),
                                          static_cast<int>(ci.output_height), PixelFormat::pf8bit);
    DecodeJob job;
    job.cinfo = &ci;
    job.bits = bitmap.bits();
    job.stride = bitmap.stride();
    d.run(readRowsDirect, &job);
    m_warnings = d.warnings();
    m_firstWarning = d.firstWarning();
    if (job.stalled) throw InvalidImageError("JPEG data ended unexpectedly");
    clearRowPadding(bitmap);
    bitmap.setPalette(std::vector<PaletteEntry>(job.palette, job.palette + job.paletteSize));
    return bitmap;
}

Bitmap JpegImage::toBitmap() const {
    return m_kept ? *m_kept : decode();
}

void JpegImage::draw(Bitmap& target, const Rect& dest) const {
    if (m_kept) {
        stretchDraw(*m_kept, target, dest);
    } else {
        stretchDraw(decode(), target, dest);
    }
}

const Bitmap& JpegImage::decodeAndKeep() {
    if (!m_kept) m_kept = decode();
    return *m_kept;
}

// ---- encoding ----

void JpegImage::setQuality(int quality) {
    m_quality = std::clamp(quality, 1, 100);
}

std::vector<std::uint8_t> JpegImage::encode(const Bitmap& source, int quality, bool progressive) {
    std::optional<Bitmap> converted;
    if (source.pixelFormat() != PixelFormat::pf24bit) {
        converted = source;
        converted->convertTo24();
    }
    const Bitmap& bitmap = converted ? *converted : source;

    struct EncodeJob {
        jpeg_compress_struct cinfo{};
        bool created = false;
        unsigned char* buffer = nullptr;
        unsigned long size = 0;
        const Bitmap* bitmap = nullptr;
        int quality = kDefaultQuality;
        bool progressive = false;
    } job;
    job.bitmap = &bitmap;
    job.quality = std::clamp(quality, 1, 100);
    job.progressive = progressive;

    olmo_jpeg_error err;
    olmo_jpeg_error_init(&err);
    job.cinfo.err = &err.pub;
    const int failed = olmo_jpeg_guard(
        &err,
        [](void* p) {
            auto* j = static_cast<EncodeJob*>(p);
            auto& ci = j->cinfo;
            j->created = true;
            jpeg_create_compress(&ci);
            jpeg_mem_dest(&ci, &j->buffer, &j->size);
            ci.image_width = static_cast<JDIMENSION>(j->bitmap->width());
            ci.image_height = static_cast<JDIMENSION>(j->bitmap->height());
            ci.input_components = 3;
            ci.in_color_space = JCS_EXT_BGR;
            jpeg_set_defaults(&ci);
            jpeg_set_quality(&ci, j->quality, TRUE);
            if (j->progressive) jpeg_simple_progression(&ci);
            jpeg_start_compress(&ci, TRUE);
            while (ci.next_scanline < ci.image_height) {
                JSAMPROW rows[kRowBatch];
                const JDIMENSION first = ci.next_scanline;
                const JDIMENSION count = std::min<JDIMENSION>(kRowBatch, ci.image_height - first);
                for (JDIMENSION i = 0; i < count; ++i) {
                    // libjpeg only reads the rows it is given.
                    rows[i] =
                        const_cast<JSAMPROW>(j->bitmap->scanLine(static_cast<int>(first + i)));
                }
                jpeg_write_scanlines(&ci, rows, count);
            }
            jpeg_finish_compress(&ci);
        },
        &job);
    if (job.created) jpeg_destroy_compress(&job.cinfo);
    // The memory destination's buffer is malloc'ed and survives the compressor.
    struct Freer {
        unsigned char* p;
        ~Freer() { std::free(p); }
    } freer{job.buffer};
    if (failed) throw InvalidImageError(err.message);
    return std::vector<std::uint8_t>(job.buffer, job.buffer + job.size);
}

void JpegImage::compress(const Bitmap& bitmap) {
    loadFromBytes(encode(bitmap, m_quality, m_progressive));
}

void JpegImage::saveToFile(const std::string& path) const {
    if (isEmpty()) throw InvalidImageError("no JPEG data");
    writeFileReplacing(path, m_data);
}

std::unique_ptr<Graphic> loadJpegGraphic(std::span<const std::uint8_t> bytes) {
    auto image = std::make_unique<JpegImage>(bytes);
    image->decodeAndKeep();
    return image;
}

}  // namespace olmo
