// PNG decode speed: our reader (TGLDPNG, as the program loads a picture) against libpng and
// libspng on the same files in the same run. Each decoder reads the file from memory into
// 8-bit samples (16-bit files reduced to their high bytes, palette and grey files kept as
// indices) with its own default checks. Prints ours, theirs and the ratio per file.
//
//   bench_png_decode [--corpus DIR] [benchmark flags]   (DIR defaults to the bench corpus)

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "BenchTimes.h"
#include "png/GLDPNG.h"

#if __has_include(<png.h>)
#include <png.h>
// Set only when libpng's header is found; it gates the libpng decoder and its registration in
// main.
#define HAVE_LIBPNG 1
#endif
#if __has_include(<spng.h>)
#include <spng.h>
// Set only when libspng's header is found; without it no libspng benchmarks are registered and
// that column of the table has no measured times.
#define HAVE_SPNG 1
#endif

namespace fs = std::filesystem;
using namespace olmo;

namespace {

// Reads the whole file so every decoder works from memory and file I/O stays outside the timed
// loops.
std::vector<std::uint8_t> readFile(const fs::path& path) {
    std::vector<std::uint8_t> bytes(fs::file_size(path));
    std::ifstream in(path, std::ios::binary);
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return bytes;
}

void decodeOurs(benchmark::State& state, const std::vector<std::uint8_t>* bytes) {
    // A fresh decoder on each iteration means no state from one decode carries into the next.
    for (auto _ : state) {
        TGLDPNG png;
        TMemoryStream stream = TMemoryStream::borrow(*bytes);
        png.LoadFromStream(stream);
        // Passing the decoded pixel pointer keeps the compiler from dropping the decode as unused.
        benchmark::DoNotOptimize(png.Image().bits());
    }
}

#ifdef HAVE_LIBPNG
// Read cursor over the file bytes, handed to libpng as its I/O pointer; pos never passes size.
struct MemoryReader {
    const std::uint8_t* data;
    std::size_t size;
    std::size_t pos;
};

void readFromMemory(png_structp png, png_bytep out, png_size_t count) {
    auto* r = static_cast<MemoryReader*>(png_get_io_ptr(png));
    // Because pos never exceeds size, size - pos cannot wrap. Example: size 100, pos 90, count 16
    // gives 16 > 10, so png_error jumps back to the setjmp in decodeLibpng.
    if (count > r->size - r->pos) png_error(png, "read past the end");
    std::memcpy(out, r->data + r->pos, count);
    r->pos += count;
}

void decodeLibpng(benchmark::State& state, const std::vector<std::uint8_t>* bytes) {
    for (auto _ : state) {
        png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
        png_infop info = png_create_info_struct(png);
        MemoryReader reader{bytes->data(), bytes->size(), 0};
        std::unique_ptr<std::uint8_t[]> pixels;
        std::vector<png_bytep> rows;
        // A png_error from any later libpng call returns here with a nonzero value; the structs
        // are freed, the run is marked failed and the loop ends.
        if (setjmp(png_jmpbuf(png))) {
            png_destroy_read_struct(&png, &info, nullptr);
            state.SkipWithError("libpng failed");
            break;
        }
        png_set_read_fn(png, &reader, readFromMemory);
        png_read_info(png, info);
        // 16-bit samples are cut to their high byte, matching the 8-bit output of the other
        // decoders.
        if (png_get_bit_depth(png, info) == 16) png_set_strip_16(png);
        // Makes png_read_image run every interlace pass, so interlaced files also come out as full
        // rows.
        png_set_interlace_handling(png);
        // Must follow the transforms so that png_get_rowbytes reports the stripped, 8-bit row
        // size.
        png_read_update_info(png, info);
        const png_uint_32 height = png_get_image_height(png, info);
        const std::size_t rowBytes = png_get_rowbytes(png, info);
        // Uninitialized storage keeps a zero fill out of the timing. Example: 4000 x 3000 RGB
        // gives rowBytes 12000 and 36,000,000 bytes.
        pixels = std::make_unique_for_overwrite<std::uint8_t[]>(rowBytes * height);
        rows.resize(height);
        for (png_uint_32 y = 0; y < height; ++y) rows[y] = pixels.get() + rowBytes * y;
        png_read_image(png, rows.data());
        png_read_end(png, nullptr);
        png_destroy_read_struct(&png, &info, nullptr);
        benchmark::DoNotOptimize(pixels.get());
    }
}
#endif

#ifdef HAVE_SPNG
void decodeSpng(benchmark::State& state, const std::vector<std::uint8_t>* bytes) {
    for (auto _ : state) {
        // One context per iteration, like libpng, so setup and teardown are timed for both peers.
        spng_ctx* ctx = spng_ctx_new(0);
        spng_set_png_buffer(ctx, bytes->data(), bytes->size());
        spng_ihdr ihdr{};
        spng_get_ihdr(ctx, &ihdr);
        int format = SPNG_FMT_PNG;  // grey and palette: the samples as stored
        // Truecolor files are decoded to 8-bit RGB or RGBA, which also reduces 16-bit samples to 8
        // bits.
        if (ihdr.color_type == SPNG_COLOR_TYPE_TRUECOLOR) format = SPNG_FMT_RGB8;
        if (ihdr.color_type == SPNG_COLOR_TYPE_TRUECOLOR_ALPHA) format = SPNG_FMT_RGBA8;
        std::size_t size = 0;
        // The buffer size depends on the chosen format, so it is asked for after the format is
        // fixed.
        spng_decoded_image_size(ctx, format, &size);
        auto pixels = std::make_unique_for_overwrite<std::uint8_t[]>(size);
        if (spng_decode_image(ctx, pixels.get(), size, format, 0) != 0)
            state.SkipWithError("libspng failed");
        spng_ctx_free(ctx);
        benchmark::DoNotOptimize(pixels.get());
    }
}
#endif

}  // namespace

