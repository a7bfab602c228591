// Resizing, turns and mirrors of large photographs against peers measured in the same run.
//
// - Reductions of 4000 x 3000 (and 6000 x 4000) to 443 x 332 and 70 x 52: ResizeBitmap
//   against Qt's QImage::scaled(..., Qt::SmoothTransformation) (on the same 24-bit BGR data
//   and on Qt's own 32-bit format) and stb_image_resize (default filter). ResizeBitmap works
//   in place, so each of its runs starts from a fresh copy of the photo (made outside the
//   timing) and frees that copy when it replaces it (inside). ours_region runs the same
//   reduction through ResizeBitmapRegion on the photo itself, which, like the peers, neither
//   copies nor frees its input.
// - Enlargement of 4000 x 3000 by 2: ResizeBitmap (cubic) against stb (Catmull-Rom) and Qt.
// - Quarter turns, half turn and mirrors of 4000 x 3000 against memcpy of the same bytes.
// After the runs a table gives each of our times over each peer's. Times are CPU time of the
// whole process (all threads: Qt scales on worker threads), which also keeps the figures
// usable on a busy machine; the wall-clock time is in the ordinary output.
//
// Inputs: $OLMO_BENCH_CORPUS/big/src_4000x3000.ppm and src_6000x4000.ppm (binary PPM; the
// directory defaults to the build-time corpus). Either is replaced by synthetic pixels of its
// size when missing, which the output says.
// bench/resize_peers.sh measures the command-line peers (ImageMagick, vips).

#include <benchmark/benchmark.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "BenchPpm.h"
#include "BenchTimes.h"
#include "imaging/Bitmap.h"
#include "imaging/Stretch.h"

#ifdef QT_GUI_LIB
#include <QImage>
#endif

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wunused-parameter"
#pragma GCC diagnostic ignored "-Wpedantic"
#define STB_IMAGE_RESIZE_IMPLEMENTATION
#include <stb/stb_image_resize.h>
#pragma GCC diagnostic pop

using olmo::bench::readPpm;

namespace {

using olmo::Bitmap;

Bitmap synthetic(int w, int h) {
    Bitmap b(w, h);
    std::mt19937 rng(1);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < 3 * w; ++x)
            b.scanLine(y)[x] = static_cast<std::uint8_t>((x / 3 + y) / 16 + (rng() & 15));
    return b;
}

Bitmap photoOrSynthetic(int w, int h) {
    const std::string name = "src_" + std::to_string(w) + "x" + std::to_string(h) + ".ppm";
    Bitmap p = readPpm(olmo::bench::corpusDir() + "/big/" + name);
    if (p.isEmpty()) {
        std::fprintf(stderr, "%s not found: using synthetic pixels\n", name.c_str());
        p = synthetic(w, h);
    }
    return p;
}

const Bitmap& photo12() {
    static const Bitmap b = photoOrSynthetic(4000, 3000);
    return b;
}

const Bitmap& photo24() {
    static const Bitmap b = photoOrSynthetic(6000, 4000);
    return b;
}

const Bitmap& source(int which) {
    return which == 24 ? photo24() : photo12();
}

bool haveSource(benchmark::State&, int which) {
    return !source(which).isEmpty();
}

// ---------------------------------------------------------------------------------------
// Resizing

void Ours(benchmark::State& state, int which, int w, int h) {
    if (!haveSource(state, which)) return;
    const Bitmap& src = source(which);
    for (auto _ : state) {
        state.PauseTiming();
        Bitmap b = src;
        state.ResumeTiming();
        olmo::ResizeBitmap(b, w, h);
        benchmark::DoNotOptimize(b.bits());
    }
}

void OursRegion(benchmark::State& state, int which, int w, int h) {
    if (!haveSource(state, which)) return;
    const Bitmap& src = source(which);
    for (auto _ : state) {
        const Bitmap b = olmo::ResizeBitmapRegion(src, w, h, {0, 0, w, h});
        benchmark::DoNotOptimize(b.bits());
    }
}

void Stb(benchmark::State& state, int which, int w, int h) {
    if (!haveSource(state, which)) return;
    const Bitmap& src = source(which);
    Bitmap out(w, h);
    const stbir_filter filter = w > src.width() ? STBIR_FILTER_CATMULLROM : STBIR_FILTER_DEFAULT;
    for (auto _ : state) {
        stbir_resize_uint8_generic(src.bits(), src.width(), src.height(),
                                   static_cast<int>(src.stride()), out.bits(), w, h,
                                   static_cast<int>(out.stride()), 3, STBIR_ALPHA_CHANNEL_NONE, 0,
                                   STBIR_EDGE_CLAMP, filter, STBIR_COLORSPACE_LINEAR, nullptr);
        benchmark::DoNotOptimize(out.bits());
    }
}

