// A slideshow step on the big photos, fitted to a 1920 x 1080 screen, from the tick to the
// picture painted in the window:
//  (a) cold: the picture was not decoded ahead (a show of one file, its cached picture made
//      stale before every step), against `vipsthumbnail -s 1920x1080` of the same file run
//      in the same process (process start, decode and the written thumbnail included);
//      target: ours <= 0.5 x vipsthumbnail;
//  (b) ahead: the picture was decoded while the previous one was on screen; target <= 16 ms.
//
//   bench_slideshow [--benchmark_repetitions=N ...]
//
// Needs the corpus of bench/make-corpus.sh in /tmp/bench-corpus (big/) and, for the peer,
// vipsthumbnail (libvips-tools) on the PATH.

#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "BenchTimes.h"
#include "app/Startup.h"
#include "model/PictureService.h"
#include "platform/Application.h"
#include "viewers/SlideForm.h"
#include "widgets/TImage.h"

namespace {

const char* const kFiles[] = {"base_12MP_4000x3000.jpg", "base_20.4MP_kleiber.jpg",
                              "prog_13.4MP_dragonfly.jpg", "prog_17.9MP_elephants.jpg"};
const QRect kScreen(0, 0, 1920, 1080);

QTemporaryDir* g_work = nullptr;

// CPU seconds (user + system) of this process's threads, or of its finished children. The
// machine may be busy with other work: CPU time compares the two sides where wall time
// cannot.
double cpuSeconds(int who) {
    rusage usage{};
    getrusage(who, &usage);
    const auto seconds = [](const timeval& t) { return t.tv_sec + t.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// Runs the event loop until done() holds. It sleeps between events rather than spinning, so
// that the waiting takes no CPU from the decode it waits for.
template <class Done>
bool waitFor(Done done, int timeoutMs = 30000) {
    const QDeadlineTimer deadline(timeoutMs);
    QTimer wake;  // looks at done() again at least this often
    wake.start(20);
    while (!done()) {
        if (deadline.hasExpired()) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
    return true;
}

// Until the window's start or step has its picture.
bool waitShown(olmo::TSlideForm* form) {
    return waitFor([form] { return !form->isWaiting(); });
}

// A show of the files in folder, from the first, on the fixed screen; no timer ticks on
// their own (the interval is far beyond a run).
olmo::TSlideForm* startShow(const QString& folder, const QString& first, bool loop) {
    olmo::SlideshowStart start;
    start.folder = folder;
    start.startFile = first;
    start.startIndex = 0;
    start.intervalMs = 1000 * 1000;
    start.loop = loop;
    start.mode = olmo::kSlideFromCatalogue;
    start.screen = kScreen;
    olmo::TSlideForm* form = olmo::StartSlideshow(nullptr, start);
    return waitShown(form) ? form : nullptr;
}

void closeShow(olmo::TSlideForm* form) {
    form->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// A folder of its own holding copies of the photo.
QString folderWith(const QString& photo, const QString& name, int copies) {
    const QString folder = g_work->path() + "/" + name;
    QDir().mkpath(folder);
    for (int i = 0; i < copies; ++i) {
        const QString copy = folder + QStringLiteral("/%1.jpg").arg(i);
        if (!QFileInfo(copy).isFile()) QFile::copy(photo, copy);
    }
    return folder;
}

void cold(benchmark::State& state, const QString& photo) {
    const QString folder = folderWith(photo, "cold-" + QFileInfo(photo).baseName(), 1);
    const QString file = folder + "/0.jpg";
    olmo::TSlideForm* form = startShow(folder, file, false);
    if (!form) {
        state.SkipWithError("the show did not start");
        return;
    }
    const std::string path = QFile::encodeName(file).toStdString();
    double cpu = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // A new modification time makes the cached picture stale: the decode is cold.
        std::filesystem::last_write_time(path, std::filesystem::file_time_type::clock::now());
        const double before = cpuSeconds(RUSAGE_SELF);
        state.ResumeTiming();
        form->GoBack(1);  // back to before the only picture: the next step shows it again
        if (!waitShown(form)) {
            state.SkipWithError("the picture did not come");
            break;
        }
        form->repaint();
        state.PauseTiming();
        cpu += cpuSeconds(RUSAGE_SELF) - before;
        state.ResumeTiming();
    }
    // Every thread of the process: the decode runs on the window's worker.
    state.counters["cpu_ms"] = 1000 * cpu / static_cast<double>(state.iterations());
    state.counters["shown_w"] = form->SImage->picture().width();
    state.counters["shown_h"] = form->SImage->picture().height();
    closeShow(form);
}

void ahead(benchmark::State& state, const QString& photo) {
    const QString folder = folderWith(photo, "ahead-" + QFileInfo(photo).baseName(), 2);
    olmo::TSlideForm* form = startShow(folder, folder + "/0.jpg", true);
    if (!form) {
        state.SkipWithError("the show did not start");
        return;
    }
    const auto cachedAll = [&] {
        // Both pictures held: every step of the loop is one decoded ahead.
        return form->pictures().cacheBytes() >=
               2 * static_cast<std::size_t>(form->SImage->picture().sizeInBytes());
    };
    for (auto _ : state) {
        state.PauseTiming();
        if (form->position() == form->entryCount() - 1) form->SlideTimerTimer();  // the loop's tick
        if (!waitFor(cachedAll)) {
            state.SkipWithError("nothing was decoded ahead");
            break;
        }
        state.ResumeTiming();
        form->SlideTimerTimer();
        if (form->isWaiting()) {
            state.SkipWithError("the step had to wait: nothing was decoded ahead");
            break;
        }
        form->repaint();
    }
    closeShow(form);
}

void vipsthumbnail(benchmark::State& state, const QString& photo) {
    const QString program = QStandardPaths::findExecutable(QStringLiteral("vipsthumbnail"));
    if (program.isEmpty()) {
        state.SkipWithError("vipsthumbnail not found (apt-get install libvips-tools)");
        return;
    }
    const QString out = g_work->path() + "/vips-thumb.jpg";
    const double before = cpuSeconds(RUSAGE_CHILDREN);
    for (auto _ : state) {
        QProcess vips;
        vips.start(program, {photo, QStringLiteral("-s"), QStringLiteral("1920x1080"),
                             QStringLiteral("-o"), out});
        if (!vips.waitForFinished(60000) || vips.exitCode() != 0) {
            state.SkipWithError("vipsthumbnail failed");
            break;
        }
    }
    state.counters["cpu_ms"] =
        1000 * (cpuSeconds(RUSAGE_CHILDREN) - before) / static_cast<double>(state.iterations());
}

// The times, and each run's "cpu_ms" counter.
class CpuReporter : public olmo::bench::TimesReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        TimesReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            const auto it = run.counters.find("cpu_ms");
            if (run.error_occurred || it == run.counters.end()) continue;
            const std::string name = run.run_name.args.empty()
                                         ? run.run_name.function_name
                                         : run.run_name.function_name + "/" + run.run_name.args;
            counters[name] = it->second.value;
        }
    }
    std::map<std::string, double> counters;
};

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    benchmark::Initialize(&argc, argv);
    olmo::OlmoApplication app(argc, argv);
    olmo::registerPictureFormats();

