#!/usr/bin/env bash
# Runs a command with an X display (the Windows window tests under Wine need one): the session's
# when DISPLAY is set, else a private Xvfb with openbox for the command alone. (Without a window
# manager Wine waits two seconds for every window it hides to be withdrawn.)
#   with_display.sh COMMAND [ARGS...]
set -euo pipefail
if [ -n "${DISPLAY:-}" ]; then exec "$@"; fi
command -v xvfb-run >/dev/null || { echo "xvfb-run is missing: run scripts/setup-deps.sh" >&2; exit 1; }
# shellcheck disable=SC2016
exec xvfb-run -a -s "-screen 0 1024x768x24 -nolisten tcp" bash -c '
  wm=
  if command -v openbox >/dev/null; then
    openbox >/dev/null 2>&1 &
    wm=$!
    for _ in $(seq 1 50); do
      xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id" && break
      sleep 0.1
    done
  fi
  status=0
  "$@" || status=$?
  if [ -n "$wm" ]; then kill "$wm" 2>/dev/null || true; wait "$wm" 2>/dev/null || true; fi
  exit "$status"' with-display "$@"
