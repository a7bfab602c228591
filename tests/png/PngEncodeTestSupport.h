/*
 * The helpers form one path from bitmap to checked bytes: encode runs the writer into memory,
 * chunks splits the result into typed chunks with a CRC check each, and chunkTypes, find and
 * imageData all work on that chunk list, imageData inflating the joined IDAT data. readWithLibpng
 * gives an independent decode to compare pixels with, and runPngcheck hands files to the external
 * pngcheck tool. chunks and imageData report malformed input as non-fatal gtest failures and still
 * return what they gathered, so a test keeps running. fillPattern gives bitmaps repeatable
 * contents with both smooth and noisy stretches.
 */
#pragma once
// Helpers for the PNG writer tests: encoding to memory, splitting a PNG into its chunks,
// inflating the image data, reading a file back with libpng, and running pngcheck.

#include <gtest/gtest.h>
#include <png.h>
#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "imaging/Bitmap.h"
#include "png/GLDPNGWriteStream.h"
#include "png/Streams.h"

namespace olmo::pngtest {

using Bytes = std::vector<std::uint8_t>;

// The options are copied into the writer before Encode, and any exception from Encode reaches the
// caller, so a failing encode yields no bytes at all.
inline Bytes encode(const Bitmap& bitmap, const TGLDPNGWriteOptions& options) {
    TMemoryStream out;
    TGLDPNGWriteStream writer(out);
    writer.Options = options;
    writer.Encode(bitmap);
    return out.takeBytes();
}

// Reads four bytes as a big-endian unsigned value, the PNG byte order for chunk lengths, CRCs and
// most numeric fields.
inline std::uint32_t be32(const std::uint8_t* p) {
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) |
           p[3];
}

struct Chunk {
    std::string type;
    Bytes data;
    // Set when the stored CRC equals one computed over the chunk's type and data.
    bool crcOk = false;
};

// The chunks after the signature; fails the test when the signature or a length is wrong.
inline std::vector<Chunk> chunks(const Bytes& png) {
    static const std::uint8_t signature[8] = {137, 80, 78, 71, 13, 10, 26, 10};
    std::vector<Chunk> out;
    if (png.size() < 8 || std::memcmp(png.data(), signature, 8) != 0) {
        ADD_FAILURE() << "no PNG signature";
        return out;
    }
    std::size_t pos = 8;
    while (pos < png.size()) {
        // Each chunk needs 12 bytes besides its data: 4 of length, 4 of type and 4 of CRC.
        if (png.size() - pos < 12) {
            ADD_FAILURE() << "truncated chunk at " << pos;
            break;
        }
        const std::uint32_t length = be32(&png[pos]);
        // Subtracting first keeps a huge length from overflowing pos + 12 + length; the check
        // above guarantees pos + 12 is within the size.
        if (png.size() - pos - 12 < length) {
            ADD_FAILURE() << "chunk runs past the end at " << pos;
            break;
        }
        Chunk c;
        c.type.assign(reinterpret_cast<const char*>(&png[pos + 4]), 4);
        c.data.assign(png.begin() + pos + 8, png.begin() + pos + 8 + length);
        // The CRC covers the 4 type bytes and the data, but not the length field.
        const uLong crc = crc32(0L, &png[pos + 4], length + 4);
        c.crcOk = crc == be32(&png[pos + 8 + length]);
        out.push_back(std::move(c));
        pos += 12 + length;
    }
    return out;
}

inline std::vector<std::string> chunkTypes(const std::vector<Chunk>& cs) {
    std::vector<std::string> types;
    for (const auto& c : cs) types.push_back(c.type);
    return types;
}

inline const Chunk* find(const std::vector<Chunk>& cs, const std::string& type) {
    for (const auto& c : cs)
        if (c.type == type) return &c;
    return nullptr;
}

// The concatenated IDAT data, inflated.
inline Bytes imageData(const std::vector<Chunk>& cs) {
    Bytes compressed;
    for (const auto& c : cs)
        if (c.type == "IDAT") compressed.insert(compressed.end(), c.data.begin(), c.data.end());
    // Output starts at 64 KiB and doubles each time inflate fills it.
    Bytes out(1 << 16);
    z_stream zs{};
    inflateInit(&zs);
    zs.next_in = compressed.data();
    zs.avail_in = static_cast<uInt>(compressed.size());
    std::size_t used = 0;
    int rc = Z_OK;
    // inflate returns Z_OK while it makes progress; Z_STREAM_END ends cleanly, while running out
    // of input first ends the loop with another code, which fails the check below.
    while (rc == Z_OK) {
        if (used == out.size()) out.resize(out.size() * 2);
        zs.next_out = out.data() + used;
        zs.avail_out = static_cast<uInt>(out.size() - used);
        rc = inflate(&zs, Z_NO_FLUSH);
        // The space inflate left unused shows how far the output reached.
        used = out.size() - zs.avail_out;
    }
    inflateEnd(&zs);
    EXPECT_EQ(rc, Z_STREAM_END) << "image data does not inflate";
    out.resize(used);
    return out;
}

