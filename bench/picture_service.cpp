// The picture service on the big photos in the main window's default 443 x 345 preview:
//  - cached: a request for a picture decoded ahead, which is what stepping to the next list
//    entry costs once the neighbour is in the cache (the UI thread's whole share);
//  - cold: a decode through the service (nothing cached) for both preview fits, beside
//    libjpeg-turbo decoding the same file at the same scale called directly (file read
//    included on both sides), and their ratio;
//  - ui_block: a cold request answered through the event loop: the longest the owning
//    thread is kept from its events (beyond a 1 ms timer's period) until the picture is
//    delivered;
//  - exif: cold quality decodes that follow the Exif Orientation, on the photo as it is (only
//    the tag is read: what following costs a picture stored upright) and on a copy whose
//    first segment says Orientation 6 (the preview of a portrait stored on its side: chosen
//    on the upright size, decoded, then turned), each beside the same file with the flag off;
//    and the quarter turn alone, on the preview it gives. The tag 6 copy's upright width is
//    the photo's height, so its preview is decoded at a finer scale than the landscape one:
//    what a portrait costs whether stored upright or turned; the turn is the part that the
//    flag adds.
//
// Reading the ratio: both sides run the same libjpeg code (callgrind counts the same
// instructions to within 1%), but the peer keeps its output buffer from one run to the next,
// which keeps glibc's heap in place, so libjpeg's whole-image coefficient buffers (about 40 MB
// for a 13 MP progressive photo) are reused warm. A loader allocates and frees its bitmaps on
// every call, glibc hands the big blocks back to the kernel, and each decode pays ten times
// the page faults. Run with
//   GLIBC_TUNABLES=glibc.malloc.trim_threshold=268435456:glibc.malloc.mmap_threshold=268435456
// to see the ratio without that difference.
//
//   bench_picture_service [--benchmark_repetitions=N ...]
//
// Needs the corpus of bench/make-corpus.sh in /tmp/bench-corpus (big/).

#include <benchmark/benchmark.h>
#include <jpeglib.h>

#include <setjmp.h>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <map>
#include <string>
#include <vector>

#include "BenchTimes.h"
#include "JpegPeer.h"
#include "codecs/ExifOrientation.h"
#include "codecs/JpegImage.h"
#include "codecs/Picture.h"
#include "imaging/Fit.h"
#include "imaging/Orientation.h"
#include "model/PictureService.h"

