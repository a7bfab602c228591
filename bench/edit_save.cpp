// Saving the editor's 12 MP result: our save path (the writer registry's encoder and the
// atomic replace, as the editor's save commands run it) as PNG at deflate level 1 against
// libpng at level 1 writing the same file, and as JPEG at quality 80 against a direct libjpeg
// call (jpeg_set_defaults, jpeg_set_quality(80, TRUE), stdio destination), on the same
// pixels in the same run. After the runs a table gives each of our best CPU times over the
// peer's, and the file sizes.
//
// Input: $OLMO_BENCH_CORPUS/raw/photo_4000x3000.rgb (packed RGB). The files are written into
// a fresh folder under the system's temporary folder.

#include <benchmark/benchmark.h>
#include <jpeglib.h>
#include <png.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "BenchPpm.h"
#include "codecs/JpegImage.h"
#include "codecs/Picture.h"
#include "codecs/WriterRegistry.h"
#include "imaging/Bitmap.h"
#include "model/EditSave.h"
#include "png/GLDPNG.h"

namespace {

using olmo::Bitmap;
namespace fs = std::filesystem;

constexpr int kWidth = 4000;
constexpr int kHeight = 3000;

struct Inputs {
    std::vector<std::uint8_t> rgb;  // packed R, G, B rows
    Bitmap bgr;                     // the same pixels as the editor's 24-bit picture
    fs::path folder;
    bool ok = false;
};

const Inputs& inputs() {
    static Inputs in = [] {
        Inputs r;
        r.rgb = olmo::bench::readRawRgb(olmo::bench::corpusDir() + "/raw/photo_4000x3000.rgb",
                                        kWidth, kHeight);
        if (r.rgb.empty()) return r;
        r.bgr = olmo::bench::bitmapFromRgb(r.rgb, kWidth, kHeight);
        r.folder = fs::temp_directory_path() / ("olmo-bench-save-" + std::to_string(::getpid()));
        fs::create_directories(r.folder);
        olmo::registerCoreWriters(olmo::WriterRegistry::instance());
        olmo::registerPngWriter(olmo::WriterRegistry::instance());
        r.ok = true;
        return r;
    }();
    return in;
}

std::string target(const char* name) {
    return (inputs().folder / name).string();
}

std::size_t fileSize(const std::string& path) {
    std::error_code ec;
    const auto n = fs::file_size(path, ec);
    return ec ? 0 : static_cast<std::size_t>(n);
}

std::size_t saveOursPng() {
    olmo::WriteOptions o;
    o.pngLevel = 1;
    o.pngFilter = 0;
    const std::string path = target("ours.png");
    olmo::writeEditedPicture(inputs().bgr, path, "PNG", o, {});
    return fileSize(path);
}

std::size_t saveOursJpeg() {
    olmo::WriteOptions o;
    o.jpegQuality = 80;
    const std::string path = target("ours.jpg");
    olmo::writeEditedPicture(inputs().bgr, path, "JPG", o, {});
    return fileSize(path);
}

std::size_t saveLibpng() {
    const std::string path = target("libpng.png");
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return 0;
    png_structp p = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(p);
    if (setjmp(png_jmpbuf(p))) {
        png_destroy_write_struct(&p, &info);
        std::fclose(f);
        return 0;
    }
    png_init_io(p, f);
    png_set_compression_level(p, 1);
    png_set_IHDR(p, info, kWidth, kHeight, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(p, info);
    const std::size_t stride = std::size_t{kWidth} * 3;
    for (int y = 0; y < kHeight; ++y) png_write_row(p, inputs().rgb.data() + stride * y);
    png_write_end(p, info);
    png_destroy_write_struct(&p, &info);
    std::fflush(f);
    ::fsync(::fileno(f));  // as our save flushes the file before it takes the name
    std::fclose(f);
    return fileSize(path);
}

std::size_t saveLibjpeg() {
    const std::string path = target("libjpeg.jpg");
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return 0;
    jpeg_compress_struct cinfo;
    jpeg_error_mgr err;
    cinfo.err = jpeg_std_error(&err);
    jpeg_create_compress(&cinfo);
    jpeg_stdio_dest(&cinfo, f);
    cinfo.image_width = kWidth;
    cinfo.image_height = kHeight;
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, 80, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    const std::size_t stride = std::size_t{kWidth} * 3;
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(inputs().rgb.data() + stride * cinfo.next_scanline);
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    std::fflush(f);
    ::fsync(::fileno(f));
    std::fclose(f);
    return fileSize(path);
}

std::map<std::string, double> g_seconds;  // best CPU time of one save
std::map<std::string, std::size_t> g_bytes;

// CPU time of this thread: the machine is shared, and every writer runs on one thread.
double threadSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

template <std::size_t (*Save)()>
void run(benchmark::State& state, const char* name) {
    if (!inputs().ok) {
        state.SkipWithError("missing input photo");
        return;
    }
    std::size_t bytes = 0;
    for (auto _ : state) {
        const double t0 = threadSeconds();
        bytes = Save();
        const double t = threadSeconds() - t0;
        if (!g_seconds.count(name) || t < g_seconds[name]) g_seconds[name] = t;
        g_bytes[name] = bytes;
    }
    if (bytes == 0) state.SkipWithError("the file was not written");
    state.counters["bytes"] = static_cast<double>(bytes);
}

void BM_Ours_PNG1(benchmark::State& s) {
    run<saveOursPng>(s, "png ours");
}
void BM_Libpng_PNG1(benchmark::State& s) {
    run<saveLibpng>(s, "png peer");
}
void BM_Ours_JPEG80(benchmark::State& s) {
    run<saveOursJpeg>(s, "jpeg ours");
}
void BM_Libjpeg_JPEG80(benchmark::State& s) {
    run<saveLibjpeg>(s, "jpeg peer");
}

BENCHMARK(BM_Ours_PNG1)->Unit(benchmark::kMillisecond)->MinTime(3.0);
BENCHMARK(BM_Libpng_PNG1)->Unit(benchmark::kMillisecond)->MinTime(3.0);
BENCHMARK(BM_Ours_JPEG80)->Unit(benchmark::kMillisecond)->MinTime(3.0);
BENCHMARK(BM_Libjpeg_JPEG80)->Unit(benchmark::kMillisecond)->MinTime(3.0);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    std::printf("\n%-6s %10s %10s %8s %12s %12s  (peer: libpng level 1 / libjpeg q80)\n", "case",
                "ours ms", "peer ms", "ratio", "ours bytes", "peer bytes");
    for (const char* c : {"png", "jpeg"}) {
        const std::string ours = std::string(c) + " ours", peer = std::string(c) + " peer";
        if (!g_seconds.count(ours) || !g_seconds.count(peer)) continue;
        std::printf("%-6s %10.1f %10.1f %8.2f %12zu %12zu\n", c, g_seconds[ours] * 1e3,
                    g_seconds[peer] * 1e3, g_seconds[ours] / g_seconds[peer], g_bytes[ours],
                    g_bytes[peer]);
    }
    if (inputs().ok) fs::remove_all(inputs().folder);
    return 0;
}
