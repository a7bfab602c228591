// Filing speed: renumbering and moving 2,000 files within one file system with our no-replace
// file operations, against a shell loop of `mv -n` doing the same in the same run; and the
// trash rate for 1,000 files.
//
// Everything happens in a fresh folder under /tmp (or $OLMO_BENCH_DIR), which is removed at
// the end. The trash goes to a private data home inside that folder, never the user's.
// Times are wall-clock (the shell loop spends its time in child processes); the best of the
// iterations counts.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#if OLMO_BENCH_FILES
#include <QFile>
#include <QString>

#include "platform/files/FolderListing.h"
#include "platform/files/SafeFileOps.h"
#include "platform/files/SequentialRename.h"
#include "platform/files/Trash.h"
#endif

namespace fs = std::filesystem;

namespace {

// The checks below compare against this count, and the renumber check looks for the last file as
// 2000.jpg, which holds only while this stays 2000 and the pattern uses four digits.
constexpr int kFiles = 2000;
constexpr int kTrashFiles = 1000;

// Set in main before any benchmark runs; every working folder and the private trash live under it,
// and it is removed after the runs.
fs::path g_root;
std::map<std::string, double> g_seconds;  // best wall time of each benchmark

// Keeps the smallest time seen per name; the first call for a name always inserts it.
void record(const std::string& name, double seconds) {
    auto it = g_seconds.find(name);
    if (it == g_seconds.end() || seconds < it->second) g_seconds[name] = seconds;
}

// Steady-clock seconds as a double; only differences between two calls mean anything.
double now() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// %04d zero-pads, so 7 gives IMG_0007.jpg and 2000 gives IMG_2000.jpg; names then sort in number
// order, which the shell glob relies on.
std::string photoName(int i) {
    char name[32];
    std::snprintf(name, sizeof name, "IMG_%04d.jpg", i);
    return name;
}

// A folder holding count small "photos" named IMG_0001.jpg ...; emptied first.
void makeFolder(const fs::path& folder, int count) {
    fs::remove_all(folder);
    fs::create_directories(folder);
    // Each file gets 4096 bytes of 'x'; the temporary stream is closed at the end of each
    // statement, so every file is complete before the next one.
    const std::string body(4096, 'x');
    for (int i = 1; i <= count; ++i) std::ofstream(folder / photoName(i), std::ios::binary) << body;
}

// Runs a bash script in folder; false when it did not exit with 0.
bool shell(const fs::path& folder, const std::string& script) {
    // The script is wrapped in single quotes, so neither it nor the folder path may contain a
    // single quote; the scripts here use only double quotes.
    const std::string command = "cd '" + folder.string() + "' && bash -c '" + script + "'";
    return std::system(command.c_str()) == 0;
}

std::size_t fileCount(const fs::path& folder) {
    std::size_t n = 0;
    // Counts every entry directly in folder, not recursing.
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(folder)) ++n;
    return n;
}

#if OLMO_BENCH_FILES

std::vector<std::string> listJpegFiles(const fs::path& folder) {
    // Paths go through QFile's decode and encode so names round-trip between the file system's
    // bytes and QString.
    const QStringList listed = olmo::files::listMatchingFiles(QFile::decodeName(folder.c_str()),
                                                              QStringLiteral("*.jpg;*.jpeg"));
    std::vector<std::string> out;
    for (const QString& p : listed) out.push_back(QFile::encodeName(p).toStdString());
    return out;
}

void BM_Renumber_Olmo(benchmark::State& state) {
    const fs::path folder = g_root / "renumber";
    olmo::files::RenamePattern pattern;
    pattern.digits = 4;
    for (auto _ : state) {
        // The folder is rebuilt on every iteration, before t0, so setup never enters the manual
        // time.
        makeFolder(folder, kFiles);
        const double t0 = now();
        // Gets the current listing plus a lambda that lists the folder again when called.
        const auto result = olmo::files::runSequentialRename(listJpegFiles(folder), pattern,
                                                             [&] { return listJpegFiles(folder); });
        const double t = now() - t0;
        // With UseManualTime only this span counts toward the benchmark's time.
        state.SetIterationTime(t);
        record("renumber olmo", t);
        if (result.renamed.size() != kFiles || !fs::exists(folder / "2000.jpg"))
            state.SkipWithError("not every file was renumbered");
    }
}

// The same new names in one pass, by mv -n, in list order.
void BM_Renumber_MvLoop(benchmark::State& state) {
    const fs::path folder = g_root / "renumber";
    for (auto _ : state) {
        makeFolder(folder, kFiles);
        const double t0 = now();
        // The glob is sorted, so i=1 goes to IMG_0001.jpg, giving 0001.jpg; new names lack the
        // IMG_ prefix, so mv -n never meets an existing target.
        const bool ok = shell(folder,
                              "i=1; for f in *.jpg; do printf -v n %04d.jpg $i; mv -n -- \"$f\" "
                              "\"$n\"; i=$((i+1)); done");
        const double t = now() - t0;
        state.SetIterationTime(t);
        record("renumber mv", t);
        if (!ok || !fs::exists(folder / "2000.jpg")) state.SkipWithError("mv loop failed");
    }
}

