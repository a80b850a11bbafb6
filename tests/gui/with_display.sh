#!/usr/bin/env bash
# Runs a command with an X display (the Windows window tests under Wine need one): the session's
# when DISPLAY is set, else a private Xvfb for the command alone.
#   with_display.sh COMMAND [ARGS...]
set -euo pipefail
if [ -n "${DISPLAY:-}" ]; then exec "$@"; fi
command -v xvfb-run >/dev/null || { echo "xvfb-run is missing: run scripts/setup-deps.sh" >&2; exit 1; }
exec xvfb-run -a -s "-screen 0 1024x768x24 -nolisten tcp" "$@"
