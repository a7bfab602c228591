#!/bin/bash
# Our resize against the command-line peers on the same pictures, in one run:
#   reduce 4000x3000 (and 6000x4000) to 443x332 / 70x52: ImageMagick `convert -scale`
#   enlarge 4000x3000 by 2, cubic:                       `vips resize 2 --kernel cubic`,
#                                                          one thread
# Ours comes from bench_resize (Google Benchmark, process CPU time). A peer is timed as CPU
# time of the command (user + system, all threads, best of N runs) minus the same command
# without the operation (load and save only), so the figures hold on a busy machine too;
# wall-clock times are printed beside them.
#
# usage: bench/resize_peers.sh [BUILD_DIR]   (BUILD_DIR configured with -DOLMO_BUILD_BENCH=ON)
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../build}
corpus=${OLMO_BENCH_CORPUS:-/tmp/bench-corpus}
src12=$corpus/big/src_4000x3000.ppm
src24=$corpus/big/src_6000x4000.ppm
runs=${RUNS:-5}
# The real ImageMagick, not a wrapper earlier on PATH.
convert=/usr/bin/convert
[ -x "$convert" ] || convert=$(command -v convert)
vips=$(command -v vips)

[ -f "$src12" ] || { echo "missing $src12 (see bench/make-corpus.sh)" >&2; exit 1; }
if [ ! -f "$src24" ]; then
    echo "making $src24" >&2
    "$convert" "$src12" -resize '6000x4000!' "$src24"
fi

scratch=$(mktemp -d /dev/shm/olmo-resize-peers.XXXXXX 2>/dev/null || mktemp -d)
trap 'rm -rf "$scratch"' EXIT

"$build/bench/bench_resize" --benchmark_filter='(reduce|enlarge).*/ours' \
    --benchmark_min_time=1 --benchmark_out="$scratch/ours.json" \
    --benchmark_out_format=json >/dev/null

python3 - "$scratch" "$runs" "$convert" "$vips" "$src12" "$src24" <<'EOF'
import json, os, resource, subprocess, sys, time

scratch, runs, convert, vips, src12, src24 = sys.argv[1], int(sys.argv[2]), *sys.argv[3:]

def measure(cmd, env=None):
    """Best CPU seconds (user + system of the command and its threads) and best wall seconds."""
    best_cpu = best_wall = float("inf")
    for _ in range(runs):
        before = resource.getrusage(resource.RUSAGE_CHILDREN)
        t0 = time.perf_counter()
        subprocess.run(cmd, check=True, env=env, stdout=subprocess.DEVNULL)
        wall = time.perf_counter() - t0
        after = resource.getrusage(resource.RUSAGE_CHILDREN)
        cpu = (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)
        best_cpu, best_wall = min(best_cpu, cpu), min(best_wall, wall)
    return best_cpu * 1e3, best_wall * 1e3

ours = {}
for b in json.load(open(os.path.join(scratch, "ours.json")))["benchmarks"]:
    if b.get("run_type") == "iteration":
        name = b["name"].split("/")[0]
        scale = {"ms": 1, "us": 1e-3, "ns": 1e-6, "s": 1e3}[b["time_unit"]]
        ours[name] = b["cpu_time"] * scale

one_thread = dict(os.environ, MAGICK_THREAD_LIMIT="1", OMP_NUM_THREADS="1")
out_small = os.path.join(scratch, "out.ppm")
cases = []
for case, src, size in [("reduce_12MP_to_443x332", src12, "443x332"),
                        ("reduce_12MP_to_70x52", src12, "70x52"),
                        ("reduce_24MP_to_443x295", src24, "443x295"),
                        ("reduce_24MP_to_70x47", src24, "70x47")]:
    # The baseline only loads; the small save of the scaled picture stays in the peer's time.
    op = [convert, src, "-scale", size + "!", out_small]
    load = [convert, src, "null:"]
    for label, env in [("convert -scale", None), ("convert -scale, 1 thread", one_thread)]:
        cases.append((case, label, " ".join(op), measure(op, env), measure(load, env)))

out_big = os.path.join(scratch, "out.v")
op = [vips, "resize", src12, out_big, "2", "--kernel", "cubic", "--vips-concurrency=1"]
base = [vips, "copy", src12, out_big, "--vips-concurrency=1"]
cases.append(("enlarge_12MP_by_2", "vips resize cubic", " ".join(op), measure(op), measure(base)))

print("%-24s %9s  %-26s %9s %9s %9s %7s %9s" % ("case", "ours ms", "peer", "peer cpu", "baseline",
                                                 "net", "ratio", "peer wall"))
for case, label, cmd, (cpu, wall), (bcpu, bwall) in cases:
    net = cpu - bcpu
    mine = ours.get(case, float("nan"))
    print("%-24s %9.1f  %-26s %9.1f %9.1f %9.1f %7.2f %9.1f" % (case, mine, label, cpu, bcpu, net,
                                                            mine / net if net > 0 else float("nan"),
                                                            wall))
print()
print("peer cpu: CPU time of the command (best of %d); baseline: the same load without the" % runs)
print("operation (convert IN null: / vips copy IN OUT.v); net = peer cpu - baseline;")
print("ratio = ours / net. Commands:")
seen = set()
for case, label, cmd, _, _ in cases:
    if cmd not in seen:
        seen.add(cmd)
        print("  " + cmd)
EOF
