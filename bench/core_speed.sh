#!/usr/bin/env bash
# Runs the core speed benchmarks one after the other and prints one table of ours against
# each peer: PNG decode against libpng, the 24-bit reductions against Qt's smooth scaling of
# its own 32-bit format, the trash rate of 1,000 files against its target, and JPEG decoding
# at every scale against libjpeg-turbo called directly.
#
#   bench/core_speed.sh [BUILD_DIR] [REPETITIONS]     (defaults: build, 5)
#
# Each program's full output goes to BUILD_DIR/core_speed/NAME.txt. The corpus is the one the
# benchmarks default to (/tmp/bench-corpus, made by bench/make-corpus.sh);
# $OLMO_BENCH_CORPUS overrides it.
set -euo pipefail

here="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$here/build}"
reps="${2:-5}"
out="$build/core_speed"
mkdir -p "$out"
bench="$build/bench"
for b in png_decode resize filing jpeg_decode; do
    [[ -x "$bench/bench_$b" ]] || { echo "no $bench/bench_$b: build with -DOLMO_BUILD_BENCH=ON" >&2; exit 2; }
done
corpus="${OLMO_BENCH_CORPUS:-/tmp/bench-corpus}"

run() {
    local name="$1"; shift
    echo "running $name ..." >&2
    "$@" >"$out/$name.txt" 2>&1 || { echo "$name failed; see $out/$name.txt" >&2; exit 1; }
}

run png_decode "$bench/bench_png_decode" --corpus "$corpus/png" --benchmark_repetitions="$reps"
run resize env OLMO_BENCH_CORPUS="$corpus" "$bench/bench_resize" --benchmark_repetitions="$reps" \
    --benchmark_filter='^reduce_(12MP_to_443x332|24MP_to_443x332|12MP_to_70x52)/(ours|qt_rgb32)'
run filing "$bench/bench_filing" --benchmark_filter=Trash
run jpeg_decode env OLMO_BENCH_CORPUS="$corpus" "$bench/bench_jpeg_decode" --benchmark_repetitions="$reps"

echo
echo "| case | ours | peer | ratio | target | command |"
echo "|---|---|---|---|---|---|"
awk '/^file .*olmo.*libpng/ { on = 1; next } on && NF == 6 {
        printf "| PNG decode %s | %.1f ms | libpng %.1f ms | %.2f | <= 0.60 | bench_png_decode |\n", $1, $2, $3, $5 }
     on && NF == 0 { on = 0 }' "$out/png_decode.txt"
awk '/^process CPU time/ { on = 1; next }
     on && $3 == "qt_rgb32" {
        printf "| %s | %.1f ms | Qt RGB32 smooth %.1f ms | %.2f | <= 1.00 | bench_resize |\n", $1, $2, $4, $5 }' \
    "$out/resize.txt"
awk '/^trash of/ { gsub(",", "", $5); printf "| trash of %s files | %s files/s (%s ms) | target 2000 files/s | %.2f | >= 1.00 | bench_filing |\n", $3, $7, $5, $7 / 2000 }' \
    "$out/filing.txt"
awk '/^decode \(fastest of the run\)/ { on = 1; next } on && /^JpegDecode\// { printf "| JPEG decode %s | %.2f ms | libjpeg-turbo %.2f ms | %.3f (pair median %.3f) | <= 1.02 | bench_jpeg_decode |\n", substr($1, 12), $2, $3, $4, $5 }' \
    "$out/jpeg_decode.txt"
