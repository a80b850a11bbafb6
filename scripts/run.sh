#!/usr/bin/env bash
# Sets up a fresh machine, builds tolmaro and starts it.
#
#   bash scripts/run.sh            the local translation service on 127.0.0.1:28080 (the Apertium
#                                  engine, no network needed) and tolmaro-offline, which posts
#                                  there; the service stops when the program ends
#   bash scripts/run.sh --public   the program posting to the public translation service
#   (--offline, the switch of earlier versions, starts the same as no switch)
#
# The program starts in its build folder (build/run/app): every start writes the manifest
# beside the executable, and the speech file 1.mp3 lands in the current folder.
set -euo pipefail
cd "$(dirname "$0")/.."

public=0
case "${1:-}" in
  "" | --offline) ;;
  --public) public=1 ;;
  *) echo "usage: bash scripts/run.sh [--public]" >&2; exit 2 ;;
esac

bash scripts/setup-deps.sh

build=build/run
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTOLMARO_BUILD_TESTS=OFF
if [ "$public" = 1 ]; then
  cmake --build "$build" --target tolmaro
  cd "$build/app"
  exec ./tolmaro
fi

port=$(sed -n 's/^TOLMARO_LOCAL_SERVICE_PORT:STRING=//p' "$build/CMakeCache.txt")
port=${port:-28080}
cmake --build "$build" --target tolmaro-offline tolmaro-local-service
service=$build/tools/local-service/tolmaro-local-service
[ -x "$service" ] || { echo "run.sh: tolmaro-local-service was not built" >&2; exit 1; }

log=$(mktemp)
"$service" --port "$port" >"$log" 2>&1 &
service_pid=$!
stop_service() {
  kill "$service_pid" 2>/dev/null || true
  wait "$service_pid" 2>/dev/null || true
  rm -f "$log"
}
trap stop_service EXIT
for _ in $(seq 1 100); do
  grep -q '^listening' "$log" && break
  kill -0 "$service_pid" 2>/dev/null || break
  sleep 0.1
done
if ! grep -q '^listening' "$log"; then
  echo "run.sh: the local translation service did not start on 127.0.0.1:$port:" >&2
  cat "$log" >&2
  exit 1
fi
grep -m1 'directions from' "$log" | sed 's/^tolmaro-local-service: /run.sh: /' || true
echo "run.sh: local translation service on 127.0.0.1:$port; starting tolmaro-offline"
cd "$build/app"
rc=0
./tolmaro-offline || rc=$?
exit "$rc"
