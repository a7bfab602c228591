// Time of the decode behind a click on a list entry (the preview loaders at the main window's
// default 443 x 345 preview), for both preview loaders, against libjpeg-turbo decoding the
// same file at the same scale called directly (file read included on both sides).
//
//   bench_main_preview [--benchmark_repetitions=N ...]
//
// Needs the corpus of bench/make-corpus.sh in /tmp/bench-corpus (big/).

#include <benchmark/benchmark.h>
#include <jpeglib.h>

#include <setjmp.h>
#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "BenchTimes.h"
#include "JpegPeer.h"
#include "app/MainP.h"
#include "app/Startup.h"
#include "codecs/JpegImage.h"
#include "imaging/Fit.h"
#include "model/PictureLoaders.h"
#include "platform/Application.h"
#include "settings/SettingsFile.h"
#include "widgets/ShListbx.h"
#include "widgets/TImage.h"

namespace {

using olmo::bench::decodeDirect;

// Files are tried in this order and missing ones are skipped; the window opens on the first one
// found.
const char* const kFiles[] = {"base_12MP_4000x3000.jpg", "base_20.4MP_kleiber.jpg",
                              "prog_13.4MP_dragonfly.jpg", "prog_17.9MP_elephants.jpg"};

// Set only after the window is shown and has settled, read by clickEntry while the benchmarks run,
// and cleared before the window goes out of scope.
olmo::TMain* g_window = nullptr;

// The decode a list click asks the window's picture service for, run directly: the service
// would answer a repeated click from its cache, which is what bench_browse_ahead measures.
void clickEntry(benchmark::State& state, const std::string& path, bool quality) {
    // The request takes Panel1's size as laid out at run time, so it matches what the window
    // itself would ask for.
    const QWidget* area = g_window->findChild<QWidget*>("Panel1");
    const olmo::PictureRequest request{
        QString::fromStdString(path),
        quality ? olmo::PictureFit::PreviewQuality : olmo::PictureFit::PreviewFast,
        {area->width(), area->height()}};
    olmo::PictureResult result;
    for (auto _ : state) {
        // Each iteration sends the same request; the first failure ends the benchmark with an
        // error and leaves its counters unset.
        result = olmo::loadPicture(request);
        if (!result.ok()) {
            state.SkipWithError("decode failed");
            return;
        }
        benchmark::DoNotOptimize(result.bitmap->bits());
    }
    // The counters give the size of the last bitmap the loader returned.
    state.counters["shown_w"] = result.bitmap->width();
    state.counters["shown_h"] = result.bitmap->height();
}

void direct(benchmark::State& state, const std::string& path, int denominator) {
    // The same vector is passed on every iteration.
    std::vector<unsigned char> pixels;
    for (auto _ : state) {
        if (!decodeDirect(path, denominator, pixels)) {
            state.SkipWithError("decode failed");
            return;
        }
        benchmark::DoNotOptimize(pixels.data());
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    benchmark::Initialize(&argc, argv);
    olmo::OlmoApplication app(argc, argv);
    // Picture formats are registered before the window or any loader reads a file.
    olmo::registerPictureFormats();
    QFile::remove(olmo::SettingsFile::defaultPath());  // the default window, quality loader on

    const std::string dir = std::string(OLMO_BENCH_CORPUS) + "/big/";
    std::vector<std::string> present;
    for (const char* f : kFiles) {
        if (QFileInfo::exists(QString::fromStdString(dir + f)))
            present.push_back(f);
        else
            std::fprintf(stderr, "skipped (missing): %s%s\n", dir.c_str(), f);
    }
    if (present.empty()) {
        std::fprintf(stderr, "no corpus: run bench/make-corpus.sh /tmp/bench-corpus\n");
        return 0;
    }

    olmo::TMain window({QString::fromStdString(dir + present.front())});
    window.show();
    // Ten rounds of event processing let the window lay out, so Panel1 has its final size before
    // it is measured.
    for (int i = 0; i < 10; ++i) QCoreApplication::processEvents();
    g_window = &window;
    const QWidget* panel = window.findChild<QWidget*>("Panel1");
    std::printf("preview area %dx%d\n", panel->width(), panel->height());

    struct Row {
        std::string file;
        int qualityDenominator;
        int fastDenominator;
    };
    std::vector<Row> rows;
    for (const std::string& f : present) {
        // Only the header's full size is needed here: the fit functions turn it and the panel size
        // into the scale denominator each loader will use.
        olmo::JpegImage header;
        header.loadFromFile(dir + f);
        const olmo::PixelSize full{header.fullWidth(), header.fullHeight()};
        const olmo::PixelSize area{panel->width(), panel->height()};
        const int qd = olmo::fitPreviewQuality(full, area).denominator;
        const int fd = olmo::fitPreviewFast(full, area).denominator;
        rows.push_back({f, qd, fd});
        const std::string path = dir + f;
        benchmark::RegisterBenchmark(("quality/" + f).c_str(), clickEntry, path, true)
            ->Unit(benchmark::kMillisecond);
        // The direct decode is registered at the quality loader's denominator, so both sides
        // decode at the same scale.
        benchmark::RegisterBenchmark(("libjpeg_1_" + std::to_string(qd) + "/" + f).c_str(), direct,
                                     path, qd)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("fast/" + f).c_str(), clickEntry, path, false)
            ->Unit(benchmark::kMillisecond);
        // When the fast denominator equals the quality one, no second direct benchmark is
        // registered, and both columns of the table read the same libjpeg entry.
        if (fd != qd)
            benchmark::RegisterBenchmark(("libjpeg_1_" + std::to_string(fd) + "/" + f).c_str(),
                                         direct, path, fd)
                ->Unit(benchmark::kMillisecond);
    }

    olmo::bench::TimesReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // The table is printed twice, first from wall times and then from CPU times.
    for (const auto* kind : {"wall", "cpu"}) {
        auto& t = std::string(kind) == "wall" ? reporter.wall : reporter.cpu;
        std::printf("\n%s time  %-26s %9s %9s %6s   %9s %9s %6s\n", kind, "file", "quality",
                    "libjpeg", "ratio", "fast", "libjpeg", "ratio");
        for (const Row& r : rows) {
            // Names are rebuilt exactly as they were registered, so each lookup finds its own
            // benchmark.
            const double q = t["quality/" + r.file];
            const double qp = t["libjpeg_1_" + std::to_string(r.qualityDenominator) + "/" + r.file];
            const double f = t["fast/" + r.file];
            const double fp = t["libjpeg_1_" + std::to_string(r.fastDenominator) + "/" + r.file];
            // A ratio is printed as 0 when its libjpeg time is 0.
            std::printf("%-36s %6.2f ms %6.2f ms %6.3f   %6.2f ms %6.2f ms %6.3f   (1/%d, 1/%d)\n",
                        r.file.c_str(), q, qp, qp > 0 ? q / qp : 0.0, f, fp, fp > 0 ? f / fp : 0.0,
                        r.qualityDenominator, r.fastDenominator);
        }
    }
    // Cleared before the window is destroyed, so no stale pointer remains.
    g_window = nullptr;
    benchmark::Shutdown();
    return 0;
}
