// PNG encoding of a 12 MP photograph: our writer at deflate level 1 with adaptive filtering
// against libpng at level 1 with its default filter heuristic, on the same pixels in the same
// run, into memory. Cases: RGB (24-bit source) and RGBA (24-bit source plus an 8-bit mask).
// After the runs a table gives each of our best CPU times over libpng's, and the output sizes.
//
// Input: $OLMO_BENCH_CORPUS/raw/photo_4000x3000.rgb (packed RGB; the directory defaults to
// the build-time corpus). Without it the benchmark stops with a message.

#include <benchmark/benchmark.h>
#include <png.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "BenchPpm.h"
#include "imaging/Bitmap.h"
#include "png/GLDPNGWriteStream.h"
#include "png/Streams.h"

namespace {

using olmo::Bitmap;

constexpr int kWidth = 4000;
constexpr int kHeight = 3000;

struct Inputs {
    std::vector<std::uint8_t> rgb;   // packed R, G, B rows
    std::vector<std::uint8_t> rgba;  // packed R, G, B, A rows
    Bitmap bgr;                      // the same pixels as a 24-bit bitmap
    Bitmap mask;                     // 255 - A
    bool ok = false;
};

const Inputs& inputs() {
    static Inputs in = [] {
        Inputs r;
        r.rgb = olmo::bench::readRawRgb(olmo::bench::corpusDir() + "/raw/photo_4000x3000.rgb",
                                        kWidth, kHeight);
        if (r.rgb.empty()) return r;
        r.bgr = olmo::bench::bitmapFromRgb(r.rgb, kWidth, kHeight);
        r.mask = Bitmap::uninitialized(kWidth, kHeight, olmo::PixelFormat::pf8bit);
        r.rgba.resize(std::size_t{kWidth} * kHeight * 4);
        for (int y = 0; y < kHeight; ++y) {
            const std::uint8_t* s = r.rgb.data() + std::size_t{kWidth} * 3 * y;
            std::uint8_t* m = r.mask.scanLine(y);
            std::uint8_t* a = r.rgba.data() + std::size_t{kWidth} * 4 * y;
            for (int x = 0; x < kWidth; ++x) {
                const auto alpha = static_cast<std::uint8_t>(128 + 127 * x / kWidth);
                m[x] = static_cast<std::uint8_t>(255 - alpha);
                std::memcpy(a + 4 * x, s + 3 * x, 3);
                a[4 * x + 3] = alpha;
            }
        }
        r.ok = true;
        return r;
    }();
    return in;
}

std::map<std::string, double> g_seconds;  // best time per iteration of each benchmark
std::map<std::string, std::size_t> g_bytes;

void record(const std::string& name, double seconds, std::size_t bytes) {
    auto it = g_seconds.find(name);
    if (it == g_seconds.end() || seconds < it->second) g_seconds[name] = seconds;
    g_bytes[name] = bytes;
}

std::size_t encodeOurs(bool alpha) {
    const Inputs& in = inputs();
    olmo::TMemoryStream out;
    olmo::TGLDPNGWriteStream writer(out);
    writer.Options.CompressionLevel = 1;
    writer.Options.FilterMode = 0;
    writer.Options.Mask = alpha ? &in.mask : nullptr;
    writer.Encode(in.bgr);
    return static_cast<std::size_t>(out.Size());
}

std::size_t encodeLibpng(bool alpha) {
    const Inputs& in = inputs();
    std::vector<std::uint8_t> out;
    out.reserve(std::size_t{16} << 20);
    png_structp p = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(p);
    if (setjmp(png_jmpbuf(p))) {
        png_destroy_write_struct(&p, &info);
        return 0;
    }
    png_set_write_fn(
        p, &out,
        [](png_structp ps, png_bytep data, png_size_t n) {
            auto* v = static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(ps));
            v->insert(v->end(), data, data + n);
        },
        nullptr);
    png_set_compression_level(p, 1);
    png_set_IHDR(p, info, kWidth, kHeight, 8, alpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(p, info);
    const std::uint8_t* base = alpha ? in.rgba.data() : in.rgb.data();
    const std::size_t stride = std::size_t{kWidth} * (alpha ? 4 : 3);
    for (int y = 0; y < kHeight; ++y) png_write_row(p, base + stride * y);
    png_write_end(p, info);
    png_destroy_write_struct(&p, &info);
    return out.size();
}

// CPU time of this thread: the machine is shared, and both encoders run on one thread.
double threadSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

template <std::size_t (*Encode)(bool)>
void run(benchmark::State& state, const char* name, bool alpha) {
    if (!inputs().ok) {
        state.SkipWithError("missing input photo");
        return;
    }
    std::size_t bytes = 0;
    for (auto _ : state) {
        const double t0 = threadSeconds();
        bytes = Encode(alpha);
        record(name, threadSeconds() - t0, bytes);
        benchmark::DoNotOptimize(bytes);
    }
    state.counters["bytes"] = static_cast<double>(bytes);
}

void BM_Ours_RGB(benchmark::State& s) {
    run<encodeOurs>(s, "rgb ours", false);
}
void BM_Libpng_RGB(benchmark::State& s) {
    run<encodeLibpng>(s, "rgb libpng", false);
}
void BM_Ours_RGBA(benchmark::State& s) {
    run<encodeOurs>(s, "rgba ours", true);
}
void BM_Libpng_RGBA(benchmark::State& s) {
    run<encodeLibpng>(s, "rgba libpng", true);
}

BENCHMARK(BM_Ours_RGB)->Unit(benchmark::kMillisecond)->MinTime(3.0);
BENCHMARK(BM_Libpng_RGB)->Unit(benchmark::kMillisecond)->MinTime(3.0);
BENCHMARK(BM_Ours_RGBA)->Unit(benchmark::kMillisecond)->MinTime(3.0);
BENCHMARK(BM_Libpng_RGBA)->Unit(benchmark::kMillisecond)->MinTime(3.0);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    std::printf("\n%-6s %12s %12s %8s %14s %14s\n", "case", "ours ms", "libpng ms", "ratio",
                "ours bytes", "libpng bytes");
    for (const char* c : {"rgb", "rgba"}) {
        const std::string ours = std::string(c) + " ours", theirs = std::string(c) + " libpng";
        if (!g_seconds.count(ours) || !g_seconds.count(theirs)) continue;
        std::printf("%-6s %12.1f %12.1f %8.2f %14zu %14zu\n", c, g_seconds[ours] * 1e3,
                    g_seconds[theirs] * 1e3, g_seconds[ours] / g_seconds[theirs], g_bytes[ours],
                    g_bytes[theirs]);
    }
    return 0;
}
