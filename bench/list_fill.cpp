// Filling the main window's list for a folder of 10,000 files, against a bare QDir listing of
// the same folder (the directory read alone). Our own work is the difference.
//
//   bench_list_fill [folder]   (default: /tmp/bench-list-10000, created when missing)

#include <benchmark/benchmark.h>
#include <dirent.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <cstdio>
#include <map>
#include <string>

#include "BenchTimes.h"
#include "platform/Application.h"
#include "widgets/ShListbx.h"

namespace {

// Default folder, replaced by the first non-benchmark argument in main before makeFolder runs;
// every benchmark reads it only when it runs, so the replacement reaches all three.
QString g_folder = QStringLiteral("/tmp/bench-list-10000");

// 9,000 "*.jpg", 500 "*.JPEG" and 500 "*.png" names in a shuffled-looking order, empty files.
void makeFolder(const QString& folder) {
    QDir().mkpath(folder);
    // A folder that already holds 10,000 or more files is reused as it is; one with fewer gets all
    // 10,000 names written again.
    if (QDir(folder).entryList(QDir::Files).size() >= 10000) return;
    for (int i = 0; i < 10000; ++i) {
        // 7919 shares no factor with 10,000, so n takes each value 0 to 9999 exactly once in a
        // scrambled order: i = 1 gives 7919, i = 2 gives 5838.
        const int n = (i * 7919) % 10000;
        // i % 20 picks the extension: 0 gives png (500 files), 1 gives JPEG (500), the other 18
        // give jpg (9,000).
        const char* ext = i % 20 == 0 ? "png" : (i % 20 == 1 ? "JPEG" : "jpg");
        // The prefix cycles through img, IMG and dsc, and the unique n, padded to five digits,
        // keeps every name distinct.
        const QString name = QStringLiteral("%1/%2Photo_%3.%4")
                                 .arg(folder)
                                 .arg(i % 3 == 0 ? "img" : (i % 3 == 1 ? "IMG" : "dsc"))
                                 .arg(n, 5, 10, QChar('0'))
                                 .arg(QLatin1String(ext));
        // Opening and then destroying the QFile leaves an empty file; the first failure ends the
        // whole loop.
        QFile f(name);
        if (!f.open(QIODevice::WriteOnly)) {
            std::fprintf(stderr, "cannot create %s\n", qPrintable(name));
            return;
        }
    }
}

void fillList(benchmark::State& state) {
    olmo::TShellListBox list;
    // The list and its mask are set up outside the timed loop, so only SetDirectory is measured.
    list.SetMask(QStringLiteral("*.jpg;*.jpeg"), false);
    for (auto _ : state) {
        list.SetDirectory(g_folder);
        benchmark::DoNotOptimize(list.count());
    }
    // The entries counter reports what the list holds after the last fill, so a wrong mask shows
    // up here.
    state.counters["entries"] = list.count();
}

void bareQDir(benchmark::State& state) {
    qsizetype n = 0;
    for (auto _ : state) {
        const QStringList names =
            QDir(g_folder).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::NoSort);
        n = names.size();
        benchmark::DoNotOptimize(names.constData());
    }
    state.counters["entries"] = static_cast<double>(n);
}

void bareReaddir(benchmark::State& state) {
    const QByteArray path = QFile::encodeName(g_folder);
    for (auto _ : state) {
        int n = 0;
        DIR* d = opendir(path.constData());
        while (readdir(d)) ++n;
        closedir(d);
        benchmark::DoNotOptimize(n);
    }
}

}  // namespace

int main(int argc, char** argv) {
    // The offscreen platform is set only when none is chosen, and before the application exists,
    // so the benchmark runs without a display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    benchmark::Initialize(&argc, argv);
    // The application object must exist before fillList builds its list widget.
    olmo::OlmoApplication app(argc, argv);
    // Initialize has already removed the benchmark flags, so argv[1] is the folder argument.
    if (argc > 1) g_folder = QString::fromLocal8Bit(argv[1]);
    makeFolder(g_folder);

    benchmark::RegisterBenchmark("fill_list", fillList)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("bare_qdir", bareQDir)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("bare_readdir", bareReaddir)->Unit(benchmark::kMillisecond);
    olmo::bench::TimesReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\n");
    for (const auto* kind : {"wall", "cpu"}) {
        auto& t = std::string(kind) == "wall" ? reporter.wall : reporter.cpu;
        const double fill = t["fill_list"];
        const double qdir = t["bare_qdir"];
        const double raw = t["bare_readdir"];
        std::printf(
            "%s: fill %.2f ms, bare QDir listing %.2f ms (ratio %.2f), readdir %.2f ms; "
            "work on top of the directory read %.2f ms\n",
            kind, fill, qdir, qdir > 0 ? fill / qdir : 0.0, raw, fill - raw);
    }
    benchmark::Shutdown();
    return 0;
}
