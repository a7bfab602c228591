#!/bin/bash
# Installs what is missing, builds everything and runs every test: the normal build, then
# the core (imaging, codecs, png, olmo-tool) again under AddressSanitizer and UBSan.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
"$root/scripts/deps.sh"
jobs=$(nproc)

echo "== build and test"
"$root/scripts/build.sh" -DOLMO_BUILD_BENCH=ON
(cd build && ctest --output-on-failure -j"$jobs")

echo "== core under address and undefined-behaviour sanitizers"
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DOLMO_CORE_ONLY=ON -DOLMO_SANITIZE=ON >/dev/null
cmake --build build-asan
(cd build-asan && ASAN_OPTIONS=detect_leaks=1:allocator_may_return_null=1 ctest --output-on-failure -j"$jobs")

if [ -x "$root/scripts/fuzz.sh" ]; then
  echo "== fuzzers"
  # Eight targets of 20 seconds and their build keep the step well within six minutes.
  "$root/scripts/fuzz.sh" 20
fi
echo "== all tests passed"
