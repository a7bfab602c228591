// Colour filters on a 12-megapixel photograph against a plain three-table byte look-up loop
// (the floor: every per-pixel filter does at least that much work), plus the two
// neighbourhood filters. After the runs a table gives each filter's time over the floor's.
//
// Input: $OLMO_BENCH_CORPUS/big/src_4000x3000.ppm (binary PPM); a synthetic 4000 x 3000
// picture when it is missing.

#include <benchmark/benchmark.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "BenchPpm.h"
#include "BenchTimes.h"
#include "imaging/ColorFilters.h"

using olmo::bench::readPpm;

namespace {

using olmo::Bitmap;

// Smooth gradients with noise, so the neighbourhood filters see photo-like data.
Bitmap synthetic(int w, int h) {
    Bitmap b(w, h);
    std::mt19937 rng(1);
    for (int y = 0; y < h; ++y) {
        std::uint8_t* p = b.scanLine(y);
        for (int x = 0; x < w; ++x) {
            const unsigned n = rng() & 15;
            p[3 * x] = static_cast<std::uint8_t>((x * 255 / w + n) & 255);
            p[3 * x + 1] = static_cast<std::uint8_t>((y * 255 / h + n) & 255);
            p[3 * x + 2] = static_cast<std::uint8_t>(((x + y) * 127 / (w + h) + n) & 255);
        }
    }
    return b;
}

const Bitmap& photo() {
    static const Bitmap b = [] {
        Bitmap p = readPpm(std::string(OLMO_BENCH_CORPUS) + "/big/src_4000x3000.ppm");
        if (p.isEmpty()) {
            std::fprintf(stderr, "corpus picture missing: using a synthetic 4000 x 3000\n");
            p = synthetic(4000, 3000);
        }
        return p;
    }();
    return b;
}

// The floor: one look-up per channel through three tables, pixel by pixel.
void threeTableLookup(Bitmap& b, const std::uint8_t* tb, const std::uint8_t* tg,
                      const std::uint8_t* tr) {
    for (int y = 0; y < b.height(); ++y) {
        std::uint8_t* p = b.scanLine(y);
        for (int x = 0; x < b.width(); ++x, p += 3) {
            p[0] = tb[p[0]];
            p[1] = tg[p[1]];
            p[2] = tr[p[2]];
        }
    }
}

void setPixels(benchmark::State& state) {
    state.SetItemsProcessed(state.iterations() * photo().width() * photo().height());
}

void BM_Floor_ThreeTables(benchmark::State& state) {
    Bitmap b = photo();
    std::uint8_t tb[256], tg[256], tr[256];
    for (int i = 0; i < 256; ++i) {
        tb[i] = static_cast<std::uint8_t>(255 - i);
        tg[i] = static_cast<std::uint8_t>(i / 2);
        tr[i] = static_cast<std::uint8_t>(i | 1);
    }
    for (auto _ : state) {
        threeTableLookup(b, tb, tg, tr);
        benchmark::DoNotOptimize(b.bits());
        benchmark::ClobberMemory();
    }
    setPixels(state);
}
BENCHMARK(BM_Floor_ThreeTables)->Unit(benchmark::kMillisecond);

// Filters work in place: each iteration filters the previous result, which costs the same.
template <class Op>
void runInPlace(benchmark::State& state, Op op) {
    Bitmap b = photo();
    for (auto _ : state) {
        op(b);
        benchmark::DoNotOptimize(b.bits());
        benchmark::ClobberMemory();
    }
    setPixels(state);
}

void BM_Gamma(benchmark::State& s) {
    // Alternate 2.0 and 2.4 so the table is never the identity.
    bool odd = false;
    runInPlace(s, [&](Bitmap& b) { olmo::AdjustGamma(b, (odd = !odd) ? 2.0 : 2.4); });
}
void BM_Brightness(benchmark::State& s) {
    bool odd = false;
    runInPlace(s, [&](Bitmap& b) { olmo::AdjustBrightness(b, (odd = !odd) ? 20 : -20); });
}
void BM_Contrast(benchmark::State& s) {
    bool odd = false;
    runInPlace(s, [&](Bitmap& b) { olmo::AdjustContrast(b, (odd = !odd) ? 20 : -20); });
}
void BM_Solarize(benchmark::State& s) {
    runInPlace(s, [](Bitmap& b) { olmo::Solarize(b); });
}
void BM_Negative(benchmark::State& s) {
    runInPlace(s, [](Bitmap& b) { olmo::MakeNegative(b); });
}
void BM_Grey(benchmark::State& s) {
    runInPlace(s, [](Bitmap& b) { olmo::MakeGrayscale(b); });
}
void BM_Sepia(benchmark::State& s) {
    runInPlace(s, [](Bitmap& b) { olmo::MakeSepia(b); });
}
void BM_ToneRed(benchmark::State& s) {
    runInPlace(s, [](Bitmap& b) { olmo::ToneFilter(b, olmo::kToneRed); });
}
void BM_RGB(benchmark::State& s) {
    bool odd = false;
    runInPlace(s, [&](Bitmap& b) {
        const int d = (odd = !odd) ? 10 : -10;
        olmo::AdjustRGB(b, d, -d, d);
    });
}
void BM_Sharpen(benchmark::State& s) {
    runInPlace(s, [](Bitmap& b) { b = olmo::Convolve3x3(std::move(b), olmo::kSharpenKernel); });
}
void BM_Emboss(benchmark::State& s) {
    runInPlace(s, [](Bitmap& b) { b = olmo::Emboss(std::move(b)); });
}

BENCHMARK(BM_Gamma)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Brightness)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Contrast)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Solarize)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Negative)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Grey)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Sepia)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ToneRed)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RGB)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Sharpen)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Emboss)->Unit(benchmark::kMillisecond);

// Every benchmark's CPU time relative to the floor's.
void printRatios(const olmo::bench::TimesReporter& reporter) {
    const double floor = reporter.cpuOf("BM_Floor_ThreeTables");
    std::printf("\n%-22s %10s %10s\n", "filter", "cpu ms", "x floor");
    for (const auto& [name, ms] : reporter.cpu) {
        if (floor > 0)
            std::printf("%-22s %10.2f %10.2f\n", name.c_str(), ms, ms / floor);
        else
            std::printf("%-22s %10.2f %10s\n", name.c_str(), ms, "-");
    }
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    photo();
    olmo::bench::TimesReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    printRatios(reporter);
    benchmark::Shutdown();
    return 0;
}
