/*
 * Turns or mirrors a JPEG on its compressed data through libjpeg-turbo. Each entry point first
 * calls readHeader, which validates the file through JpegImage and then asks turbojpeg for the
 * width, height and subsampling. isPerfect uses that subsampling's block size to decide whether
 * the chosen operation would split edge blocks. transformJpegLossless runs tjTransform with that
 * decision, copies the library's output into a vector and reads the result's header again for the
 * new size.
 */
#include "codecs/JpegTransform.h"

#include <turbojpeg.h>

#include <memory>
#include <string>

#include "codecs/JpegImage.h"
#include "imaging/Errors.h"

namespace olmo {

namespace {

struct HandleCloser {
    void operator()(void* h) const { tjDestroy(h); }
};
using Handle = std::unique_ptr<void, HandleCloser>;

struct BufferFree {
    void operator()(unsigned char* p) const { tjFree(p); }
};

// The transform that takes the stored pixels to the picture of an Exif Orientation value.
int operationFor(int orientation) {
    switch (orientation) {
        case 2:
            return TJXOP_HFLIP;
        case 3:
            return TJXOP_ROT180;
        case 4:
            return TJXOP_VFLIP;
        case 5:
            return TJXOP_TRANSPOSE;
        case 6:
            return TJXOP_ROT90;
        case 7:
            return TJXOP_TRANSVERSE;
        case 8:
            return TJXOP_ROT270;
        default:
            return TJXOP_NONE;
    }
}

struct Header {
    int width = 0;
    int height = 0;
    int subsampling = TJSAMP_444;
};

// Reads the header through our own decoder first, which refuses what we never decode (too
// large, not a JPEG), then asks turbojpeg for the subsampling.
Header readHeader(std::span<const std::uint8_t> jpeg) {
    const JpegImage image(jpeg);  // throws InvalidImageError
    const Handle handle(tjInitDecompress());
    if (!handle) throw InvalidImageError("cannot start the JPEG transform");
    Header h;
    int colourspace = 0;
    if (tjDecompressHeader3(handle.get(), jpeg.data(), static_cast<unsigned long>(jpeg.size()),
                            &h.width, &h.height, &h.subsampling, &colourspace) != 0)
        throw InvalidImageError(tjGetErrorStr2(handle.get()));
    // A subsampling outside the library's table falls back to 4:4:4, so the tjMCUWidth and
    // tjMCUHeight lookups stay inside their arrays.
    if (h.subsampling < 0 || h.subsampling >= TJ_NUMSAMP) h.subsampling = TJSAMP_444;
    return h;
}

// Whether the partial blocks of an edge would have to move to the other side.
bool isPerfect(const Header& h, int orientation) {
    // For 4:2:0 data the block is 16 x 16, so a width of 100 leaves 100 % 16 = 4 columns in a
    // partial block and wholeWidth is false.
    const bool wholeWidth = h.width % tjMCUWidth[h.subsampling] == 0;
    const bool wholeHeight = h.height % tjMCUHeight[h.subsampling] == 0;
    switch (operationFor(orientation)) {
        case TJXOP_HFLIP:
        case TJXOP_ROT270:
            return wholeWidth;
        case TJXOP_VFLIP:
        case TJXOP_ROT90:
            return wholeHeight;
        case TJXOP_ROT180:
        case TJXOP_TRANSVERSE:
            return wholeWidth && wholeHeight;
        default:
            return true;
    }
}

}  // namespace

JpegBlockSize jpegBlockSize(std::span<const std::uint8_t> jpeg) {
    const Header h = readHeader(jpeg);
    return {tjMCUWidth[h.subsampling], tjMCUHeight[h.subsampling]};
}

bool losslessTurnIsPerfect(std::span<const std::uint8_t> jpeg, int orientation) {
    return isPerfect(readHeader(jpeg), orientation);
}

std::optional<LosslessJpeg> transformJpegLossless(std::span<const std::uint8_t> jpeg,
                                                  int orientation, Edges edges) {
    // Checking here returns nullopt for a partial edge instead of letting TJXOPT_PERFECT make
    // tjTransform fail, which would throw below.
    if (edges == Edges::Perfect && !isPerfect(readHeader(jpeg), orientation)) return std::nullopt;

    const Handle handle(tjInitTransform());
    if (!handle) throw InvalidImageError("cannot start the JPEG transform");
    tjtransform transform{};
    transform.op = operationFor(orientation);
    // COPYNONE drops every marker from the output. Trim cuts the partial blocks, so the 100-wide
    // 4:2:0 picture above comes out 96 wide.
    transform.options = TJXOPT_COPYNONE | (edges == Edges::Perfect ? TJXOPT_PERFECT : TJXOPT_TRIM);
    unsigned char* out = nullptr;
    unsigned long outSize = 0;
    const int status =
        tjTransform(handle.get(), jpeg.data(), static_cast<unsigned long>(jpeg.size()), 1, &out,
                    &outSize, &transform, TJFLAG_STOPONWARNING);
    // The buffer is taken over before the status check, so a buffer the call allocated is released
    // with tjFree on the throw path too.
    const std::unique_ptr<unsigned char, BufferFree> owned(out);
    if (status != 0)
        throw InvalidImageError(std::string("JPEG transform: ") + tjGetErrorStr2(handle.get()));

    LosslessJpeg result;
    result.bytes.assign(out, out + outSize);
    // The size is read from the output rather than derived from the input, so a trimmed edge or
    // the swapped sides of a quarter turn show in width and height.
    const Header turned = readHeader(result.bytes);
    result.width = turned.width;
    result.height = turned.height;
    return result;
}

}  // namespace olmo
