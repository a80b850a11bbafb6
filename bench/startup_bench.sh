#!/usr/bin/env bash
# Start-up benchmark: tolmaro's window next to a minimal Qt Widgets program with the same
# controls, on a private Xvfb display (no window manager, so nothing else moves the clock).
#   startup_bench.sh RUNNER TOLMARO MINIMAL [ROUNDS]
set -euo pipefail
runner=$1 tolmaro=$2 minimal=$3 rounds=${4:-21}
work=$(mktemp -d /tmp/tolmaro-startup-bench.XXXXXX)
Xvfb -displayfd 9 -screen 0 1024x768x24 -nolisten tcp 9>"$work/display" 2>/dev/null &
xvfb=$!
trap 'kill $xvfb 2>/dev/null; wait $xvfb 2>/dev/null; rm -rf "$work"' EXIT
for _ in $(seq 1 300); do [ -s "$work/display" ] && break; sleep 0.1; done
export DISPLAY=":$(tr -d '\n' <"$work/display")" QT_QPA_PLATFORM=xcb
extra=()
window_only="$(dirname "$minimal")/startup_window_only"
if [ -x "$window_only" ]; then extra+=(window-only="$window_only"); fi
"$runner" "$rounds" tolmaro="$tolmaro" minimal-qt="$minimal" "${extra[@]}"
