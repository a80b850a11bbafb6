#!/usr/bin/env bash
# The Windows stage of the tests: cross-builds both architectures (warnings as errors), checks
# the i686 executables as built (this machine's kernel runs no 32-bit program), and runs the
# x86_64 tests under wine64 with one Wine server for the whole run, a Russian locale (ANSI code
# page 1251, as on the systems the program is made for) and a PulseAudio null sink for MCI.
# It ends with the download zips unzipped afresh and run under Wine, the x86_64 one also
# offline with the translation engine for Windows inside.
#   bash scripts/test-windows.sh [CMAKE_ARGS...]
# The engine is built once (scripts/build-windows-engine.sh, 13-30 minutes on two cores) and
# kept in a cache outside the build folder; its own sources come from TOLMARO_SOURCE_ARCHIVES,
# by default ../shared/sources when that folder is there (the release archives kept beside the
# checkout), else through apt. TOLMARO_WINDOWS_ENGINE=DIR takes an engine already built;
# TOLMARO_WINDOWS_ENGINE=none leaves the offline part out of the zip and its check (the run
# says so). The offline check compares the window's translations with the Linux service of
# TOLMARO_LINUX_BUILD (default: the build of -DTOLMARO_HOST_LOCAL_SERVICE).
set -euo pipefail
cd "$(dirname "$0")/.."
root="${TOLMARO_WINDOWS_BUILD_ROOT:-build}"
jobs="${TOLMARO_JOBS:-$(nproc)}"

engine=${TOLMARO_WINDOWS_ENGINE:-build}
if [ "$engine" = build ]; then
  echo "== Windows: the translation engine for Windows (built once, then taken from its cache) =="
  if [ -z "${TOLMARO_SOURCE_ARCHIVES:-}" ] && [ -d ../shared/sources ]; then
    export TOLMARO_SOURCE_ARCHIVES="$PWD/../shared/sources"
  fi
  engine_log=$(mktemp "${TMPDIR:-/tmp}/tolmaro-engine-XXXXXX")
  TOLMARO_WINDOWS_BUILD_ROOT="$root" bash scripts/build-windows-engine.sh | tee "$engine_log"
  engine=$(tail -n 1 "$engine_log")
  rm -f "$engine_log"
fi

echo "== Windows: build i686 and x86_64 =="
# The tests build without the engine (the zips' step below adds the x86_64 service): a folder
# that an earlier packaging left in the cache is cleared.
TOLMARO_WINDOWS_BUILD_ROOT="$root" bash scripts/build-windows.sh -DTOLMARO_WERROR=ON \
  -DTOLMARO_WINDOWS_ENGINE_DIR= "$@"

echo "== Windows: check the i686 executables (not run) =="
(cd "$root/windows-i686" && ctest --output-on-failure --timeout 120)

echo "== Windows: run the x86_64 tests under Wine =="
build="$root/windows-x86_64"
scratch=$(mktemp -d "${TMPDIR:-/tmp}/tolmaro-wine-XXXXXX")
wine=$(command -v wine64 || true)
[ -n "$wine" ] || wine=/usr/lib/wine/wine64
wineserver=$(command -v wineserver || true)
[ -n "$wineserver" ] || wineserver=/usr/lib/wine/wineserver
export WINEPREFIX="$PWD/$build/wine-prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="

pulse_pid=
cleanup() {
  "$wineserver" -k 2>/dev/null || true
  if [ -n "$pulse_pid" ]; then kill "$pulse_pid" 2>/dev/null || true; fi
  rm -rf "$scratch"
}
trap cleanup EXIT

# Audio for MCI: a PulseAudio daemon of our own with a null sink, on a socket in the scratch
# folder (HOME there too, so no configuration of the user's is read or written).
export PULSE_RUNTIME_PATH="$scratch/pulse"
mkdir -p "$PULSE_RUNTIME_PATH" "$scratch/home"
unset TOLMARO_EXPECT_AUDIO
if command -v pulseaudio >/dev/null &&
   HOME="$scratch/home" pulseaudio --daemonize=yes -n --exit-idle-time=-1 --use-pid-file=yes \
     --load="module-null-sink sink_name=tolmaro_null" \
     --load="module-native-protocol-unix socket=$PULSE_RUNTIME_PATH/native auth-anonymous=1" \
     --log-target=file:"$scratch/pulseaudio.log" 2>/dev/null; then
  for _ in $(seq 50); do [ -S "$PULSE_RUNTIME_PATH/native" ] && break; sleep 0.1; done
  pulse_pid=$(cat "$PULSE_RUNTIME_PATH/pid" 2>/dev/null || true)
  export PULSE_SERVER="unix:$PULSE_RUNTIME_PATH/native" TOLMARO_EXPECT_AUDIO=1
  echo "PulseAudio null sink on $PULSE_SERVER"