#ifdef QT_GUI_LIB
// Qt on the same bytes: 24-bit blue-green-red rows padded to 4 bytes are QImage's BGR888.
void QtBgr888(benchmark::State& state, int which, int w, int h) {
    if (!haveSource(state, which)) return;
    const Bitmap& src = source(which);
    const QImage in(src.bits(), src.width(), src.height(), static_cast<qsizetype>(src.stride()),
                    QImage::Format_BGR888);
    for (auto _ : state) {
        QImage out = in.scaled(w, h, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        benchmark::DoNotOptimize(out.constBits());
    }
}

// Qt on its native 32-bit format (converted once, outside the timing).
void QtRgb32(benchmark::State& state, int which, int w, int h) {
    if (!haveSource(state, which)) return;
    const Bitmap& src = source(which);
    const QImage in = QImage(src.bits(), src.width(), src.height(),
                             static_cast<qsizetype>(src.stride()), QImage::Format_BGR888)
                          .convertToFormat(QImage::Format_RGB32);
    for (auto _ : state) {
        QImage out = in.scaled(w, h, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        benchmark::DoNotOptimize(out.constBits());
    }
}
#endif

void registerResize(const std::string& name, int which, int w, int h) {
    auto add = [&](const char* who, void (*fn)(benchmark::State&, int, int, int)) {
        benchmark::RegisterBenchmark((name + "/" + who).c_str(), fn, which, w, h)
            ->Unit(benchmark::kMillisecond)
            ->MeasureProcessCPUTime();
    };
    add("ours", Ours);
    if (name.rfind("reduce", 0) == 0) add("ours_region", OursRegion);
#ifdef QT_GUI_LIB
    add("qt_bgr888", QtBgr888);
    add("qt_rgb32", QtRgb32);
#endif
    add("stb", Stb);
}

// ---------------------------------------------------------------------------------------
// Turns and mirrors (in place on one copy; each run leaves a valid picture for the next)

void Turn(benchmark::State& state, void (*op)(Bitmap&)) {
    Bitmap b = photo12();
    for (auto _ : state) {
        op(b);
        benchmark::DoNotOptimize(b.bits());
    }
}

void Memcpy(benchmark::State& state) {
    const Bitmap& src = photo12();
    std::vector<std::uint8_t> out(src.sizeInBytes());
    for (auto _ : state) {
        std::memcpy(out.data(), src.bits(), out.size());
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
}

void registerTurns() {
    struct Op {
        const char* name;
        void (*fn)(Bitmap&);
    };
    const Op ops[] = {
        {"rotate90cw", [](Bitmap& b) { olmo::Rotate90(b, true); }},
        {"rotate90ccw", [](Bitmap& b) { olmo::Rotate90(b, false); }},
        {"rotate180", [](Bitmap& b) { olmo::Rotate180(b); }},
        {"mirror_h", [](Bitmap& b) { olmo::MirrorHorizontal(b); }},
        {"mirror_v", [](Bitmap& b) { olmo::MirrorVertical(b); }},
    };
    for (const Op& op : ops)
        benchmark::RegisterBenchmark((std::string("turn_12MP_") + op.name + "/ours").c_str(), Turn,
                                     op.fn)
            ->Unit(benchmark::kMillisecond)
            ->MeasureProcessCPUTime();
    benchmark::RegisterBenchmark("turn_12MP/memcpy", Memcpy)
        ->Unit(benchmark::kMillisecond)
        ->MeasureProcessCPUTime();
}

// ---------------------------------------------------------------------------------------
// The ratio table

// ours (and ours_region) against each peer of the same case, and the turns against memcpy.
void printRatios(const olmo::bench::TimesReporter& reporter) {
    std::map<std::string, std::map<std::string, double>> times;  // case -> who -> ms
    for (const auto& [name, ms] : reporter.cpu) {
        const auto slash = name.find('/');
        if (slash != std::string::npos) times[name.substr(0, slash)][name.substr(slash + 1)] = ms;
    }
    std::printf("\nprocess CPU time\n%-34s %10s %-12s %10s %8s\n", "case", "ours ms", "peer",
                "peer ms", "ratio");
    const auto memcpyIt = times.find("turn_12MP");
    for (const auto& [group, byWho] : times) {
        const auto ours = byWho.find("ours");
        if (ours == byWho.end()) continue;
        if (group.rfind("turn_12MP_", 0) == 0 && memcpyIt != times.end()) {
            const double peer = memcpyIt->second.begin()->second;
            std::printf("%-34s %10.2f %-12s %10.2f %8.2f\n", group.c_str(), ours->second, "memcpy",
                        peer, ours->second / peer);
            continue;
        }
        for (const auto& [mine, oursMs] : byWho) {
            if (mine.rfind("ours", 0) != 0) continue;
            for (const auto& [who, ms] : byWho)
                if (who.rfind("ours", 0) != 0)
                    std::printf("%-34s %10.2f %-12s %10.2f %8.2f\n",
                                (group + (mine == "ours" ? "" : " (region)")).c_str(), oursMs,
                                who.c_str(), ms, oursMs / ms);
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    registerResize("reduce_12MP_to_443x332", 12, 443, 332);
    registerResize("reduce_12MP_to_70x52", 12, 70, 52);
    registerResize("reduce_24MP_to_443x332", 24, 443, 332);
    registerResize("reduce_24MP_to_443x295", 24, 443, 295);
    registerResize("reduce_24MP_to_70x47", 24, 70, 47);
    registerResize("enlarge_12MP_by_2", 12, 8000, 6000);
    registerTurns();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    olmo::bench::TimesReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    printRatios(reporter);
    benchmark::Shutdown();
    return 0;
}
