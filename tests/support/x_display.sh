# An X display of a test's (or the soak's) own: a private Xvfb on a local socket only, openbox as
# its window manager where one is wanted, and the wait for a window by its name. Sourced, not
# run:
#
#   . tests/support/x_display.sh
#   display_start WORK [--no-wm] [XVFB_ARGS...] || fail "$display_error"
#   win=$(display_wait_window NAME [SECONDS]) || fail "..."
#   display_stop                                  # in the caller's clean-up
#
# display_start starts Xvfb (-displayfd, so no display number is guessed), waits until it
# answers, exports DISPLAY and unsets WAYLAND_DISPLAY, then starts openbox unless told not to and
# waits until it announces itself on the root window (a window mapped before that could be
# missed by it). WORK is a folder for the display's number and the servers' logs. On failure
# it returns 1 with the reason in display_error. display_start_x and display_start_wm are its
# two halves, for a caller that has a display already. Waits are bounded by DISPLAY_TIMEOUT
# seconds (default 60). The servers started are in display_pids; display_stop ends them.

display_pids=()
display_error=

# Repeats COMMAND until it succeeds, at most SECONDS.
display_wait_for() {  # SECONDS COMMAND [ARGS...]
  local tries=$(($1 * 10)) i
  shift
  for ((i = 0; i < tries; i++)); do
    if "$@"; then return 0; fi
    sleep 0.1
  done
  return 1
}

display_answers() { xprop -root >/dev/null 2>&1; }
display_wm_ready() { xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id"; }

display_start_x() {  # WORK [XVFB_ARGS...]
  local work=$1 timeout=${DISPLAY_TIMEOUT:-60} tool
  shift
  for tool in Xvfb xprop; do
    command -v "$tool" >/dev/null ||
      { display_error="$tool is missing: run scripts/setup-deps.sh"; return 1; }
  done
  rm -f "$work/display"
  Xvfb -displayfd 9 -screen 0 1024x768x24 -nolisten tcp "$@" 9>"$work/display" \
    2>"$work/xvfb.log" &
  display_pids+=($!)
  display_wait_for "$timeout" test -s "$work/display" ||
    { display_error="Xvfb did not start: $(cat "$work/xvfb.log")"; return 1; }
  DISPLAY=":$(tr -d '\n' <"$work/display")"
  export DISPLAY
  unset WAYLAND_DISPLAY
  # The number is written before the server takes connections: wait until it answers.
  display_wait_for "$timeout" display_answers ||
    { display_error="Xvfb does not answer: $(cat "$work/xvfb.log")"; return 1; }
}

display_start_wm() {  # WORK: openbox, unless the display has a window manager already
  local work=$1 try
  display_wm_ready && return 0
  command -v openbox >/dev/null ||
    { display_error="openbox is missing: run scripts/setup-deps.sh"; return 1; }
  # On a busy machine openbox now and then finds a new display not ready: a few tries.
  for try in 1 2 3; do
    openbox >"$work/openbox.log" 2>&1 &
    display_pids+=($!)
    display_wait_for 10 display_wm_ready && return 0
    sleep 1
  done
  display_error="openbox did not start: $(cat "$work/openbox.log")"
  return 1
}

display_start() {  # WORK [--no-wm] [XVFB_ARGS...]
  local work=$1 wm=1
  shift
  if [ "${1:-}" = --no-wm ]; then
    wm=
    shift
  fi
  display_start_x "$work" "$@" || return 1
  if [ -n "$wm" ]; then display_start_wm "$work" || return 1; fi
}

display_stop() {  # the window manager first, then the server
  local i pid
  for ((i = ${#display_pids[@]} - 1; i >= 0; i--)); do
    pid=${display_pids[i]}
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  display_pids=()
}

# Prints the id of the first visible window whose name matches NAME (a regular expression, as
# xdotool takes it), waiting at most SECONDS (DISPLAY_TIMEOUT by default).
display_wait_window() {  # NAME [SECONDS]
  local name=$1 seconds=${2:-${DISPLAY_TIMEOUT:-60}} id i
  for ((i = 0; i < seconds * 10; i++)); do
    id=$(xdotool search --onlyvisible --name "$name" 2>/dev/null | head -n1 || true)
    if [ -n "$id" ]; then
      echo "$id"
      return 0
    fi
    sleep 0.1
  done
  return 1
}
