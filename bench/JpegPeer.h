#pragma once
// The benchmarks' peer for the preview loaders: libjpeg-turbo called directly.

#include <jpeglib.h>

#include <setjmp.h>
#include <cstdio>
#include <string>
#include <vector>

namespace olmo::bench {

// The whole file, or nothing when it cannot be read.
inline std::vector<unsigned char> readFile(const std::string& path) {
    std::vector<unsigned char> bytes;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return bytes;
    std::fseek(f, 0, SEEK_END);
    bytes.resize(static_cast<std::size_t>(std::ftell(f)));
    std::fseek(f, 0, SEEK_SET);
    if (std::fread(bytes.data(), 1, bytes.size(), f) != bytes.size()) bytes.clear();
    std::fclose(f);
    return bytes;
}

struct ErrorJump {
    jpeg_error_mgr mgr;
    jmp_buf jump;
};

// Reads the file and decodes it at 1/denominator into a BGR buffer with rows padded to 4
// bytes, with the library's defaults (accurate IDCT, block smoothing), as the loaders ask for.
// Reusing `pixels` between calls keeps its memory warm.
inline bool decodeDirect(const std::string& path, int denominator,
                         std::vector<unsigned char>& pixels) {
    const std::vector<unsigned char> bytes = readFile(path);
    jpeg_decompress_struct cinfo;
    ErrorJump err;
    cinfo.err = jpeg_std_error(&err.mgr);
    err.mgr.error_exit = [](j_common_ptr c) {
        longjmp(reinterpret_cast<ErrorJump*>(c->err)->jump, 1);
    };
    err.mgr.output_message = [](j_common_ptr) {};
    if (setjmp(err.jump)) {
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, bytes.data(), static_cast<unsigned long>(bytes.size()));
    jpeg_read_header(&cinfo, TRUE);
    cinfo.scale_num = 1;
    cinfo.scale_denom = static_cast<unsigned>(denominator);
    cinfo.dct_method = JDCT_ISLOW;
    cinfo.out_color_space = JCS_EXT_BGR;
    jpeg_start_decompress(&cinfo);
    const std::size_t stride = (cinfo.output_width * 3 + 3) & ~std::size_t{3};
    pixels.resize(stride * cinfo.output_height);
    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW row = pixels.data() + stride * cinfo.output_scanline;
        jpeg_read_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return true;
}

}  // namespace olmo::bench
