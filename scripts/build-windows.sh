#!/usr/bin/env bash
# Cross-builds tolmaro for Windows with Debian's mingw-w64 compilers, for i686 (the program's
# own platform) and x86_64 (which Wine runs here):
#   bash scripts/build-windows.sh [CMAKE_ARGS...]
# The arguments go to both configurations (e.g. -DTOLMARO_SERVICE_HOST=127.0.0.1:18931).
# The folders are build/windows-<arch> (TOLMARO_WINDOWS_BUILD_ROOT changes build/); the last
# lines of the output name them. TOLMARO_WINDOWS_TARGETS (names separated by blanks) builds
# only those targets instead of everything; TOLMARO_WINDOWS_ARCHS (default "i686 x86_64") only
# those architectures.
set -euo pipefail
cd "$(dirname "$0")/.."
root="${TOLMARO_WINDOWS_BUILD_ROOT:-build}"
jobs="${TOLMARO_JOBS:-$(nproc)}"
launcher=()
if command -v ccache >/dev/null; then
  launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
fi
built=()
for arch in ${TOLMARO_WINDOWS_ARCHS:-i686 x86_64}; do
  dir="$root/windows-$arch"
  cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/mingw-$arch.cmake" "${launcher[@]}" "$@"
  # shellcheck disable=SC2086  # the names are split at blanks
  cmake --build "$dir" -j "$jobs" ${TOLMARO_WINDOWS_TARGETS:+--target $TOLMARO_WINDOWS_TARGETS}
  built+=("$dir")
done
echo "Windows builds:"
for dir in "${built[@]}"; do echo "  $(cd "$dir" && pwd)"; done