void BM_Move_Olmo(benchmark::State& state) {
    const fs::path from = g_root / "move-from", to = g_root / "move-to";
    for (auto _ : state) {
        makeFolder(from, kFiles);
        // Emptying the destination means a no-replace move never finds a name already taken.
        makeFolder(to, 0);
        // The source and target pairs are built before t0, so building the strings is not timed.
        std::vector<std::pair<std::string, std::string>> moves;
        for (int i = 1; i <= kFiles; ++i)
            moves.emplace_back((from / photoName(i)).string(), (to / photoName(i)).string());
        const double t0 = now();
        int failed = 0;
        for (const auto& [a, b] : moves)
            if (olmo::files::moveFileNoReplace(a, b)) ++failed;
        const double t = now() - t0;
        state.SetIterationTime(t);
        record("move olmo", t);
        if (failed || fileCount(to) != kFiles) state.SkipWithError("not every file was moved");
    }
}

void BM_Move_MvLoop(benchmark::State& state) {
    const fs::path from = g_root / "move-from", to = g_root / "move-to";
    for (auto _ : state) {
        makeFolder(from, kFiles);
        makeFolder(to, 0);
        const double t0 = now();
        // Runs inside move-from, so ../move-to works only while both folders sit side by side
        // under g_root.
        const bool ok = shell(from, "for f in *.jpg; do mv -n -- \"$f\" ../move-to/; done");
        const double t = now() - t0;
        state.SetIterationTime(t);
        record("move mv", t);
        if (!ok || fileCount(to) != kFiles) state.SkipWithError("mv loop failed");
    }
}

void BM_Trash_Olmo(benchmark::State& state) {
    const fs::path folder = g_root / "trash-from";
    for (auto _ : state) {
        makeFolder(folder, kTrashFiles);
        // The run's trash folder, under the XDG_DATA_HOME set in main, is cleared so it does not
        // grow across iterations.
        fs::remove_all(g_root / "data" / "Trash");
        std::vector<std::string> paths;
        for (int i = 1; i <= kTrashFiles; ++i) paths.push_back((folder / photoName(i)).string());
        const double t0 = now();
        int failed = 0;
        // In the batches the delete command uses.
        for (std::size_t first = 0; first < paths.size(); first += olmo::files::kTrashBatchSize) {
            // The last batch is cut short by min; with a batch size of 300, 1,000 paths become
            // batches of 300, 300, 300 and 100.
            const auto end =
                paths.begin() + static_cast<std::ptrdiff_t>(
                                    std::min(paths.size(), first + olmo::files::kTrashBatchSize));
            const std::vector<std::string> batch(paths.begin() + static_cast<std::ptrdiff_t>(first),
                                                 end);
            for (const auto& r : olmo::files::moveAllToTrash(batch))
                if (!r.ok()) ++failed;
        }
        const double t = now() - t0;
        state.SetIterationTime(t);
        record("trash olmo", t);
        if (failed || fileCount(folder) != 0) state.SkipWithError("not every file was trashed");
    }
    // Uses the best time over the iterations; record runs before the skip check, so the entry
    // exists once any iteration has completed.
    state.counters["files/s"] = kTrashFiles / g_seconds["trash olmo"];
}

// Fixed iteration counts with manual time, so each iteration times exactly one rebuilt folder.
BENCHMARK(BM_Renumber_Olmo)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_Renumber_MvLoop)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Move_Olmo)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_Move_MvLoop)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Trash_Olmo)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

#endif  // OLMO_BENCH_FILES

}  // namespace

int main(int argc, char** argv) {
#if !OLMO_BENCH_FILES
    (void)argc;
    (void)argv;
    std::fputs("bench_filing needs the file operations (a build without OLMO_CORE_ONLY)\n", stderr);
    return 1;
#else
    const char* base = std::getenv("OLMO_BENCH_DIR");
    // The process id in the name keeps runs started at the same time in separate folders.
    g_root = fs::path(base && *base ? base : "/tmp") /
             ("olmo-filing-bench-" + std::to_string(static_cast<long>(::getpid())));
    fs::create_directories(g_root / "data");
    // The trash of this run stays inside its folder.
    ::setenv("XDG_DATA_HOME", (g_root / "data").c_str(), 1);

    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Removed before printing; the table below reads only the times in g_seconds.
    fs::remove_all(g_root);

    std::printf("\n%-22s %10s %10s %8s\n", "2,000 files", "olmo ms", "mv -n ms", "ratio");
    for (const char* c : {"renumber", "move"}) {
        // The ratio is ours over the mv loop, so a value below 1 means our operations were faster;
        // a case is left out when either side has no recorded time.
        const std::string ours = std::string(c) + " olmo", theirs = std::string(c) + " mv";
        if (!g_seconds.count(ours) || !g_seconds.count(theirs)) continue;
        std::printf("%-22s %10.1f %10.1f %8.3f\n", c, g_seconds[ours] * 1e3,
                    g_seconds[theirs] * 1e3, g_seconds[ours] / g_seconds[theirs]);
    }
    if (g_seconds.count("trash olmo"))
        std::printf("trash of %d files: %.1f ms, %.0f files/s\n", kTrashFiles,
                    g_seconds["trash olmo"] * 1e3, kTrashFiles / g_seconds["trash olmo"]);
    return 0;
#endif
}
