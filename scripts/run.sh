#!/usr/bin/env bash
# Sets up a fresh machine, builds tolmaro and starts it.
#
#   bash scripts/run.sh             the program, posting to the public translation service
#   bash scripts/run.sh --offline   the stand-in service on 127.0.0.1:28080 and tolmaro-offline,
#                                   which posts there (no network needed)
#
# The program starts in its build folder (build/run/app): every start writes the manifest
# beside the executable, and the speech file 1.mp3 lands in the current folder.
set -euo pipefail
cd "$(dirname "$0")/.."

offline=0
case "${1:-}" in
  "") ;;
  --offline) offline=1 ;;
  *) echo "usage: bash scripts/run.sh [--offline]" >&2; exit 2 ;;
esac

bash scripts/setup-deps.sh

build=build/run
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTOLMARO_BUILD_TESTS=OFF
if [ "$offline" = 0 ]; then
  cmake --build "$build" --target tolmaro
  cd "$build/app"
  exec ./tolmaro
fi

port=28080
cmake --build "$build" --target tolmaro-offline tolmaro-stand-in
standin=$(find "$build/tools/stand-in" -maxdepth 1 -type f -name tolmaro-stand-in | head -n1)
[ -n "$standin" ] || { echo "run.sh: tolmaro-stand-in was not built" >&2; exit 1; }

log=$(mktemp)
"$standin" --port "$port" >"$log" 2>&1 &
standin_pid=$!
stop_standin() {
  kill "$standin_pid" 2>/dev/null || true
  wait "$standin_pid" 2>/dev/null || true
  rm -f "$log"
}
trap stop_standin EXIT
for _ in $(seq 1 100); do
  grep -q '^listening' "$log" && break
  kill -0 "$standin_pid" 2>/dev/null || break
  sleep 0.1
done
if ! grep -q '^listening' "$log"; then
  echo "run.sh: the stand-in service did not start on 127.0.0.1:$port:" >&2
  cat "$log" >&2
  exit 1
fi
echo "run.sh: stand-in service on 127.0.0.1:$port; starting tolmaro-offline"
cd "$build/app"
rc=0
./tolmaro-offline || rc=$?
exit "$rc"