// A PNG as libpng reads it: one byte per sample (indices for palette images), rows of
// width * channels bytes, top to bottom.
struct LibpngImage {
    bool ok = false;
    std::string error;
    int width = 0, height = 0, bitDepth = 0, colourType = 0, channels = 0, interlace = 0;
    std::vector<png_color> palette;
    Bytes pixels;
    // Row y starts y * width * channels bytes into pixels, one byte per sample.
    const std::uint8_t* row(int y) const {
        return pixels.data() + static_cast<std::size_t>(y) * width * channels;
    }
};

inline LibpngImage readWithLibpng(const Bytes& png) {
    LibpngImage img;
    // The error callback stores libpng's message in img.error through the error pointer and
    // longjmps back to the setjmp below; warnings are ignored.
    png_structp p = png_create_read_struct(
        PNG_LIBPNG_VER_STRING, &img.error,
        [](png_structp ps, png_const_charp msg) {
            *static_cast<std::string*>(png_get_error_ptr(ps)) = msg;
            png_longjmp(ps, 1);
        },
        [](png_structp, png_const_charp) {});
    png_infop info = png_create_info_struct(p);
    struct Source {
        const Bytes* bytes;
        std::size_t pos;
    } source{&png, 0};
    png_set_read_fn(p, &source, [](png_structp ps, png_bytep out, png_size_t n) {
        auto* s = static_cast<Source*>(png_get_io_ptr(ps));
        // Asking for bytes past the end raises a libpng error, which ends at the setjmp with this
        // message in img.error.
        if (s->bytes->size() - s->pos < n) png_error(ps, "read past the end");
        std::memcpy(out, s->bytes->data() + s->pos, n);
        s->pos += n;
    });
    std::vector<png_bytep> rows;
    // setjmp returns 0 on the first pass; a libpng error jumps back with a nonzero value, skipping
    // the rest and leaving ok false.
    if (setjmp(png_jmpbuf(p)) == 0) {
        png_read_info(p, info);
        img.width = static_cast<int>(png_get_image_width(p, info));
        img.height = static_cast<int>(png_get_image_height(p, info));
        img.bitDepth = png_get_bit_depth(p, info);
        img.colourType = png_get_color_type(p, info);
        img.interlace = png_get_interlace_type(p, info);
        // Depths below 8 are unpacked to one byte per sample, and interlace handling makes
        // png_read_image return final, deinterlaced rows.
        if (img.bitDepth < 8) png_set_packing(p);
        png_set_interlace_handling(p);
        png_read_update_info(p, info);
        img.channels = png_get_channels(p, info);
        png_colorp pal = nullptr;
        int count = 0;
        // The palette is copied only when the file has one, so it stays empty for truecolour
        // images.
        if (png_get_PLTE(p, info, &pal, &count)) img.palette.assign(pal, pal + count);
        img.pixels.resize(static_cast<std::size_t>(img.width) * img.height * img.channels);
        for (int y = 0; y < img.height; ++y)
            rows.push_back(img.pixels.data() +
                           static_cast<std::size_t>(y) * img.width * img.channels);
        png_read_image(p, rows.data());
        png_read_end(p, nullptr);
        img.ok = true;
    }
    // Runs on both the success and the error path, freeing the read and info structs.
    png_destroy_read_struct(&p, &info, nullptr);
    return img;
}

// Runs pngcheck on the files; returns its output, or sets skipped when it is not installed.
inline int runPngcheck(const std::vector<std::string>& files, std::string& output, bool& skipped) {
    // command -v exits nonzero when pngcheck is not on the path, and the test is then skipped with
    // status 0.
    skipped = std::system("command -v pngcheck >/dev/null 2>&1") != 0;
    if (skipped) return 0;
    std::string cmd = "pngcheck -q";
    // Each file name is single-quoted for the shell.
    for (const auto& f : files) cmd += " '" + f + "'";
    cmd += " 2>&1";
    FILE* pipe = popen(cmd.c_str(), "r");
    if (!pipe) return -1;
    char buf[512];
    while (std::fgets(buf, sizeof buf, pipe)) output += buf;
    // Returns pclose's status for pngcheck, with its stdout and stderr appended to output; -1
    // means the pipe could not be opened.
    return pclose(pipe);
}

// Deterministic pseudo-random bytes with smooth stretches, so the filters have work.
inline void fillPattern(Bitmap& b, unsigned seed) {
    // The seed is mixed into the LCG's start state, and each byte advances the LCG once, whether
    // or not the byte uses it.
    std::uint32_t s = seed * 2654435761u + 1;
    for (int y = 0; y < b.height(); ++y) {
        std::uint8_t* row = b.scanLine(y);
        for (std::size_t i = 0; i < b.stride(); ++i) {
            s = s * 1103515245u + 12345u;
            // Bytes fall in bands of 16; every third band, shifted by one band per row, takes LCG
            // noise and the others a smooth ramp of i * 3 + y * 5 + seed, giving the filters both
            // structure and noise.
            const bool noisy = ((i / 16) + y) % 3 == 0;
            row[i] = noisy ? static_cast<std::uint8_t>(s >> 16)
                           : static_cast<std::uint8_t>(i * 3 + y * 5 + seed);
        }
    }
}

}  // namespace olmo::pngtest
