#!/usr/bin/env bash
# Times `olmo-tool renumber` on a folder of 2,000 files against a shell loop of `mv -n` giving
# the same files numbered names, in the same run, and prints both and their ratio.
#
#   bench/filing.sh [BUILD_DIR] [ROUNDS]     (defaults: build-main, 3)
#
# The folders live in a fresh directory under /tmp (or $OLMO_BENCH_DIR) and are removed at the
# end. The best round of each counts.
set -euo pipefail

here="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$here/build-main}"
rounds="${2:-3}"
tool="$build/olmo-tool"
files=2000
[[ -x "$tool" ]] || { echo "no olmo-tool in $build" >&2; exit 2; }

work="$(mktemp -d "${OLMO_BENCH_DIR:-/tmp}/olmo-filing-sh.XXXXXX")"
trap 'rm -rf "$work"' EXIT

make_folder() {
    rm -rf "$1"
    mkdir -p "$1"
    head -c 4096 /dev/zero >"$work/body"
    for ((i = 1; i <= files; i++)); do
        cp "$work/body" "$(printf '%s/IMG_%04d.jpg' "$1" "$i")"
    done
}

# Milliseconds of wall time of the command.
elapsed_ms() {
    local t0 t1
    t0=$(date +%s%N)
    "$@" >/dev/null
    t1=$(date +%s%N)
    echo $(((t1 - t0) / 1000000))
}

mv_loop() {
    (cd "$1" && i=1 && for f in *.jpg; do
        printf -v n '%04d.jpg' "$i"
        mv -n -- "$f" "$n"
        i=$((i + 1))
    done)
}

best_tool=""
best_mv=""
for ((r = 1; r <= rounds; r++)); do
    make_folder "$work/a"
    t=$(elapsed_ms "$tool" renumber "$work/a" --digits 4)
    [[ -f "$work/a/2000.jpg" && $(ls "$work/a" | wc -l) -eq $files ]] || { echo "renumber failed" >&2; exit 1; }
    [[ -z "$best_tool" || $t -lt $best_tool ]] && best_tool=$t

    make_folder "$work/b"
    t=$(elapsed_ms mv_loop "$work/b")
    [[ -f "$work/b/2000.jpg" && $(ls "$work/b" | wc -l) -eq $files ]] || { echo "mv loop failed" >&2; exit 1; }
    [[ -z "$best_mv" || $t -lt $best_mv ]] && best_mv=$t
done

printf '%-34s %10s\n' "renumber $files files (best of $rounds)" "ms"
printf '%-34s %10d\n' "olmo-tool renumber" "$best_tool"
printf '%-34s %10d\n' "mv -n loop" "$best_mv"
awk -v a="$best_tool" -v b="$best_mv" 'BEGIN { printf "%-34s %10.3f\n", "ratio (olmo / mv)", (b > 0 ? a / b : 0) }'