int main(int argc, char** argv) {
    fs::path corpus = fs::path(OLMO_BENCH_CORPUS) / "png";
    std::vector<char*> args;
    for (int i = 0; i < argc; ++i) {
        // The option is taken only when a value follows it; a trailing "--corpus" is passed on to
        // the benchmark library.
        if (std::strcmp(argv[i], "--corpus") == 0 && i + 1 < argc) {
            corpus = argv[++i];
            continue;
        }
        args.push_back(argv[i]);
    }
    // The benchmark library sees only the remaining arguments, program name first.
    int count = static_cast<int>(args.size());
    benchmark::Initialize(&count, args.data());

    std::vector<fs::path> files;
    if (fs::is_directory(corpus))
        for (const auto& e : fs::directory_iterator(corpus))
            if (e.path().extension() == ".png") files.push_back(e.path());
    // Sorting fixes the order of registration and of the table rows.
    std::sort(files.begin(), files.end());
    if (files.empty()) {
        std::fprintf(stderr, "no PNG files in %s; build the corpus with bench/make-corpus.sh\n",
                     corpus.c_str());
        return 1;
    }

    // Each file's bytes live behind their own pointer, so the pointers given to RegisterBenchmark
    // stay valid while this vector grows.
    std::vector<std::unique_ptr<std::vector<std::uint8_t>>> contents;
    std::vector<std::string> names;
    for (const fs::path& file : files) {
        contents.push_back(std::make_unique<std::vector<std::uint8_t>>(readFile(file)));
        const std::string name = file.stem().string();
        names.push_back(name);
        auto setup = [](benchmark::internal::Benchmark* b) {
            // Five repetitions each, with only their aggregates reported.
            b->Unit(benchmark::kMillisecond)->Repetitions(5);
            b->ReportAggregatesOnly(true);
        };
        setup(benchmark::RegisterBenchmark(("olmo/" + name).c_str(), decodeOurs,
                                           contents.back().get()));
#ifdef HAVE_LIBPNG
        setup(benchmark::RegisterBenchmark(("libpng/" + name).c_str(), decodeLibpng,
                                           contents.back().get()));
#endif
#ifdef HAVE_SPNG
        setup(benchmark::RegisterBenchmark(("libspng/" + name).c_str(), decodeSpng,
                                           contents.back().get()));
#endif
    }

    olmo::bench::TimesReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    auto time = [&](const std::string& key) { return reporter.cpuOf(key); };
    std::printf(
        "\nPNG decode, median CPU ms (ratio = ours / theirs; target <= 0.60 against libpng)\n");
    std::printf("%-34s %9s %9s %9s %12s %12s\n", "file", "olmo", "libpng", "libspng", "olmo/libpng",
                "olmo/libspng");
    for (const std::string& name : names) {
        const double ours = time("olmo/" + name);
        const double png = time("libpng/" + name);
        const double spng = time("libspng/" + name);
        // A peer with no time above zero gets a ratio of 0.00 rather than a division by zero.
        std::printf("%-34s %9.1f %9.1f %9.1f %12.2f %12.2f\n", name.c_str(), ours, png, spng,
                    png > 0 ? ours / png : 0.0, spng > 0 ? ours / spng : 0.0);
    }
    benchmark::Shutdown();
    return 0;
}
