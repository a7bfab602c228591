// A 300 % zoom step of the real-size window on a 20 MP photograph: the time from the menu
// entry to the first paint of the view, and the memory the step needs, against resizing
// the whole picture with ResizeBitmap as the window did before it computed only the view.
//
//   bench_zoom [--benchmark_repetitions=N ...]
//
// The window stands on a 1920 x 1080 screen (work area 1920 x 1040). Memory is the peak
// resident size during one step (VmHWM, reset through /proc/self/clear_refs) above the
// resident size just before it, printed after the timings together with the source size.
// Needs the corpus of bench/make-corpus.sh in /tmp/bench-corpus (big/).

#include <benchmark/benchmark.h>

#include <QAction>
#include <QApplication>
#include <QFileInfo>
#include <QScrollArea>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <memory>
#include <string>

#include "imaging/Stretch.h"
#include "model/PictureLoaders.h"
#include "platform/Application.h"
#include "viewers/PrevForm.h"
#include "viewers/ZoomImage.h"

namespace {

constexpr const char* kPhoto = "base_20.4MP_kleiber.jpg";

std::shared_ptr<const olmo::Bitmap> g_source;
olmo::TPreviewForm* g_form = nullptr;

// A field of /proc/self/status in kB.
long statusKb(const char* field) {
    std::ifstream in("/proc/self/status");
    std::string line;
    const std::string key = std::string(field) + ":";
    while (std::getline(in, line))
        if (line.rfind(key, 0) == 0) return std::stol(line.substr(key.size()));
    return -1;
}

// Peak resident memory of what run does above the resident size before it, in MB.
double peakAboveMb(const std::function<void()>& run) {
    std::ofstream("/proc/self/clear_refs") << "5";  // resets the high-water mark
    const long before = statusKb("VmRSS");
    run();
    return static_cast<double>(statusKb("VmHWM") - before) / 1024.0;
}

void zoomStep(int percent) {
    g_form->findChild<QAction*>(QStringLiteral("zoom%1").arg(percent))->trigger();
}

// The 300 % entry and the first paint of the view it gives.
void zoomAndPaint() {
    zoomStep(300);
    benchmark::DoNotOptimize(g_form->scrollBox()->viewport()->grab());
}

void ZoomStep300FirstPaint(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        zoomStep(100);  // the source shown 1:1: nothing rendered
        state.ResumeTiming();
        zoomAndPaint();
    }
    const QRect area = g_form->image()->renderedArea();
    state.counters["rendered_w"] = area.width();
    state.counters["rendered_h"] = area.height();
}

void FullResizeBitmap300(benchmark::State& state) {
    for (auto _ : state) {
        olmo::Bitmap copy(*g_source);
        olmo::ResizeBitmap(copy, 3 * copy.width(), 3 * copy.height());
        benchmark::DoNotOptimize(copy.bits());
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    benchmark::Initialize(&argc, argv);
    olmo::OlmoApplication app(argc, argv);

    const std::string path = std::string(OLMO_BENCH_CORPUS) + "/big/" + kPhoto;
    if (!QFileInfo::exists(QString::fromStdString(path))) {
        std::fprintf(stderr, "no corpus: run bench/make-corpus.sh /tmp/bench-corpus\n");
        return 0;
    }
    const long baseKb = statusKb("VmRSS");
    const olmo::PictureResult loaded =
        olmo::loadPicture({QString::fromStdString(path), olmo::PictureFit::FullSize, {}, true});
    if (!loaded.ok()) {
        std::fprintf(stderr, "cannot decode %s\n", path.c_str());
        return 1;
    }
    g_source = loaded.bitmap;
    const double sourceMb = static_cast<double>(g_source->sizeInBytes()) / (1 << 20);

    olmo::TPreviewForm form(nullptr);
    form.setScreenMetrics({QRect(0, 0, 1920, 1080), QRect(0, 0, 1920, 1040), 19});
    form.OpenRealSize(*g_source, QString::fromStdString(path));
    form.setZoomSource(g_source);
    for (int i = 0; i < 10; ++i) QCoreApplication::processEvents();
    g_form = &form;
    std::printf("source %dx%d (%.1f MB), 300 %% is %dx%d, view %dx%d\n", g_source->width(),
                g_source->height(), sourceMb, 3 * g_source->width(), 3 * g_source->height(),
                form.scrollBox()->viewport()->width(), form.scrollBox()->viewport()->height());

    // Memory first, while the heap holds nothing freed that a step could reuse unseen. The
    // 100 % step lets the window drop its own copy of the picture and share the source.
    zoomStep(100);
    for (int i = 0; i < 10; ++i) QCoreApplication::processEvents();
    const double stepMb = peakAboveMb(zoomAndPaint);
    const double processPeakMb = static_cast<double>(statusKb("VmHWM") - baseKb) / 1024.0;
    const double fullMb = peakAboveMb([] {
        olmo::Bitmap copy(*g_source);
        olmo::ResizeBitmap(copy, 3 * copy.width(), 3 * copy.height());
        benchmark::DoNotOptimize(copy.bits());
    });

    benchmark::RegisterBenchmark("zoom300_first_paint", ZoomStep300FirstPaint)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("full_ResizeBitmap300", FullResizeBitmap300)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(1);
    benchmark::RunSpecifiedBenchmarks();

    std::printf("\nmemory                                   peak above before\n");
    std::printf("zoom step to 300 %% + first paint         %8.1f MB\n", stepMb);
    std::printf("process peak during it above start-up    %8.1f MB (target: source %.1f MB + 64)\n",
                processPeakMb, sourceMb);
    std::printf("full ResizeBitmap to 300 %%               %8.1f MB\n", fullMb);
    g_form = nullptr;
    g_source.reset();
    benchmark::Shutdown();
    return 0;
}
