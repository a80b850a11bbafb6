#!/usr/bin/env bash
# Runs a window test program under Wine with an X display: the session's when DISPLAY is set,
# else a private Xvfb with openbox for the program alone. (Without a window manager Wine waits
# two seconds for every window it hides to be withdrawn.)
#   with_display.sh COMMAND [ARGS...]
# With TOLMARO_WINDOW_WINEPREFIX the program gets a Wine server of its own on that prefix,
# ended with it: Wine's desktop process, which every window of a server goes through, then lives
# on this display (a server shared with programs started without a display has none).
set -euo pipefail
if [ -z "${DISPLAY:-}" ]; then
  command -v xvfb-run >/dev/null || { echo "xvfb-run is missing: run scripts/setup-deps.sh" >&2; exit 1; }
  exec xvfb-run -a -s "-screen 0 1024x768x24 -nolisten tcp" bash "$0" "$@"
fi
wm=
if ! xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id" &&
   command -v openbox >/dev/null; then
  openbox >/dev/null 2>&1 &
  wm=$!
  for _ in $(seq 1 50); do
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id" && break
    sleep 0.1
  done
fi
wineserver=$(command -v wineserver || echo /usr/lib/wine/wineserver)
if [ -n "${TOLMARO_WINDOW_WINEPREFIX:-}" ]; then
  export WINEPREFIX=$TOLMARO_WINDOW_WINEPREFIX
  mkdir -p "$WINEPREFIX"
  "$wineserver" -k 2>/dev/null || true
  "$wineserver" -p
fi
status=0
"$@" || status=$?
if [ -n "${TOLMARO_WINDOW_WINEPREFIX:-}" ]; then "$wineserver" -k 2>/dev/null || true; fi
if [ -n "$wm" ]; then kill "$wm" 2>/dev/null || true; wait "$wm" 2>/dev/null || true; fi
exit "$status"
