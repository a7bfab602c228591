#!/bin/bash
# Sharpen and emboss on the 12 MP photograph: ours (bench_filters) against `vips conv` with
# the same 3x3 kernels, single-threaded. Prints CPU milliseconds and the ratio ours / vips.
#
# usage: bench/filters_peers.sh [build-dir]   (built with -DOLMO_BUILD_BENCH=ON)
#
# vips reads and writes its own uncompressed .v files (memory-mapped), so its figure includes
# that I/O; "vips copy" of the same file is printed as the floor of that overhead. vips is
# timed with integer precision (our arithmetic) and with its default (float) precision.
set -euo pipefail

BUILD=${1:-build}
BENCH="$BUILD/bench/bench_filters"
SRC=${OLMO_BENCH_CORPUS:-/tmp/bench-corpus}/big/src_4000x3000.ppm
RUNS=${RUNS:-5}

[ -x "$BENCH" ] || { echo "missing $BENCH (configure with -DOLMO_BUILD_BENCH=ON)" >&2; exit 1; }
command -v vips >/dev/null || { echo "vips missing: apt-get install libvips-tools" >&2; exit 1; }
[ -f "$SRC" ] || { echo "missing $SRC: run bench/make-corpus.sh" >&2; exit 1; }

WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
vips copy "$SRC" "$WORK/in.v"
# vips matrix files: width height scale offset, then the rows.
printf '3 3 16 0\n-1 -1 -1\n-1 24 -1\n-1 -1 -1\n' >"$WORK/sharpen.mat"
# Emboss compares each pixel with its lower-right neighbour around 128.
printf '3 3 1 128\n0 0 0\n0 -1 0\n0 0 1\n' >"$WORK/emboss.mat"

# Smallest user + system CPU time in ms of RUNS runs of a command.
cpu_ms() {
    local best=""
    for _ in $(seq "$RUNS"); do
        local t
        /usr/bin/time -o "$WORK/time" -f '%U %S' "$@" >/dev/null 2>&1
        t=$(awk '{ printf "%.0f", ($1 + $2) * 1000 }' "$WORK/time")
        if [ -z "$best" ] || [ "$t" -lt "$best" ]; then best=$t; fi
    done
    echo "$best"
}

VIPS=(vips --vips-concurrency=1)
copy_ms=$(cpu_ms "${VIPS[@]}" copy "$WORK/in.v" "$WORK/out.v")
sharpen_int=$(cpu_ms "${VIPS[@]}" conv "$WORK/in.v" "$WORK/out.v" "$WORK/sharpen.mat" --precision integer)
sharpen_flt=$(cpu_ms "${VIPS[@]}" conv "$WORK/in.v" "$WORK/out.v" "$WORK/sharpen.mat")
emboss_int=$(cpu_ms "${VIPS[@]}" conv "$WORK/in.v" "$WORK/out.v" "$WORK/emboss.mat" --precision integer)
emboss_flt=$(cpu_ms "${VIPS[@]}" conv "$WORK/in.v" "$WORK/out.v" "$WORK/emboss.mat")

ours=$("$BENCH" --benchmark_filter='Sharpen|Emboss' --benchmark_repetitions=1 2>/dev/null |
    awk '$1 == "BM_Sharpen" && NF == 3 { s = $2 } $1 == "BM_Emboss" && NF == 3 { e = $2 }
         END { print s, e }')
read -r our_sharpen our_emboss <<<"$ours"

row() {
    awk -v n="$1" -v o="$2" -v v="$3" -v c="$copy_ms" 'BEGIN {
        printf "%-28s %9.1f %9.0f %8.2f %14.2f\n", n, o, v, o / v, (v > c ? o / (v - c) : 0) }'
}
echo "12 MP ($SRC), CPU ms, best of $RUNS; vips copy (I/O only): $copy_ms ms"
printf '%-28s %9s %9s %8s %14s\n' "operation" "ours" "vips" "ratio" "ratio(-copy)"
row "sharpen vs conv integer" "$our_sharpen" "$sharpen_int"
row "sharpen vs conv float" "$our_sharpen" "$sharpen_flt"
row "emboss vs conv integer" "$our_emboss" "$emboss_int"
row "emboss vs conv float" "$our_emboss" "$emboss_flt"
