#!/bin/bash
# Installs what Olmo needs to build, run and test on Debian 12 (run as root or with sudo).
set -euo pipefail
pkgs="cmake ninja-build g++ clang libclang-rt-14-dev pkg-config
      qt6-base-dev qt6-base-dev-tools qt6-svg-dev libqt6svg6 qt6-translations-l10n libgl-dev
      libjpeg62-turbo-dev zlib1g-dev libdeflate-dev fonts-ipafont-gothic
      libgtest-dev libbenchmark-dev libpng-dev libspng-dev libstb-dev pngcheck emf2svg libturbojpeg0-dev
      xvfb xauth util-linux
      desktop-file-utils appstream dpkg-dev file"
missing=""
for p in $pkgs; do dpkg -s "$p" >/dev/null 2>&1 || missing="$missing $p"; done
if [ -n "$missing" ]; then
  SUDO=""; [ "$(id -u)" -eq 0 ] || SUDO=sudo
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends $missing
fi