    const QString dir = QStringLiteral(OLMO_BENCH_CORPUS "/big");
    if (!QFileInfo(dir + "/base_20.4MP_kleiber.jpg").isFile()) {
        std::fprintf(stderr,
                     "skipped: no corpus in %s (run bench/make-corpus.sh "
                     "/tmp/bench-corpus)\n",
                     qPrintable(dir));
        return 0;
    }
    QTemporaryDir work;
    g_work = &work;
    for (const char* name : kFiles) {
        const QString photo = dir + "/" + name;
        if (!QFileInfo(photo).isFile()) continue;
        benchmark::RegisterBenchmark((std::string("cold/") + name).c_str(), cold, photo)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime()
            ->Iterations(5);
        benchmark::RegisterBenchmark((std::string("vipsthumbnail/") + name).c_str(), vipsthumbnail,
                                     photo)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime()
            ->Iterations(5);
        benchmark::RegisterBenchmark((std::string("ahead/") + name).c_str(), ahead, photo)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime()
            ->Iterations(10);
    }
    CpuReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    std::printf("\n%-28s %10s %10s %7s %10s %10s %7s %9s %9s\n", "photo (1920x1080 screen)",
                "cold ms", "vips ms", "ratio", "cold cpu", "vips cpu", "ratio", "ahead ms",
                "ahead cpu");
    for (const char* name : kFiles) {
        const auto wall = [&](const std::string& kind) {
            const auto it = reporter.wall.find(kind + "/" + name);
            return it == reporter.wall.end() ? 0.0 : it->second;
        };
        const auto counter = [&](const std::string& kind) {
            const auto it = reporter.counters.find(kind + "/" + name);
            return it == reporter.counters.end() ? 0.0 : it->second;
        };
        const auto ratio = [](double a, double b) { return b > 0 ? a / b : 0.0; };
        const double ours = wall("cold"), peer = wall("vipsthumbnail");
        const double oursCpu = counter("cold"), peerCpu = counter("vipsthumbnail");
        if (ours <= 0) continue;
        std::printf("%-28s %10.1f %10.1f %6.2fx %10.1f %10.1f %6.2fx %9.2f %9.2f\n", name, ours,
                    peer, ratio(ours, peer), oursCpu, peerCpu, ratio(oursCpu, peerCpu),
                    wall("ahead"), reporter.cpu[std::string("ahead/") + name]);
    }
    std::printf("targets: cold step <= 0.5x vipsthumbnail; step decoded ahead <= 16 ms\n");
    g_work = nullptr;
    benchmark::Shutdown();
    return 0;
}
