#!/bin/bash
# Builds the libFuzzer targets in fuzz/ (clang, address and undefined-behaviour sanitizers)
# in build-fuzz/ and runs each for the given number of seconds (default 60), seeded with
# the PNG test files (the Exif reader with the JPEG ones). Fails on any finding; the input
# that caused it is left in build-fuzz/artifacts/.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
seconds="${1:-60}"
out="$root/build-fuzz"
mkdir -p "$out/obj" "$out/artifacts"

cxx="${CXX_FUZZ:-clang++}"
flags=(-std=c++20 -O1 -g -fno-omit-frame-pointer -fsanitize=fuzzer-no-link,address,undefined
       -fno-sanitize-recover=undefined -I"$root/src")
# The pieces the targets need: the bitmap, the streams and the PNG reader and writer (all of
# src/png but the picture class, which would bring in the picture registry) and the Exif
# Orientation reader.
sources=("$root/src/imaging/Bitmap.cpp" "$root/src/codecs/ExifOrientation.cpp")
for src in "$root"/src/png/*.cpp; do
  [ "$(basename "$src")" = GLDPNG.cpp ] || sources+=("$src")
done
objects=()
for src in "${sources[@]}"; do
  obj="$out/obj/$(basename "${src%.*}").o"
  if [ ! -f "$obj" ] || [ "$src" -nt "$obj" ] || [ -n "$(find "$root/src" -name '*.h' -newer "$obj" -print -quit)" ]; then
    "$cxx" "${flags[@]}" -c "$src" -o "$obj"
  fi
  objects+=("$obj")
done

# Seeds: every PNG test file of the project (the public corpus and our own regression files).
seeds="$out/seeds"
mkdir -p "$seeds"
find "$root/tests/data/pngsuite" "$root/tests/data/png" -name '*.png' -size -200k \
  -exec cp -f {} "$seeds/" \;
[ -n "$(ls -A "$seeds")" ] || { echo "no seed files in tests/data" >&2; exit 1; }
# The Exif reader's seeds: the small JPEG files, among them every damaged Exif block.
jpeg_seeds="$out/seeds-jpeg"
mkdir -p "$jpeg_seeds"
find "$root/tests/data/jpeg" -name '*.jpg' -size -20k -exec cp -f {} "$jpeg_seeds/" \;
for photo in "$root"/tests/data/jpeg/exif-orientation/*.jpg; do  # their headers are enough
  head -c 4096 "$photo" >"$jpeg_seeds/$(basename "$photo")"
done

status=0
for target in "$root"/fuzz/*_fuzzer.cpp "$root"/fuzz/fuzz_*.cpp; do
  [ -f "$target" ] || continue
  name="$(basename "${target%.cpp}")"
  target_seeds="$seeds"
  [ "$name" = fuzz_exif ] && target_seeds="$jpeg_seeds"
  "$cxx" "${flags[@]}" -fsanitize=fuzzer "$target" "${objects[@]}" -lz -o "$out/$name"
  corpus="$out/corpus-$name"
  mkdir -p "$corpus"
  echo "== $name for ${seconds}s"
  if ! "$out/$name" -max_total_time="$seconds" -rss_limit_mb=512 -malloc_limit_mb=256 \
       -timeout=20 -print_final_stats=1 -artifact_prefix="$out/artifacts/$name-" \
       "$corpus" "$target_seeds"; then
    echo "!! $name found a problem; see $out/artifacts/"
    status=1
  fi
done
exit $status
