#!/usr/bin/env bash
# Checks the Windows build of the translation engine and of our own stages against the Linux
# ones under wine64:
#   bash scripts/check-windows-engine.sh LINUX_BUILD [ENGINE_DIR] [--stages DIR] [--show]
# LINUX_BUILD is a build folder of tolmaro in which the pair's data is built
# (cmake --build LINUX_BUILD --target tolmaro_rus_eng_data); ENGINE_DIR is the folder
# scripts/build-windows-engine.sh prints (by default that script is run to find it, which
# builds the engine if its cache holds no build of the current key). DIR holds the Windows
# builds of our stages (tolmaro-best-readings.exe, tolmaro-transfer-ru-en.exe,
# tolmaro-transfer-en-ru.exe); by default they are built in
# ${TOLMARO_WINDOWS_BUILD_ROOT:-build}/windows-x86_64 (scripts/build-windows.sh, x86_64 only)
# and taken from its tools/rus-eng.
# The rus-eng, eng-rus and rus-ukr pipelines of LINUX_BUILD's mode files and Debian's bel-rus
# run stage by stage on a table of sentences, every engine stage and every stage of ours both
# with the Linux program and with the Windows one, and their outputs are compared byte for byte
# (scripts/windows-engine/check_pipelines.py; our stages are also run request by request
# through pipes, and the transfers with their data folder named in other Windows ways). Prints
# a line per direction; exits non-zero on any difference. The Windows programs get ICU_DATA=ENGINE_DIR/icu (without it they run,
# but print weights as <W:>). espeak-ng.exe is checked too when the native espeak-ng build of
# scripts/build-windows-engine.sh is in the build folder (same WAV bytes for ru, en, uk, be).
# Wine runs in the Russian locale (ANSI code page 1251) as the Windows tests do, with its
# prefix in ${TOLMARO_WINDOWS_BUILD_ROOT:-build}/windows-engine/wine-prefix unless WINEPREFIX
# is set.
set -euo pipefail
cd "$(dirname "$0")/.."
die() { echo "check-windows-engine: $*" >&2; exit 1; }

show=()
stages=
positional=()
while [ $# -gt 0 ]; do
  case "$1" in
    --show) show=(--show) ;;
    --stages) [ $# -ge 2 ] || die "--stages needs a folder"; stages=$2; shift ;;
    *) positional+=("$1") ;;
  esac
  shift
done
[ ${#positional[@]} -ge 1 ] ||
  die "usage: check-windows-engine.sh LINUX_BUILD [ENGINE_DIR] [--stages DIR] [--show]"
build=${positional[0]}
modes="$build/share/tolmaro/modes"
[ -f "$modes/rus-eng.mode" ] || die "no $modes/rus-eng.mode: build the target tolmaro_rus_eng_data in $build"
if [ ${#positional[@]} -ge 2 ]; then
  engine=${positional[1]}
else
  engine=$(bash scripts/build-windows-engine.sh | tail -n 1)
fi
[ -d "$engine/bin" ] || die "no engine in $engine"

root="${TOLMARO_WINDOWS_BUILD_ROOT:-build}"
if [ -z "$stages" ]; then
  log=$(mktemp)
  if ! TOLMARO_WINDOWS_BUILD_ROOT="$root" TOLMARO_WINDOWS_ARCHS=x86_64 \
    TOLMARO_WINDOWS_TARGETS="tolmaro-best-readings tolmaro-transfer-ru-en tolmaro-transfer-en-ru" \
    bash scripts/build-windows.sh >"$log" 2>&1; then
    tail -n 40 "$log" >&2
    rm -f "$log"
    die "the Windows build of our stages failed"
  fi
  rm -f "$log"
  stages="$root/windows-x86_64/tools/rus-eng"
fi
mkdir -p "$root/windows-engine"
export WINEPREFIX="${WINEPREFIX:-$(cd "$root/windows-engine" && pwd)/wine-prefix}"
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
if locale -a 2>/dev/null | grep -qix 'ru_RU.utf8'; then export LANG=ru_RU.UTF-8; fi
unset LC_ALL
wineserver=$(command -v wineserver || true)
[ -n "$wineserver" ] || wineserver=/usr/lib/wine/wineserver
mkdir -p "$WINEPREFIX"
# One server for all the stages (each stage is a new Wine process); ended at the end.
"$wineserver" -p
trap '"$wineserver" -k 2>/dev/null || true' EXIT
# Wine's own background processes start with the first program and would hold on to its
# output pipes (the check would wait for an end of output that never comes): start them now,
# with nothing to inherit.
bash scripts/wine-run.sh cmd /c exit </dev/null >/dev/null 2>&1 || die "wine64 does not start"

# espeak-ng.exe against the native build the engine's build made of the same source, when
# that build folder is here.
speech=()
native="$root/windows-engine/espeak-ng-native"
if [ -x "$native/src/espeak-ng" ] && [ -f "$engine/bin/espeak-ng.exe" ]; then
  speech=(--espeak-native "$native")
fi

python3 scripts/windows-engine/check_pipelines.py --engine "$engine" --modes "$modes" \
  --stages "$stages" --wine-run scripts/wine-run.sh "${show[@]}" "${speech[@]}"
