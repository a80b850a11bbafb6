#!/usr/bin/env bash
# Installs every Debian package that building, running and testing tolmaro needs.
# Safe to run again: packages already present are left as they are.
set -euo pipefail

packages=(
  # toolchain
  build-essential cmake ninja-build pkg-config ccache clang-14 libclang-rt-14-dev libfuzzer-14-dev
  clang-format
  # tests and benchmarks
  googletest libgtest-dev libgmock-dev libbenchmark-dev libcurl4-openssl-dev
  # window toolkit
  qt6-base-dev qt6-base-dev-tools qt6-qpa-plugins libqt6opengl6-dev
  libx11-dev libxkbfile-dev
  # the speech player: MP3 decoding and the sound server's client library; a PulseAudio daemon
  # with a null sink (and its tools, pulseaudio-utils: parec, pactl) for the tests that listen
  libmpg123-dev libpulse-dev pulseaudio pulseaudio-utils
  fonts-dejavu-core
  # the decoder, speech for the local translation service
  lame espeak-ng
  # the installed service started socket-activated in its test (systemd-socket-activate), and
  # LAME's source unpacked for the Windows zips (dpkg-source)
  systemd dpkg-dev
  # the local translation service's HTTP server library, its engine and its language pairs
  apertium libmicrohttpd-dev apertium-bel-rus apertium-rus-ukr apertium-eng-spa apertium-eng-cat apertium-mkd-eng
  apertium-isl-eng apertium-eu-en apertium-en-gl apertium-eo-en apertium-hbs-eng apertium-mkd-bul
  apertium-spa-cat apertium-fr-es apertium-es-pt apertium-spa-ita apertium-es-gl
  # our own Russian<->English pair (tools/rus-eng): the engine's compilers, cg-proc and the
  # Mueller English-Russian dictionary it is built from
  lttoolbox-dev cg3 apertium-lex-tools mueller7-dict
  # the engine's Windows build (scripts/build-windows-engine.sh): autotools for the sources
  # that come without a generated configure or with patched Makefile.am files, flex for
  # apertium, and the header-only Boost and utfcpp that cg3 and lttoolbox include
  autoconf automake libtool flex libboost-dev libutfcpp-dev
  # whole-program checks and screenshots
  xvfb openbox xcompmgr imagemagick xdotool x11-xkb-utils xclip
  # start-up checks: xprop (window class and icon), the icon script and its check
  x11-utils python3
  # a Russian session in the tests: locale sources (localedef) and the C library's Russian texts
  locales libc-l10n
  # the Windows resources check (llvm-rc)
  llvm-14
  # the Windows build: mingw-w64 cross compilers (the -posix ones: GoogleTest needs their
  # threads), Wine to run the x86_64 tests (PulseAudio, above, gives MCI its sound there), and
  # the Russian locale (ANSI code page 1251 under Wine)
  g++-mingw-w64-x86-64-posix g++-mingw-w64-i686-posix wine64 wine locales
  # Wine plays MP3 through GStreamer (winegstreamer): decodebin comes with the "base" plugins,
  # mpegaudioparse and the mpg123 decoder with the "good" ones. Without them MCI opens no MP3
  # device under Wine and the Windows media test and whole-program check fail.
  gstreamer1.0-plugins-base gstreamer1.0-plugins-good
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done

SUDO=
if [ "$(id -u)" != 0 ]; then SUDO=sudo; fi
if [ ${#missing[@]} -eq 0 ]; then
  echo "setup-deps: all packages present"
else
  echo "setup-deps: installing ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# The Russian locale (the Windows tests run Wine in it).
if ! locale -a 2>/dev/null | grep -qix 'ru_RU.utf8'; then
  echo "setup-deps: making the locale ru_RU.UTF-8"
  $SUDO localedef -i ru_RU -f UTF-8 ru_RU.UTF-8
fi
