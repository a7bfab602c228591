#!/bin/bash
# Origin: the team's shared benchmark tools (bench/make-corpus.sh there), copied unchanged below
# this note so that the benchmarks need nothing beside the project.
# Build the benchmark corpus from Debian packages that ship real photographs.
# Usage: make-corpus.sh [OUTDIR]   (default /tmp/bench-corpus)
#  OUTDIR/photos/     unique real JPEGs >= 1 MP from the wallpaper packages (deduplicated by content)
#  OUTDIR/folderN/    N JPEGs (cycled copies of photos/) for folder-thumbnailing runs (N=BENCH_N, default 200)
#  OUTDIR/folderNbase/ the same from the baseline (non-progressive) photos only
#  OUTDIR/big/        named large samples used by the single-image benchmarks
#  OUTDIR/png/        PNG test files made from a photo: RGB8, RGBA8, RGB16, RGBA16, grey8, each plain and Adam7
#  OUTDIR/raw/        the same photo as raw BGR/RGB (36 MB) for zlib/libdeflate and memory-bandwidth runs
set -euo pipefail
OUT=${1:-/tmp/bench-corpus}
N=${BENCH_N:-200}
CONVERT=/usr/bin/convert   # the real ImageMagick (a /usr/local/bin stand-in may shadow it)

need_pkgs="mate-backgrounds lomiri-wallpapers-16.04 lomiri-wallpapers-20.04 plasma-workspace-wallpapers
           imagemagick libimage-exiftool-perl libjpeg-turbo-progs hyperfine libvips-tools pngcrush
           libspng-dev libpng-dev libdeflate-dev libdeflate-tools zlib1g-dev libjpeg62-turbo-dev gcc time"
missing=""
for p in $need_pkgs; do dpkg -s "$p" >/dev/null 2>&1 || missing="$missing $p"; done
if [ -n "$missing" ]; then
  echo "installing:$missing"
  apt-get update -qq
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq -o DPkg::Lock::Timeout=600 --no-install-recommends $missing
fi

mkdir -p "$OUT/photos" "$OUT/big" "$OUT/png" "$OUT/raw"
# unique JPEGs of at least 1 MP (the plasma package links one file under many names)
find -L /usr/share/backgrounds /usr/share/wallpapers -type f \( -iname '*.jpg' -o -iname '*.jpeg' \) -print0 |
  xargs -0 md5sum | sort | awk '!seen[$1]++ {print $2}' |
  while read -r f; do
    wh=$(identify -format '%w %h' "${f}[0]" 2>/dev/null) || continue
    set -- $wh
    if [ $(( $1 * $2 )) -ge 1000000 ]; then
      # name: <package-ish dir>_<file>, kept unique
      base=$(echo "$f" | sed -e 's|/usr/share/backgrounds/||' -e 's|/usr/share/wallpapers/||' -e 's|/contents/images[_a-z]*/|_|' -e 's|/|_|g')
      cp -n "$f" "$OUT/photos/$base"
    fi
  done
echo "photos: $(ls "$OUT/photos" | wc -l) files, $(du -sm "$OUT/photos" | cut -f1) MB"