else
  echo "No PulseAudio here: the MCI test skips itself (it needs an audio output)"
fi

# The Russian locale gives Wine the ANSI code page 1251.
if locale -a 2>/dev/null | grep -qix 'ru_RU.utf8'; then
  export LANG=ru_RU.UTF-8 TOLMARO_EXPECT_ACP=1251
else
  echo "No ru_RU.UTF-8 locale: Wine runs in the code page of LANG=${LANG:-unset}"
fi

# One Wine server for the whole run, and Wine's own services started with their output away
# from ctest's pipes (they would hold them open).
mkdir -p "$WINEPREFIX"
"$wineserver" -p
timeout 300 "$wine" wineboot >/dev/null 2>&1 </dev/null || true
# Every test runs once and its output is in the log. Under load Wine now and then ends a test
# program at its start without a word (no output at all, not even the test framework's first
# line): only such tests are run again, once, and the number of re-runs is printed. A test that
# failed with output of its own fails the stage.
set +e
(cd "$build" && timeout 1200 ctest --output-on-failure -j "$jobs" --timeout 300)
first=$?
set -e
failed_list="$build/Testing/Temporary/LastTestsFailed.log"
if [ "$first" -ne 0 ] && [ ! -s "$failed_list" ]; then
  echo "re-runs: 0 (ctest itself failed)"
  exit 1
elif [ "$first" -ne 0 ]; then
  unstarted=$(python3 scripts/wine-unstarted-tests.py "$build/Testing/Temporary/LastTest.log" \
    "$failed_list")
  failed=$(grep -c . "$failed_list" || true)
  started_and_failed=$((failed - $(printf '%s' "$unstarted" | grep -c . || true)))
  echo "== Windows: $failed failed; Wine did not start $((failed - started_and_failed)) of them =="
  if [ "$started_and_failed" -ne 0 ] || [ -z "$unstarted" ]; then
    echo "re-runs: 0 (a test failed with output of its own)"
    exit 1
  fi
  count=$(printf '%s\n' "$unstarted" | grep -c .)
  echo "re-runs: $count (tests Wine did not start: $(printf '%s' "$unstarted" | tr '\n' ' '))"
  pattern="^($(printf '%s\n' "$unstarted" | sed 's/[][\.*^$+?(){}|/]/\\&/g' | paste -sd'|'))\$"
  (cd "$build" && timeout 600 ctest --output-on-failure -j "$jobs" --timeout 300 -R "$pattern")
else
  echo "re-runs: 0"
fi

# The downloads (scripts/package-windows.sh) unzipped afresh: the i686 folder checked, the
# x86_64 one run under Wine against the local translation service of this machine, then on its
# own with the service and engine it carries.
echo "== Windows: the release zips =="
host_service=$(sed -n 's/^TOLMARO_HOST_LOCAL_SERVICE:FILEPATH=//p' "$build/CMakeCache.txt")
port=$(sed -n 's/^TOLMARO_LOCAL_SERVICE_PORT:STRING=//p' "$build/CMakeCache.txt")
linux_build=${TOLMARO_LINUX_BUILD:-}
if [ -z "$linux_build" ] && [ -n "$host_service" ]; then
  linux_build=${host_service%/tools/local-service/tolmaro-local-service}
  [ "$linux_build" != "$host_service" ] || linux_build=
fi
if [ "$engine" = none ]; then
  echo "TOLMARO_WINDOWS_ENGINE=none: the zips are made without the offline part, which is not checked"
  TOLMARO_WINDOWS_BUILD_ROOT="$root" TOLMARO_WINDOWS_ENGINE= bash scripts/package-windows.sh
else
  [ -n "$linux_build" ] ||
    { echo "test-windows: the offline part needs a Linux build (TOLMARO_LINUX_BUILD)" >&2; exit 1; }
  TOLMARO_WINDOWS_BUILD_ROOT="$root" TOLMARO_WINDOWS_ENGINE="$engine" \
    TOLMARO_LINUX_BUILD="$linux_build" bash scripts/package-windows.sh
fi
if [ -n "$host_service" ] && [ -x "$host_service" ]; then
  TOLMARO_PACKAGE_WINEPREFIX="$PWD/$build/wine-prefix-e2e" timeout 600 \
    bash tests/package/windows_package_test.sh "$root/dist" "$host_service" "${port:-28080}"
else
  echo "No local translation service for this machine (-DTOLMARO_HOST_LOCAL_SERVICE): the zips are not run"
fi
if [ "$engine" != none ]; then
  echo "== Windows: the x86_64 zip offline =="
  TOLMARO_PACKAGE_WINEPREFIX="$PWD/$build/wine-prefix-offline" timeout 600 \
    bash tests/package/windows_offline_test.sh "$root/dist" "${port:-28080}" "$linux_build"
fi
