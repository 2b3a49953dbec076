#!/usr/bin/env bash
# Installs everything the build, the tests and the demo need on a Debian machine.
# Safe to run again: it only installs what is missing.
set -euo pipefail
SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO="sudo"

need=(
  cmake ninja-build g++ make pkg-config python3
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  mingw-w64 g++-mingw-w64-x86-64-posix g++-mingw-w64-i686-posix binutils-mingw-w64
  wine wine64 wine32:i386
  pulseaudio pulseaudio-utils sox libsox-fmt-all
  pipewire wireplumber pipewire-pulse dbus
  xvfb x11-utils xdotool imagemagick python3-pil
  espeak-ng gnuplot-nox
  libsamplerate0-dev clang libclang-rt-14-dev
  libpulse-dev dpkg-dev fakeroot
  python3-pil locales fonts-nanum
  fonts-wine fonts-liberation2 fonts-open-sans
  nsis xorriso
  strace systemd
  qemu-system-x86 qemu-system-common busybox-static linux-image-cloud-amd64 cpio kmod udev
)
missing=()
for p in "${need[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  if ! dpkg --print-foreign-architectures | grep -qx i386; then
    $SUDO dpkg --add-architecture i386
  fi
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# The Korean run of the settings sheet: a ko_KR.UTF-8 locale for Wine.
if ! locale -a 2>/dev/null | grep -qi '^ko_KR\.utf-\?8$'; then
  $SUDO sed -i 's/^# *ko_KR.UTF-8 UTF-8/ko_KR.UTF-8 UTF-8/' /etc/locale.gen
  grep -q '^ko_KR.UTF-8 UTF-8' /etc/locale.gen || echo 'ko_KR.UTF-8 UTF-8' | $SUDO tee -a /etc/locale.gen >/dev/null
  $SUDO locale-gen >/dev/null
fi
