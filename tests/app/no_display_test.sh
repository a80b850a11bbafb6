#!/usr/bin/env bash
# Started where no window can be shown, the program ends with the start-up report on standard
# error and exit code 1, never with the toolkit's abort, and writes no manifest (the framework
# starts before it).
#
#   no_display_test.sh PROGRAM
set -euo pipefail

program=$1
work=$(mktemp -d /tmp/tolmaro-no-display.XXXXXX)
trap 'rm -rf "$work"' EXIT
cp "$program" "$work/tolmaro"

# A display number nobody serves.
free=4093
while [ -e "/tmp/.X11-unix/X$free" ] || [ -e "/tmp/.X$free-lock" ]; do free=$((free + 1)); done

failures=0
run_case() {  # WHY EXPECTED_MESSAGE ENV...
  local why=$1 message=$2 rc=0
  shift 2
  (cd "$work" && exec env -u DISPLAY -u WAYLAND_DISPLAY -u XDG_SESSION_TYPE -u QT_QPA_PLATFORM \
    "$@" ./tolmaro) >"$work/out" 2>"$work/err" </dev/null || rc=$?
  local report
  report=$(grep -v '^qt\.' "$work/err" || true)
  local expected_head="^Exception EToolkitError in module tolmaro at [0-9A-F]{8}\.$"
  if [ "$rc" != 1 ]; then
    echo "FAIL [$why]: exit code $rc, expected 1; standard error: $(cat "$work/err")"
    failures=$((failures + 1))
  elif [ "$(sed -n 1p <<<"$report")" != "Application Error" ] ||
       ! sed -n 2p <<<"$report" | grep -Eq "$expected_head" ||
       [ "$(sed -n 3p <<<"$report")" != "$message" ]; then
    echo "FAIL [$why]: the report on standard error is not the start-up report:"
    cat "$work/err"
    failures=$((failures + 1))
  elif [ -e "$work/tolmaro.manifest" ]; then
    echo "FAIL [$why]: the manifest was written before the framework started"
    failures=$((failures + 1))
  else
    echo "ok [$why]: $(sed -n 3p <<<"$report")"
  fi
  rm -f "$work/tolmaro.manifest"
}

run_case "no DISPLAY" "Cannot connect to an X display: DISPLAY is not set."
run_case "no DISPLAY, X11 asked for" "Cannot connect to an X display: DISPLAY is not set." \
  QT_QPA_PLATFORM=xcb
run_case "a display nobody serves" "Cannot connect to X display \":$free\"." DISPLAY=":$free"

[ "$failures" = 0 ]
