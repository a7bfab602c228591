#!/usr/bin/env bash
# Thumbnails of a folder: `olmo-tool thumbs` (the catalogue's renderer, worker threads and
# disk cache) against `vipsthumbnail -s 70x70` in the same run, 70-pixel cells, smooth
# rendering, files per second of the first build without a cache; then a second build from
# the cache against the first; then the peak memory of a 2,000-file folder.
#
#   bench/thumbs.sh [BUILD_DIR] [ROUNDS] [CORPUS]   (defaults: build, 3, /tmp/bench-corpus)
#
# Uses CORPUS/folder200base (baseline photos) and CORPUS/folder200 (mixed, with progressive
# files). Every command writes its thumbnails into a fresh folder under /tmp (or
# $OLMO_BENCH_DIR), removed at the end. Rounds alternate between the two programs and the
# best round of each counts, which keeps the comparison fair on a busy machine.
set -euo pipefail

here="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$here/build}"
rounds="${2:-3}"
corpus="${3:-/tmp/bench-corpus}"
tool="$build/olmo-tool"
[[ -x "$tool" ]] || { echo "no olmo-tool in $build" >&2; exit 2; }
command -v vipsthumbnail >/dev/null || { echo "vipsthumbnail missing (Debian libvips-tools)" >&2; exit 2; }
cores=$(nproc)

work="$(mktemp -d "${OLMO_BENCH_DIR:-/tmp}/olmo-thumbs-bench.XXXXXX")"
trap 'rm -rf "$work"' EXIT

# Milliseconds of wall time of the command; its output is thrown away.
elapsed_ms() {
    local t0 t1
    t0=$(date +%s%N)
    "$@" >/dev/null 2>&1
    t1=$(date +%s%N)
    echo $(((t1 - t0) / 1000000))
}

ours() {  # FOLDER THREADS [CACHE_DIR]
    rm -rf "$work/out"
    if [[ -n "${3:-}" ]]; then
        XDG_CACHE_HOME="$3" "$tool" thumbs "$1" "$work/out" --cell 70 --threads "$2"
    else
        "$tool" thumbs "$1" "$work/out" --cell 70 --threads "$2" --no-cache
    fi
}

vips() {  # FOLDER CONCURRENCY (empty: its default)
    rm -rf "$work/vout"
    mkdir -p "$work/vout"
    if [[ -n "$2" ]]; then
        VIPS_CONCURRENCY="$2" vipsthumbnail -s 70x70 -o "$work/vout/%s.jpg" "$1"/*.jpg
    else
        vipsthumbnail -s 70x70 -o "$work/vout/%s.jpg" "$1"/*.jpg
    fi
}

best() {  # the smaller of a running best and a new time
    if [[ -z "$1" || $2 -lt $1 ]]; then echo "$2"; else echo "$1"; fi
}

fps() { awk -v n="$1" -v ms="$2" 'BEGIN { printf "%.1f", (ms > 0 ? n * 1000 / ms : 0) }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", (a > 0 ? b / a : 0) }'; }

printf '%-44s %8s %8s %8s %8s %7s\n' "70-pixel cells, smooth, best of $rounds" "ours ms" "vips ms" "ours f/s" "vips f/s" "ratio"
for name in folder200base folder200; do
    folder="$corpus/$name"
    [[ -d "$folder" ]] || { echo "missing $folder: build the corpus first" >&2; exit 2; }
    n=$(find "$folder" -maxdepth 1 -type f -iname '*.jpg' | wc -l)
    for mode in one percore; do
        o=""
        v=""
        for ((r = 1; r <= rounds; r++)); do
            if [[ $mode == one ]]; then
                o=$(best "$o" "$(elapsed_ms ours "$folder" 1)")
                v=$(best "$v" "$(elapsed_ms vips "$folder" 1)")
            else
                o=$(best "$o" "$(elapsed_ms ours "$folder" 0)")
                v=$(best "$v" "$(elapsed_ms vips "$folder" "")")
            fi
        done
        [[ $(ls "$work/out" | wc -l) -eq $n ]] || { echo "olmo-tool thumbs made $(ls "$work/out" | wc -l) of $n" >&2; exit 1; }
        label="$name, $([[ $mode == one ]] && echo "1 worker vs VIPS_CONCURRENCY=1" || echo "$cores workers vs vips default")"
        printf '%-44s %8d %8d %8s %8s %7s\n' "$label" "$o" "$v" "$(fps "$n" "$o")" "$(fps "$n" "$v")" "$(ratio "$o" "$v")"
    done
done

# The cache: the first build fills an empty cache, the second reads it.
folder="$corpus/folder200base"
first=""
second=""
for ((r = 1; r <= rounds; r++)); do
    rm -rf "$work/cache"
    first=$(best "$first" "$(elapsed_ms ours "$folder" 0 "$work/cache")")
    second=$(best "$second" "$(elapsed_ms ours "$folder" 0 "$work/cache")")
done
printf '%-44s %8d ms first, %d ms from the cache: %sx\n' "folder200base, second opening" "$first" "$second" "$(ratio "$second" "$first")"

# Memory: 2,000 files (the baseline folder ten times over, as hard links or copies).
big="$work/folder2000"
mkdir -p "$big"
for ((k = 0; k < 10; k++)); do
    for f in "$corpus/folder200base"/*.jpg; do
        ln "$f" "$big/$k-$(basename "$f")" 2>/dev/null || cp "$f" "$big/$k-$(basename "$f")"
    done
done
rm -rf "$work/out"
kb=$(/usr/bin/time -f '%M' "$tool" thumbs "$big" "$work/out" --no-cache 2>&1 >/dev/null | tail -1)
printf '%-44s %8s kB peak (%d workers); a window adds its cells, %d kB\n' "2,000 files, olmo-tool thumbs" "$kb" "$cores" $((2000 * 212 * 70 / 1024))