namespace {

using olmo::bench::decodeDirect;
using olmo::bench::readFile;

const char* const kFiles[] = {"base_12MP_4000x3000.jpg", "base_20.4MP_kleiber.jpg",
                              "prog_13.4MP_dragonfly.jpg", "prog_17.9MP_elephants.jpg"};
const olmo::PixelSize kArea{443, 345};

// The longest block of the owning thread seen by uiBlock, in ms, by file.
std::map<std::string, double> g_maxBlockMs;
std::map<std::string, double> g_maxBlockCpuMs;

qint64 threadCpuNs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<qint64>(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

olmo::PictureRequest previewOf(const std::string& path, olmo::PictureFit fit,
                               bool exifOrientation = false) {
    olmo::PictureRequest request{QString::fromStdString(path), fit, kArea};
    request.exifOrientation = exifOrientation;
    return request;
}

// A copy of a JPEG file with an Exif segment saying Orientation 6 right after its SOI marker
// (ahead of any Exif block of its own, so this one counts). False when it cannot be written.
bool writeTurnedCopy(const std::string& from, const QString& to) {
    std::vector<unsigned char> bytes = readFile(from);
    if (bytes.size() < 2) return false;
    const std::vector<unsigned char> app1{
        0xFF, 0xE1, 0x00, 0x22, 'E', 'x', 'i', 'f', 0, 0, 'M', 'M', 0, 42, 0, 0, 0, 8,
        0,    1,    0x01, 0x12, 0,   3,   0,   0,   0, 1, 0,   6,   0, 0,  0, 0, 0, 0};
    bytes.insert(bytes.begin() + 2, app1.begin(), app1.end());
    QFile out(to);
    return out.open(QIODevice::WriteOnly) &&
           out.write(reinterpret_cast<const char*>(bytes.data()),
                     static_cast<qint64>(bytes.size())) == static_cast<qint64>(bytes.size());
}

void cached(benchmark::State& state, const std::string& path, olmo::PictureFit fit) {
    olmo::PictureService service;
    const olmo::PictureRequest request = previewOf(path, fit);
    if (!service.decodeNow(request).ok()) {
        state.SkipWithError("decode failed");
        return;
    }
    for (auto _ : state) {
        const std::optional<olmo::PictureResult> result =
            service.request(QStringLiteral("preview"), request);
        if (!result) {
            state.SkipWithError("not answered from the cache");
            return;
        }
        benchmark::DoNotOptimize(result->bitmap.get());
    }
}

void cold(benchmark::State& state, const std::string& path, olmo::PictureFit fit,
          bool exifOrientation) {
    olmo::PictureService service(nullptr, 0);  // keeps nothing: every call decodes
    const olmo::PictureRequest request = previewOf(path, fit, exifOrientation);
    int width = 0, height = 0;
    for (auto _ : state) {
        const olmo::PictureResult result = service.decodeNow(request);
        if (!result.ok()) {
            state.SkipWithError("decode failed");
            return;
        }
        width = result.bitmap->width();
        height = result.bitmap->height();
        benchmark::DoNotOptimize(result.bitmap.get());
    }
    state.counters["shown_w"] = width;
    state.counters["shown_h"] = height;
}

// Reading the tag from the file's bytes, which the loader already holds.
void readTag(benchmark::State& state, const std::string& path) {
    const std::vector<unsigned char> bytes = readFile(path);
    for (auto _ : state) benchmark::DoNotOptimize(olmo::readExifOrientation(bytes));
}

// The quarter turn of an Orientation 6 preview, on the picture the loader turns.
void turn(benchmark::State& state, const std::string& turnedPath) {
    olmo::PictureService service(nullptr, 0);
    const olmo::PictureResult preview =
        service.decodeNow(previewOf(turnedPath, olmo::PictureFit::PreviewQuality, false));
    if (!preview.ok()) {
        state.SkipWithError("decode failed");
        return;
    }
    olmo::Bitmap bitmap = *preview.bitmap;
    for (auto _ : state) {
        olmo::orientBitmap(bitmap, 6);
        benchmark::DoNotOptimize(bitmap.bits());
    }
}

void direct(benchmark::State& state, const std::string& path, int denominator) {
    std::vector<unsigned char> pixels;
    for (auto _ : state) {
        if (!decodeDirect(path, denominator, pixels)) {
            state.SkipWithError("decode failed");
            return;
        }
        benchmark::DoNotOptimize(pixels.data());
    }
}

// A cold request answered through the event loop, with a 1 ms timer ticking beside it: the
// longest gap between two ticks (or between the request and the first tick, or the last tick
// and the delivered picture) is the longest the owning thread was kept from its events.
void uiBlock(benchmark::State& state, const std::string& path, const std::string& file,
             olmo::PictureFit fit) {
    olmo::PictureService service(nullptr, 0);
    QEventLoop loop;
    QObject::connect(&service, &olmo::PictureService::ready, &loop, &QEventLoop::quit);
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    tick.setInterval(1);
    QElapsedTimer since;
    qint64 worstNs = 0;
    // The same gaps in the thread's own CPU time: what it did, without the time the system
    // gave to other threads (two decoding workers on a busy machine preempt it).
    qint64 cpuSince = threadCpuNs();
    qint64 worstCpuNs = 0;
    const auto gap = [&] {
        worstNs = std::max(worstNs, since.nsecsElapsed());
        since.restart();
        const qint64 cpu = threadCpuNs();
        worstCpuNs = std::max(worstCpuNs, cpu - cpuSince);
        cpuSince = cpu;
    };
    QObject::connect(&tick, &QTimer::timeout, gap);
    const olmo::PictureRequest request = previewOf(path, fit);
    for (auto _ : state) {
        since.start();
        cpuSince = threadCpuNs();
        tick.start();
        if (service.request(QStringLiteral("preview"), request)) {
            state.SkipWithError("answered from a cache that keeps nothing");
            return;
        }
        loop.exec();
        gap();
        tick.stop();
    }
    // The tick period itself is not blocking.
    const double blockMs = std::max(0.0, static_cast<double>(worstNs) / 1e6 - 1.0);
    state.counters["max_block_ms"] = blockMs;
    state.counters["max_block_cpu_ms"] = static_cast<double>(worstCpuNs) / 1e6;
    g_maxBlockMs[file] = std::max(g_maxBlockMs[file], blockMs);
    g_maxBlockCpuMs[file] = std::max(g_maxBlockCpuMs[file], static_cast<double>(worstCpuNs) / 1e6);
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    QCoreApplication app(argc, argv);
    olmo::registerCoreFormats(olmo::PictureRegistry::instance());

    const std::string dir = std::string(OLMO_BENCH_CORPUS) + "/big/";
    QTemporaryDir turnedDir;
    struct Row {
        std::string file;
        int qualityDenominator;
        int fastDenominator;
    };
    std::vector<Row> rows;
    for (const char* f : kFiles) {
        const std::string path = dir + f;
        if (!QFileInfo::exists(QString::fromStdString(path))) {
            std::fprintf(stderr, "skipped (missing): %s\n", path.c_str());
            continue;
        }
        olmo::JpegImage header;
        header.loadFromFile(path);
        const olmo::PixelSize full{header.fullWidth(), header.fullHeight()};
        const Row row{f, olmo::fitPreviewQuality(full, kArea).denominator,
                      olmo::fitPreviewFast(full, kArea).denominator};
        rows.push_back(row);
        const auto add = [](const std::string& name, auto fn, auto... args) {
            benchmark::RegisterBenchmark(name.c_str(), fn, args...)->Unit(benchmark::kMillisecond);
        };
        const auto quality = olmo::PictureFit::PreviewQuality;
        const auto fast = olmo::PictureFit::PreviewFast;
        add("cached_quality/" + row.file, cached, path, quality);
        add("cached_fast/" + row.file, cached, path, fast);
        add("cold_quality/" + row.file, cold, path, quality, false);
        add("cold_fast/" + row.file, cold, path, fast, false);
        add("libjpeg_1_" + std::to_string(row.qualityDenominator) + "/" + row.file, direct, path,
            row.qualityDenominator);
        if (row.fastDenominator != row.qualityDenominator)
            add("libjpeg_1_" + std::to_string(row.fastDenominator) + "/" + row.file, direct, path,
                row.fastDenominator);
        benchmark::RegisterBenchmark(("ui_block/" + row.file).c_str(), uiBlock, path, row.file,
                                     quality)
            ->Unit(benchmark::kMillisecond)
            ->Iterations(5);
        add("cold_quality_exif/" + row.file, cold, path, quality, true);
        benchmark::RegisterBenchmark(("read_tag/" + row.file).c_str(), readTag, path)
            ->Unit(benchmark::kMicrosecond);
        const QString turned = turnedDir.filePath(QString::fromLatin1(f));
        if (writeTurnedCopy(path, turned)) {
            const std::string turnedPath = turned.toStdString();
            add("cold_quality_6_off/" + row.file, cold, turnedPath, quality, false);
            add("cold_quality_6_on/" + row.file, cold, turnedPath, quality, true);
            benchmark::RegisterBenchmark(("turn_6/" + row.file).c_str(), turn, turnedPath)
                ->Unit(benchmark::kMillisecond);
        }
    }
    if (rows.empty()) {
        std::fprintf(stderr, "no corpus: run bench/make-corpus.sh /tmp/bench-corpus\n");
        return 0;
    }

    olmo::bench::TimesReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const auto& t = reporter.cpu;  // steadier than wall time on a busy machine
    const auto at = [&t](const std::string& name) {
        const auto it = t.find(name);
        return it == t.end() ? 0.0 : it->second;
    };
    const auto ratio = [](double a, double b) { return b > 0 ? a / b : 0.0; };
    std::printf("\ncpu time (ms) %-26s %8s %8s   %8s %8s %6s   %8s %8s %6s   %8s\n", "file",
                "cached q", "cached f", "cold q", "libjpeg", "ratio", "cold f", "libjpeg", "ratio",
                "ui block wall/cpu");
    for (const Row& r : rows) {
        const double cq = at("cold_quality/" + r.file);
        const double pq = at("libjpeg_1_" + std::to_string(r.qualityDenominator) + "/" + r.file);
        const double cf = at("cold_fast/" + r.file);
        const double pf = at("libjpeg_1_" + std::to_string(r.fastDenominator) + "/" + r.file);
        std::printf(
            "%-40s %8.4f %8.4f   %8.2f %8.2f %6.3f   %8.2f %8.2f %6.3f   %5.1f/%4.2f   (1/%d, "
            "1/%d)\n",
            r.file.c_str(), at("cached_quality/" + r.file), at("cached_fast/" + r.file), cq, pq,
            ratio(cq, pq), cf, pf, ratio(cf, pf), g_maxBlockMs[r.file], g_maxBlockCpuMs[r.file],
            r.qualityDenominator, r.fastDenominator);
    }
    const auto added = [](double on, double off) { return off > 0 ? 100.0 * (on / off - 1) : 0.0; };
    std::printf("\nExif Orientation followed, cold quality preview, cpu time (ms)\n");
    std::printf("%-40s %8s %8s %7s   %10s %10s %7s   %8s %7s   %s\n", "file", "off", "on", "added",
                "tag 6 off", "tag 6 on", "added", "turn", "of on", "read tag (us)");
    for (const Row& r : rows) {
        const double off = at("cold_quality/" + r.file);
        const double on = at("cold_quality_exif/" + r.file);
        const double turnedOff = at("cold_quality_6_off/" + r.file);
        const double turnedOn = at("cold_quality_6_on/" + r.file);
        const double turnOnly = at("turn_6/" + r.file);
        std::printf("%-40s %8.2f %8.2f %6.1f%%   %10.2f %10.2f %6.1f%%   %8.3f %6.2f%%   %.3f\n",
                    r.file.c_str(), off, on, added(on, off), turnedOff, turnedOn,
                    added(turnedOn, turnedOff), turnOnly,
                    turnedOn > 0 ? 100.0 * turnOnly / turnedOn : 0.0, at("read_tag/" + r.file));
    }
    benchmark::Shutdown();
    return 0;
}
