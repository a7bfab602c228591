// Browsing ahead in the main window's default 443 x 345 preview, on the big photos:
//  (a) step: the next list entry was decoded ahead while the current one was shown; time
//      from the key press to the picture on screen (target: one frame, 16 ms);
//  (b) stall: the longest time the UI thread goes without processing events while a large
//      photo that was not decoded ahead loads (target: 50 ms).
//
//   bench_browse_ahead [--benchmark_repetitions=N ...]
//
// Needs the corpus of bench/make-corpus.sh in /tmp/bench-corpus (big/).

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "BenchTimes.h"
#include "app/MainP.h"
#include "app/Startup.h"
#include "model/PictureService.h"
#include "platform/Application.h"
#include "settings/SettingsFile.h"
#include "widgets/PreviewPane.h"
#include "widgets/ShListbx.h"
#include "widgets/TImage.h"

namespace {

olmo::TMain* g_window = nullptr;

// Spins the event loop until the preview shows what it was asked for.
bool waitShown(int timeoutMs = 20000) {
    const QDeadlineTimer deadline(timeoutMs);
    while (g_window->Preview->isLoading()) {
        if (deadline.hasExpired()) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

// Spins the event loop until path is in the cache at the preview's fit.
bool waitCached(const QString& path, int timeoutMs = 20000) {
    const QSize area = g_window->Preview->area()->size();
    const olmo::PictureRequest request{
        path,
        g_window->preQuality() ? olmo::PictureFit::PreviewQuality : olmo::PictureFit::PreviewFast,
        {area.width(), area.height()}};
    const QDeadlineTimer deadline(timeoutMs);
    while (!g_window->Preview->pictures().request(QStringLiteral("bench-probe"), request)) {
        if (deadline.hasExpired()) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

// Selects row as a click does and waits until it is shown.
bool showRow(int row) {
    olmo::TShellListBox* list = g_window->ShellListBox1;
    list->setCurrentRow(row);
    list->Click();
    return waitShown();
}

// (a): from row-1 shown (and row decoded ahead) one Down key to row on screen.
void stepAhead(benchmark::State& state, int row) {
    olmo::TShellListBox* list = g_window->ShellListBox1;
    const QString next = list->item(row)->text();
    for (auto _ : state) {
        state.PauseTiming();
        if (!showRow(row - 1) || !waitCached(next)) {
            state.SkipWithError("the picture did not come");
            return;
        }
        state.ResumeTiming();
        QTest::keyClick(list, Qt::Key_Down);
        if (!waitShown()) {
            state.SkipWithError("the picture did not come");
            return;
        }
        g_window->Image1->repaint();  // on screen: painted, not only handed over
    }
    if (g_window->ShellListBox1->currentRow() != row) state.SkipWithError("wrong row");
}

// (b): the longest gap between two passes of the event loop while path loads cold.
void stall(benchmark::State& state, int row) {
    double worst = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // A new modification time makes the cached picture stale: the load is cold.
        const std::string path = QFile::encodeName(g_window->session().files()[row]).toStdString();
        std::filesystem::last_write_time(path, std::filesystem::file_time_type::clock::now());
        state.ResumeTiming();
        QElapsedTimer sinceLast;
        double longest = 0;
        QTimer tick;
        tick.setInterval(0);
        QObject::connect(&tick, &QTimer::timeout, [&] {
            longest = std::max(longest, sinceLast.nsecsElapsed() / 1e6);
            sinceLast.restart();
        });
        sinceLast.start();
        tick.start();
        g_window->ShellListBox1->setCurrentRow(row);
        g_window->ShellListBox1->Click();
        if (!waitShown()) {
            state.SkipWithError("the picture did not come");
            return;
        }
        longest = std::max(longest, sinceLast.nsecsElapsed() / 1e6);
        tick.stop();
        worst = std::max(worst, longest);
    }
    state.counters["max_stall_ms"] = worst;
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    benchmark::Initialize(&argc, argv);
    olmo::OlmoApplication app(argc, argv);
    olmo::registerPictureFormats();
    QFile::remove(olmo::SettingsFile::defaultPath());  // the default window, quality loader on

    const QString dir = QStringLiteral(OLMO_BENCH_CORPUS "/big");
    if (!QFileInfo(dir + "/base_20.4MP_kleiber.jpg").isFile()) {
        std::fprintf(stderr,
                     "skipped: no corpus in %s (run bench/make-corpus.sh "
                     "/tmp/bench-corpus)\n",
                     qPrintable(dir));
        return 0;
    }
    olmo::TMain window({dir + "/base_20.4MP_kleiber.jpg"});
    window.show();
    g_window = &window;
    waitShown();
    const QStringList files = window.session().files();
    std::printf("preview area %dx%d, %d files\n", window.Preview->area()->width(),
                window.Preview->area()->height(), static_cast<int>(files.size()));
    for (int row = 1; row < files.size(); ++row) {
        const std::string name = QFileInfo(files[row]).fileName().toStdString();
        benchmark::RegisterBenchmark(("step/" + name).c_str(), stepAhead, row)
            ->Unit(benchmark::kMillisecond)
            ->Iterations(5);
    }
    for (const char* cold : {"base_20.4MP_kleiber.jpg", "prog_17.9MP_elephants.jpg"}) {
        const int row = static_cast<int>(files.indexOf(dir + "/" + cold));
        if (row < 0) continue;
        benchmark::RegisterBenchmark((std::string("stall/") + cold).c_str(), stall, row)
            ->Unit(benchmark::kMillisecond)
            ->Iterations(3);
    }
    olmo::bench::TimesReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    g_window = nullptr;
    benchmark::Shutdown();
    return 0;
}
