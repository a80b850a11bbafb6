#!/usr/bin/env bash
# Installs every Debian package that building, running and testing tolmaro needs.
# Safe to run again: packages already present are left as they are.
set -euo pipefail

packages=(
  # toolchain
  build-essential cmake ninja-build pkg-config clang-14 libclang-rt-14-dev libfuzzer-14-dev
  clang-format
  # tests and benchmarks
  googletest libgtest-dev libgmock-dev libbenchmark-dev libcurl4-openssl-dev
  # window toolkit and media
  qt6-base-dev qt6-base-dev-tools qt6-qpa-plugins libqt6opengl6-dev qt6-multimedia-dev libqt6multimedia6
  gstreamer1.0-plugins-base gstreamer1.0-plugins-good
  libx11-dev libxkbfile-dev
  fonts-dejavu-core
  # the decoder, speech for the stand-in service
  lame espeak-ng
  # whole-program checks and screenshots
  xvfb openbox xcompmgr imagemagick xdotool x11-xkb-utils xclip
  # start-up checks: xprop (window class and icon), the icon script and its check
  x11-utils python3
  # the Windows resources check (llvm-rc)
  llvm-14
  # the Windows whole-program check runs Wine in a Russian locale (ANSI code page 1251)
  locales
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done

SUDO=
if [ "$(id -u)" != 0 ]; then SUDO=sudo; fi

# The Russian locale, generated once the locales package is there.
ensure_russian_locale() {
  locale -a 2>/dev/null | grep -qix "ru_RU.utf8" && return 0
  [ -f /etc/locale.gen ] || return 0
  $SUDO sed -i 's/^# *\(ru_RU.UTF-8 UTF-8\)/\1/' /etc/locale.gen
  grep -q "^ru_RU.UTF-8 UTF-8" /etc/locale.gen || echo "ru_RU.UTF-8 UTF-8" | $SUDO tee -a /etc/locale.gen >/dev/null
  $SUDO locale-gen >/dev/null
}

if [ ${#missing[@]} -eq 0 ]; then
  ensure_russian_locale
  echo "setup-deps: all packages present"
  exit 0
fi
echo "setup-deps: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
ensure_russian_locale
