#!/usr/bin/env bash
# Runs a Windows program under wine64: wine-run.sh [--prefix DIR] PROGRAM [ARGS...]
# The Wine prefix is $WINEPREFIX when set, else DIR (made at the first run, ~15 s). Wine's own
# diagnostics are off unless WINEDEBUG says otherwise. The exit code is the program's.
set -euo pipefail
if [ "${1:-}" = --prefix ]; then
  export WINEPREFIX="${WINEPREFIX:-$2}"
  shift 2
fi
export WINEDEBUG="${WINEDEBUG:--all}"
# No Mono or Gecko: nothing here needs them, and Wine would offer to download them.
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=}"
wine=$(command -v wine64 || true)
[ -n "$wine" ] || wine=/usr/lib/wine/wine64
exec "$wine" "$@"
