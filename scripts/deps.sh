#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need (through sudo when
# not root). Packages already present are not asked for again.
set -euo pipefail
packages=(
  build-essential cmake pkg-config
  libgtest-dev libgmock-dev libbenchmark-dev
  libgdk-pixbuf-2.0-dev libpango1.0-dev libcairo2-dev libfontconfig-dev
  fonts-ipafont-gothic fonts-ipafont-mincho
  libavformat-dev libavcodec-dev libavutil-dev libswscale-dev
  libgtk-3-dev libx11-dev libxext-dev libxrender-dev libxfixes-dev libxrandr-dev libxinerama-dev libglib2.0-dev
  librsvg2-common webp-pixbuf-loader
)
if [ "${1:-}" = "--test" ]; then
  packages+=(python3 dpkg-dev lintian ffmpeg xvfb xdotool clang libclang-rt-14-dev imagemagick x11-utils x11-xserver-utils libglib2.0-bin dbus python3-gi openbox metacity)
fi
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
echo "Installing: ${missing[*]}"
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
