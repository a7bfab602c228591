#!/bin/bash
# Builds the libFuzzer targets in fuzz/ (clang, address and undefined-behaviour sanitizers)
# in build-fuzz/ and runs each for the given number of seconds (default 60), or only the one
# named: scripts/fuzz.sh SECONDS [TARGET]. Each target is seeded with the test files of its
# format from tests/data. Fails on any finding; the input that caused it is left in
# build-fuzz/artifacts/.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
seconds="${1:-60}"
only="${2:-}"
out="$root/build-fuzz"
mkdir -p "$out/obj" "$out/artifacts"

cxx="${CXX_FUZZ:-clang++}"
cc="${CC_FUZZ:-clang}"
sanitize=(-O1 -g -fno-omit-frame-pointer -fsanitize=fuzzer-no-link,address,undefined
          -fno-sanitize-recover=undefined -I"$root/src")
read -r -a qt_flags <<< "$(pkg-config --cflags Qt6Core)"
read -r -a qt_libs <<< "$(pkg-config --libs Qt6Core)"

# Compiles one source into build-fuzz/obj when it or any header is newer than its object,
# and prints the object's path.
compile() {
  local src="$1"; shift
  local obj="$out/obj/$(basename "$(dirname "$src")")-$(basename "${src%.*}").o"
  if [ ! -f "$obj" ] || [ "$src" -nt "$obj" ] || [ -n "$(find "$root/src" -name '*.h' -newer "$obj" -print -quit)" ]; then
    case "$src" in
      *.c) "$cc" -std=c11 "${sanitize[@]}" "$@" -c "$src" -o "$obj" >&2 ;;
      *) "$cxx" -std=c++20 "${sanitize[@]}" "$@" -c "$src" -o "$obj" >&2 ;;
    esac
  fi
  echo "$obj"
}

# The Qt-free core (the bitmap, the file plumbing, the codecs, the PNG reader and writer) for
# every target, and the settings file (QtCore) for the targets that read it.
core=()
for src in "$root"/src/imaging/*.cpp "$root"/src/io/*.cpp "$root"/src/codecs/*.cpp "$root"/src/codecs/*.c \
           "$root"/src/png/*.cpp; do
  obj="$(compile "$src")" || exit 1
  core+=("$obj")
done
settings=()
for src in "$root"/src/settings/SettingsFile.cpp "$root"/src/settings/InstallLayout.cpp; do
  obj="$(compile "$src" -fPIC "${qt_flags[@]}")" || exit 1
  settings+=("$obj")
done

# Seed folders: the test files of each format, at most 200 kB each.
seed_dir() {
  local name="$1"; shift
  local dir="$out/seeds-$name"
  mkdir -p "$dir"
  find "$@" -type f -size -200k \( -iname '*.png' -o -iname '*.jpg' -o -iname '*.jpeg' \
       -o -iname '*.bmp' -o -iname '*.ini' -o -iname '*.bin' \) -exec cp -f {} "$dir/" \;
  [ -n "$(ls -A "$dir")" ] || { echo "no seed files for $name in tests/data" >&2; exit 1; }
  echo "$dir"
}
data="$root/tests/data"
# The Exif reader's seeds: the small JPEG files, among them every damaged Exif block, and the
# headers of the orientation photos (their first 4 kB hold the Exif block).
exif_seeds() {
  local dir="$out/seeds-exif"
  mkdir -p "$dir"
  find "$data/jpeg" -name '*.jpg' -size -20k -exec cp -f {} "$dir/" \;
  for photo in "$data"/jpeg/exif-orientation/*.jpg; do
    head -c 4096 "$photo" >"$dir/$(basename "$photo")"
  done
  echo "$dir"
}
seeds_for() {
  case "$1" in
    png_*) seed_dir png "$data/pngsuite" "$data/png" ;;
    bmp_*) seed_dir bmp "$data/bmp" ;;
    jpeg_*) seed_dir jpeg "$data/jpeg" ;;
    picture_*) seed_dir picture "$data/bmp" "$data/jpeg" "$data/png" "$data/pngsuite" ;;
    settings_*) seed_dir settings "$data/settings" ;;
    fuzz_exif) exif_seeds ;;
    *) echo "no seeds known for $1" >&2; exit 1 ;;
  esac
}

# A smaller quarantine than AddressSanitizer's 256 MB leaves room under the RSS limit for
# the pictures themselves; options already set win.
export ASAN_OPTIONS="quarantine_size_mb=64${ASAN_OPTIONS:+:$ASAN_OPTIONS}"

status=0
found=0
for target in "$root"/fuzz/*_fuzzer.cpp "$root"/fuzz/fuzz_*.cpp; do
  [ -f "$target" ] || continue
  name="$(basename "${target%.cpp}")"
  [ -z "$only" ] || [ "$only" = "$name" ] || continue
  found=1
  extra=()
  case "$name" in
    settings_*) extra=(-fPIC "${qt_flags[@]}" "${settings[@]}" "${qt_libs[@]}") ;;
  esac
  "$cxx" -std=c++20 "${sanitize[@]}" -fsanitize=fuzzer "$target" "${core[@]}" "${extra[@]}" \
    -ljpeg -lturbojpeg -lz -ldeflate -o "$out/$name"
  seeds="$(seeds_for "$name")" || exit 1
  corpus="$out/corpus-$name"
  mkdir -p "$corpus"
  echo "== $name for ${seconds}s"
  if ! "$out/$name" -max_total_time="$seconds" -rss_limit_mb=512 -malloc_limit_mb=256 \
       -timeout=20 -print_final_stats=1 -artifact_prefix="$out/artifacts/$name-" \
       "$corpus" "$seeds"; then
    echo "!! $name found a problem; see $out/artifacts/"
    status=1
  fi
done
[ "$found" = 1 ] || { echo "no fuzz target named $only" >&2; exit 1; }
exit $status