# folder of N files for the thumbnail catalogue benchmark (cycled copies, distinct names)
FD="$OUT/folder$N"
if [ ! -d "$FD" ]; then
  mkdir -p "$FD"
  mapfile -t P < <(ls "$OUT/photos" | sort)
  for i in $(seq 0 $((N-1))); do
    src=${P[$((i % ${#P[@]}))]}
    printf -v dst '%s/%04d_%s' "$FD" "$i" "$src"
    cp "$OUT/photos/$src" "$dst"
  done
fi
echo "folder$N: $(ls "$FD" | wc -l) files, $(du -sm "$FD" | cut -f1) MB"
# the same with baseline JPEGs only (what most cameras and phones write): progressive files cost ~8x more
FB="$OUT/folder${N}base"
if [ ! -d "$FB" ]; then
  mkdir -p "$FB"
  mapfile -t P < <(cd "$OUT/photos" && for f in *; do [ "$(identify -format '%[interlace]' "${f}[0]" 2>/dev/null)" = None ] && echo "$f"; done | sort)
  for i in $(seq 0 $((N-1))); do
    src=${P[$((i % ${#P[@]}))]}
    printf -v dst '%s/%04d_%s' "$FB" "$i" "$src"
    cp "$OUT/photos/$src" "$dst"
  done
fi
echo "folder${N}base: $(ls "$FB" | wc -l) files, $(du -sm "$FB" | cut -f1) MB"

# named large samples
cp -n /usr/share/backgrounds/mate/abstract/Elephants_5640x3172.jpg "$OUT/big/prog_17.9MP_elephants.jpg"   # progressive, Sony RX100M4 EXIF
cp -n /usr/share/backgrounds/Kleiber_by_Lukas_Baubkus.jpg        "$OUT/big/base_20.4MP_kleiber.jpg"    # baseline 4:2:2
cp -n /usr/share/backgrounds/Dragonfly_by_Bolly.jpg              "$OUT/big/prog_13.4MP_dragonfly.jpg"  # progressive 4:2:2
# 4000x3000 (12 MP) baseline 4:2:0 q90 re-encode of the dragonfly photo: the 'typical camera file' case
if [ ! -f "$OUT/big/base_12MP_4000x3000.jpg" ]; then
  djpeg -ppm /usr/share/backgrounds/Dragonfly_by_Bolly.jpg | $CONVERT ppm:- -resize '4000x3000!' ppm:- |
    cjpeg -quality 90 -sample 2x2 -optimize > "$OUT/big/base_12MP_4000x3000.jpg"
fi
[ -f "$OUT/big/src_4000x3000.ppm" ] || djpeg -ppm "$OUT/big/base_12MP_4000x3000.jpg" > "$OUT/big/src_4000x3000.ppm"

# PNG test set (from the 12 MP photo): colour types x bit depth x interlace, written by libpng at zlib level 6
S="$OUT/big/src_4000x3000.ppm"
mk() { # name, extra convert args
  [ -s "$OUT/png/$1.png" ] || $CONVERT "$S" "${@:2}" -define png:compression-level=6 "$OUT/png/$1.png"
}
mk rgb8        -depth 8  -define png:color-type=2
mk rgba8       -alpha set -channel A -fx '0.5+0.5*i/w' +channel -depth 8  -define png:color-type=6
mk rgb16       -gamma 1.02 -depth 16 -define png:bit-depth=16 -define png:color-type=2
mk rgba16      -gamma 1.02 -alpha set -channel A -fx '0.5+0.5*i/w' +channel -depth 16 -define png:bit-depth=16 -define png:color-type=6
mk grey8       -colorspace Gray -depth 8 -define png:color-type=0
mk rgb8_adam7  -depth 8  -define png:color-type=2 -interlace PNG
mk rgba8_adam7 -alpha set -channel A -fx '0.5+0.5*i/w' +channel -depth 8 -define png:color-type=6 -interlace PNG
mk rgb16_adam7 -gamma 1.02 -depth 16 -define png:bit-depth=16 -define png:color-type=2 -interlace PNG
# one palette PNG and the packages' own PNGs
[ -s "$OUT/png/pal8.png" ] || $CONVERT "$S" -colors 256 -define png:compression-level=6 "PNG8:$OUT/png/pal8.png"
cp -n /usr/share/wallpapers/Patak/contents/images/5120x2880.png "$OUT/png/pkg_rgba8_5120x2880_patak.png" 2>/dev/null || true
cp -n /usr/share/wallpapers/MilkyWay/contents/images/5120x2880.png "$OUT/png/pkg_rgb8_5120x2880_milkyway.png" 2>/dev/null || true

# raw pixels for zlib/libdeflate/memory runs: 4000x3000x3 = 36 MB
[ -f "$OUT/raw/photo_4000x3000.rgb" ] || tail -c $((4000*3000*3)) "$S" > "$OUT/raw/photo_4000x3000.rgb"
ls -la "$OUT/big" "$OUT/png" "$OUT/raw"

# edge cases the packages lack (derived from the real photos, clearly synthetic variants):
# EXIF Orientation 6 and 8 copies, a CMYK (Adobe) JPEG, a 4:4:4 progressive greyscale
mkdir -p "$OUT/edge"
E=/usr/share/backgrounds/mate/nature/Storm.jpg   # Canon EOS 400D, has EXIF, Orientation=1
for o in 3 6 8; do
  [ -s "$OUT/edge/orient$o.jpg" ] || { cp "$E" "$OUT/edge/orient$o.jpg"; exiftool -q -overwrite_original -n -Orientation=$o "$OUT/edge/orient$o.jpg"; }
done
[ -s "$OUT/edge/cmyk.jpg" ] || $CONVERT "$E" -colorspace CMYK -quality 90 "$OUT/edge/cmyk.jpg"
[ -s "$OUT/edge/grey_prog.jpg" ] || djpeg -grayscale "$E" | cjpeg -progressive -quality 90 > "$OUT/edge/grey_prog.jpg"
ls -la "$OUT/edge"
