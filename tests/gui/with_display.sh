#!/usr/bin/env bash
# Runs a window test program under Wine with an X display: the session's when DISPLAY is set,
# else a private Xvfb; with openbox for the program alone where the display has no window
# manager. (Without a window manager Wine waits two seconds for every window it hides to be
# withdrawn.)
#   with_display.sh COMMAND [ARGS...]
# With TOLMARO_WINDOW_WINEPREFIX the program gets a Wine server of its own on that prefix,
# ended with it: Wine's desktop process, which every window of a server goes through, then lives
# on this display (a server shared with programs started without a display has none).
set -euo pipefail
. "$(dirname "$0")/../support/x_display.sh"
work=$(mktemp -d "${TMPDIR:-/tmp}/tolmaro-display.XXXXXX")
trap 'display_stop; rm -rf "$work"' EXIT
if [ -z "${DISPLAY:-}" ]; then
  display_start_x "$work" || { echo "$display_error" >&2; exit 1; }
fi
if command -v openbox >/dev/null; then
  display_start_wm "$work" || echo "$display_error (going on without)" >&2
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
exit "$status"
