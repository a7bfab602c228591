// JPEG decoding through JpegImage against libjpeg-turbo called directly, at 1/1, 1/2, 1/4
// and 1/8 scale, on real photographs of the benchmark corpus.
//
// Each benchmark decodes one file at one scale both ways, alternating which goes first, so
// that both see the same machine load, and the time taken is this thread's CPU time (user and
// system, so page faults count). The reported time is ours; the counters give ours and
// the direct decode (fastest iteration of each, in ms), their ratio, and the median of the
// ratios of the pairs decoded back to back. A table of the ratios follows the benchmarks.
//
// Both sides do the same work: read the file into memory with one read, decode with the
// accurate integer IDCT and block smoothing into blue-green-red rows.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <time.h>

#include <jpeglib.h>

#include "codecs/JpegImage.h"

namespace {

// CPU time of this thread: unlike wall time it does not count the time other processes on a
// busy machine take from us, so the two sides stay comparable.
double threadSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

const char* const kFiles[] = {"big/base_12MP_4000x3000.jpg", "big/base_20.4MP_kleiber.jpg",
                              "big/prog_13.4MP_dragonfly.jpg"};

std::string corpusPath(const char* file) {
    return std::string(OLMO_BENCH_CORPUS) + "/" + file;
}

// libjpeg-turbo alone: file to a plain, unpadded buffer. The corpus files are valid, so the
// library's default error handling is enough.
std::size_t rawDecode(const std::string& path, int denominator) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) std::abort();
    std::fseek(f, 0, SEEK_END);
    const long size = std::ftell(f);
    std::fseek(f, 0, SEEK_SET);
    auto* input = static_cast<unsigned char*>(std::malloc(static_cast<std::size_t>(size)));
    if (std::fread(input, 1, static_cast<std::size_t>(size), f) != static_cast<std::size_t>(size))
        std::abort();
    std::fclose(f);

    jpeg_decompress_struct cinfo;
    jpeg_error_mgr err;
    cinfo.err = jpeg_std_error(&err);
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, input, static_cast<unsigned long>(size));
    jpeg_read_header(&cinfo, TRUE);
    cinfo.scale_num = 1;
    cinfo.scale_denom = static_cast<unsigned>(denominator);
    cinfo.dct_method = JDCT_ISLOW;
    cinfo.do_block_smoothing = TRUE;
    cinfo.out_color_space = JCS_EXT_BGR;
    jpeg_start_decompress(&cinfo);
    const std::size_t rowBytes = static_cast<std::size_t>(cinfo.output_width) * 3;
    auto* pixels = static_cast<unsigned char*>(std::malloc(rowBytes * cinfo.output_height));
    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW rows[16];
        const JDIMENSION first = cinfo.output_scanline;
        const JDIMENSION count = std::min<JDIMENSION>(16, cinfo.output_height - first);
        for (JDIMENSION i = 0; i < count; ++i) rows[i] = pixels + (first + i) * rowBytes;
        jpeg_read_scanlines(&cinfo, rows, count);
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    benchmark::DoNotOptimize(pixels[0]);
    std::free(pixels);
    std::free(input);
    return rowBytes;
}

std::size_t ourDecode(const std::string& path, olmo::JpegImage::Scale scale) {
    olmo::JpegImage jpeg;
    jpeg.loadFromFile(path);
    jpeg.setScale(scale);
    const olmo::Bitmap bitmap = jpeg.decode();
    benchmark::DoNotOptimize(bitmap.bits()[0]);
    return bitmap.stride();
}

// Fastest times per benchmark name, in ms; the last (longest) run of a benchmark wins.
struct Row {
    std::string name;
    double oursMs, rawMs, pairMedian;
};
std::vector<Row> g_rows;

void record(const std::string& name, double oursMs, double rawMs, double pairMedian) {
    for (auto& row : g_rows) {
        if (row.name == name) {
            row = {name, oursMs, rawMs, pairMedian};
            return;
        }
    }
    g_rows.push_back({name, oursMs, rawMs, pairMedian});
}

void decodeBoth(benchmark::State& state, const std::string& name, const char* file,
                olmo::JpegImage::Scale scale) {
    const std::string path = corpusPath(file);
    const int denominator = olmo::JpegImage::scaleDenominator(scale);
    double bestOurs = 1e30, bestRaw = 1e30;
    std::vector<double> pairRatios;
    bool oursFirst = false;
    for (auto _ : state) {
        oursFirst = !oursFirst;
        double ours = 0, raw = 0;
        for (int side = 0; side < 2; ++side) {
            const bool doOurs = (side == 0) == oursFirst;
            const double start = threadSeconds();
            if (doOurs) {
                ourDecode(path, scale);
            } else {
                rawDecode(path, denominator);
            }
            const double seconds = threadSeconds() - start;
            (doOurs ? ours : raw) = seconds;
        }
        bestOurs = std::min(bestOurs, ours);
        bestRaw = std::min(bestRaw, raw);
        pairRatios.push_back(ours / raw);
        state.SetIterationTime(ours);
    }
    state.counters["ours_ms"] = bestOurs * 1e3;
    state.counters["raw_ms"] = bestRaw * 1e3;
    state.counters["ratio"] = bestOurs / bestRaw;
    std::sort(pairRatios.begin(), pairRatios.end());
    const double median = pairRatios.empty() ? 0 : pairRatios[pairRatios.size() / 2];
    state.counters["pair_ratio_median"] = median;
    record(name, bestOurs * 1e3, bestRaw * 1e3, median);
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    const std::pair<olmo::JpegImage::Scale, const char*> scales[] = {
        {olmo::JpegImage::Scale::Full, "1:1"},
        {olmo::JpegImage::Scale::Half, "1:2"},
        {olmo::JpegImage::Scale::Quarter, "1:4"},
        {olmo::JpegImage::Scale::Eighth, "1:8"}};
    int registered = 0;
    for (const char* file : kFiles) {
        if (!std::filesystem::exists(corpusPath(file))) {
            std::fprintf(stderr,
                         "skipping %s: not found (build the corpus with make-corpus.sh %s)\n",
                         corpusPath(file).c_str(), OLMO_BENCH_CORPUS);
            continue;
        }
        for (const auto& [scale, label] : scales) {
            const std::string name = std::string("JpegDecode/") +
                                     std::filesystem::path(file).stem().string() + "/" + label;
            benchmark::RegisterBenchmark(name.c_str(), decodeBoth, name, file, scale)
                ->UseManualTime()
                ->Unit(benchmark::kMillisecond)
                ->MinTime(2.0);
            ++registered;
        }
    }
    if (registered == 0) {
        std::fprintf(stderr, "no corpus files: nothing to measure\n");
        return 0;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    std::printf("\n%-40s %9s %11s %7s %12s\n", "decode (fastest of the run)", "ours ms",
                "libjpeg ms", "ratio", "pair median");
    double worst = 0, worstPair = 0;
    for (const auto& row : g_rows) {
        const double ratio = row.oursMs / row.rawMs;
        worst = std::max(worst, ratio);
        worstPair = std::max(worstPair, row.pairMedian);
        std::printf("%-40s %9.2f %11.2f %7.3f %12.3f\n", row.name.c_str(), row.oursMs, row.rawMs,
                    ratio, row.pairMedian);
    }
    std::printf("worst ratio %.3f, worst pair median %.3f (target 1.020)\n", worst, worstPair);
    return 0;
}
