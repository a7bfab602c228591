// The editor's rebuild of a 12-megapixel photograph (reload, gamma, contrast, sepia and one
// quarter turn) against the sum of its stages timed alone in the same run: the file's decode
// and each pixel operation on a fresh copy of the decoded picture. A rebuild that copied the
// picture between stages, or did any work beyond them, would show as a ratio above 1.
//
// Input: $OLMO_BENCH_CORPUS/big/base_12MP_4000x3000.jpg (the benchmark fails without it).

#include <benchmark/benchmark.h>

#include <QString>
#include <cstdio>
#include <functional>
#include <string>

#include "BenchTimes.h"
#include "imaging/ColorFilters.h"
#include "imaging/Stretch.h"
#include "model/EditState.h"
#include "model/PictureLoaders.h"

namespace {

using olmo::Bitmap;
using olmo::EditState;

const QString& photoPath() {
    static const QString path =
        QString::fromStdString(std::string(OLMO_BENCH_CORPUS) + "/big/base_12MP_4000x3000.jpg");
    return path;
}

// Gamma one step brighter, contrast +10, sepia, one turn to the left.
EditState editState() {
    EditState state;
    state.gammaDown();
    state.contrastUp();
    state.contrastUp();
    state.setColorMode(olmo::ColorMode::Sepia);
    state.turnLeft();
    return state;
}

const Bitmap& decoded() {
    static const Bitmap picture = olmo::loadFullSizeBitmap(photoPath(), true);
    return picture;
}

bool havePhoto(benchmark::State& state) {
    if (!decoded().isEmpty()) return true;
    state.SkipWithError("the 12 MP photo of the corpus is missing");
    return false;
}

void BM_Rebuild(benchmark::State& state) {
    if (!havePhoto(state)) return;
    const EditState edits = editState();
    for (auto _ : state) {
        Bitmap picture = olmo::rebuildPicture(photoPath(), edits, true);
        benchmark::DoNotOptimize(picture.bits());
    }
}

void BM_Stage_Decode(benchmark::State& state) {
    if (!havePhoto(state)) return;
    for (auto _ : state) {
        Bitmap picture = olmo::loadFullSizeBitmap(photoPath(), true);
        benchmark::DoNotOptimize(picture.bits());
    }
}

// One stage on a fresh copy of the decoded picture; the copy is not timed.
void runStage(benchmark::State& state, const std::function<void(Bitmap&)>& stage) {
    if (!havePhoto(state)) return;
    for (auto _ : state) {
        state.PauseTiming();
        Bitmap picture(decoded());
        state.ResumeTiming();
        stage(picture);
        benchmark::DoNotOptimize(picture.bits());
    }
}

void BM_Stage_Gamma(benchmark::State& state) {
    runStage(state, [](Bitmap& b) { olmo::AdjustGamma(b, editState().gamma); });
}
void BM_Stage_Contrast(benchmark::State& state) {
    runStage(state, [](Bitmap& b) { olmo::AdjustContrast(b, editState().contrast); });
}
void BM_Stage_Sepia(benchmark::State& state) {
    runStage(state, [](Bitmap& b) { olmo::MakeSepia(b); });
}
void BM_Stage_Turn(benchmark::State& state) {
    runStage(state, [](Bitmap& b) { olmo::Rotate90(b, false); });
}

BENCHMARK(BM_Rebuild)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Stage_Decode)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Stage_Gamma)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Stage_Contrast)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Stage_Sepia)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Stage_Turn)->Unit(benchmark::kMillisecond);

void printRatio(const olmo::bench::TimesReporter& reporter) {
    double sum = 0;
    for (const char* stage : {"BM_Stage_Decode", "BM_Stage_Gamma", "BM_Stage_Contrast",
                              "BM_Stage_Sepia", "BM_Stage_Turn"})
        sum += reporter.cpuOf(stage);
    const double rebuild = reporter.cpuOf("BM_Rebuild");
    std::printf("\n%-24s %10s\n", "", "cpu ms");
    std::printf("%-24s %10.2f\n", "rebuild", rebuild);
    std::printf("%-24s %10.2f\n", "sum of the stages", sum);
    if (sum > 0 && rebuild > 0)
        std::printf("%-24s %10.3f   (target <= 1.15)\n", "rebuild / sum", rebuild / sum);
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    olmo::bench::TimesReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    printRatio(reporter);
    benchmark::Shutdown();
    return 0;
}
