#!/usr/bin/env bash
# Sets up a fresh machine and runs every test: a warnings-as-errors build, then a build with
# AddressSanitizer + UndefinedBehaviorSanitizer, then the Windows builds (both architectures,
# the x86_64 tests run under Wine, then the download zips, the x86_64 one also offline with the
# translation engine for Windows, built once into a cache). Fuzz corpora are replayed by ctest
# in each.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup-deps.sh

jobs=$(nproc)
launcher=()
if command -v ccache >/dev/null; then
  launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
run_suite() {
  local dir=$1; shift
  cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTOLMARO_WERROR=ON \
    "${launcher[@]}" "$@"
  cmake --build "$dir" -j "$jobs"
  (cd "$dir" && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j "$jobs" --timeout 300)
}

echo "== build and test =="
run_suite build/ci
echo "== build and test with sanitizers =="
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  run_suite build/ci-sanitize -DTOLMARO_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug
echo "== Windows builds and tests under Wine =="
# The Windows whole-program check posts to the local translation service that the first build
# made (with its phrase table); the x86_64 zip's offline part takes its pairs from that build.
bash scripts/test-windows.sh -DTOLMARO_HOST_LOCAL_SERVICE="$PWD/build/ci/tools/local-service/tolmaro-local-service"
