#!/bin/bash
# Installs the build into a temporary prefix, as `cmake --install` does for a user, and checks
# the tree: every file in its place, the desktop entry's keys, the icons of the right size,
# and the installed programs working from there: olmo-tool converts a picture, and olmo keeps
# its settings in the configuration folder, not beside itself. (The desktop entry and the
# metainfo are validated by tests of their own.)
# Usage: check-install.sh BUILD_DIR APP_ID PICTURE.jpg
set -euo pipefail
build=$1 id=$2 picture=$3
work=$(mktemp -d)
olmo_pid=""
cleanup() {
  [ -z "$olmo_pid" ] || kill "$olmo_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
prefix=$work/prefix
fail() { echo "FAIL: $*" >&2; exit 1; }

cmake --install "$build" --prefix "$prefix" >/dev/null

for f in bin/olmo bin/olmo-tool share/olmo/olmo.html \
         "share/applications/$id.desktop" "share/metainfo/$id.metainfo.xml" \
         "share/icons/hicolor/scalable/apps/$id.svg" \
         "share/icons/hicolor/48x48/apps/$id.png" "share/icons/hicolor/128x128/apps/$id.png"; do
  [ -f "$prefix/$f" ] || fail "$f is not installed"
done
[ -x "$prefix/bin/olmo" ] && [ -x "$prefix/bin/olmo-tool" ] || fail "the programs are not executable"
for size in 48 128; do
  file -b "$prefix/share/icons/hicolor/${size}x${size}/apps/$id.png" | grep -q "PNG image data, $size x $size," ||
    fail "the $size px icon is not a $size x $size PNG"
done

desktop=$prefix/share/applications/$id.desktop
for line in 'Exec=olmo %f' 'MimeType=image/jpeg;image/png;image/bmp;' 'Categories=Graphics;Viewer;' \
            "Icon=$id"; do
  grep -qxF "$line" "$desktop" || fail "$id.desktop lacks '$line'"
done
grep -q '^Name=' "$desktop" && grep -q '^GenericName\[ja\]=' "$desktop" ||
  fail "$id.desktop lacks its English or Japanese names"

"$prefix/bin/olmo-tool" convert "$picture" "$work/out.png" || fail "the installed olmo-tool does not run"
[ -s "$work/out.png" ] || fail "the installed olmo-tool wrote nothing"

# Started with a picture, the program records its folder at once: the settings file shows
# up in $XDG_CONFIG_HOME/olmo, although root could write to the install tree's bin folder.
mkdir -p "$work/config" "$work/runtime" "$work/photos"
chmod 700 "$work/runtime"
cp "$picture" "$work/photos/a.jpg"
XDG_CONFIG_HOME=$work/config XDG_RUNTIME_DIR=$work/runtime QT_QPA_PLATFORM=offscreen \
  "$prefix/bin/olmo" "$work/photos/a.jpg" >"$work/olmo.log" 2>&1 &
olmo_pid=$!
for _ in $(seq 100); do
  [ -f "$work/config/olmo/olmo.ini" ] && break
  kill -0 "$olmo_pid" 2>/dev/null || break
  sleep 0.2
done
kill "$olmo_pid" 2>/dev/null || true
wait "$olmo_pid" 2>/dev/null || true
olmo_pid=""
[ -f "$work/config/olmo/olmo.ini" ] || { cat "$work/olmo.log" >&2; fail "no settings in \$XDG_CONFIG_HOME/olmo/olmo.ini"; }
grep -q "$work/photos" "$work/config/olmo/olmo.ini" || fail "the settings file does not hold the opened folder"
[ ! -e "$prefix/bin/olmo.ini" ] || fail "the installed program wrote its settings into bin"
echo "install tree checked: $prefix"
