# What the checks of the unzipped downloads share: wine64 with a Wine server of their own, and
# the program's window driven with xdotool as a person does. Sourced after
# tests/support/x_display.sh by a script that has defined fail and set TIMEOUT and work (its
# scratch folder, removed at exit):
#
#   wine_start               the prefix ($TOLMARO_PACKAGE_WINEPREFIX, else $work/prefix), the
#                            Russian locale, one Wine server for the check, Wine's own services
#   window_open              waits for the program's window and its focus; sets win, dy and
#                            window_shown_ns (date +%s%N when the window showed)
#   click X Y                a left click at X Y of the window's client area
#   set_clipboard TEXT       an xclip of ours serves TEXT until the program takes the clipboard
#   paste_at X Y TEXT        TEXT pasted into the box or list field at X Y in place of what it holds
#   copy_box X Y             prints what the box at X Y holds (CR LF as LF)
#   window_close APP_PID     Alt+F4, then waits for the program to end
#
# Processes the check starts go into pids: the exit trap ends them, the Wine server and the
# display.

wine=$(command -v wine64 || echo /usr/lib/wine/wine64)
wineserver=$(command -v wineserver || echo /usr/lib/wine/wineserver)
pids=()
wine_started=
wine_window_cleanup() {
  local pid
  if [ -n "$wine_started" ]; then "$wineserver" -k 2>/dev/null || true; fi
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  display_stop
  rm -rf "$work"
}
trap wine_window_cleanup EXIT

wine_start() {
  [ -x "$wine" ] || fail "wine64 is missing: run scripts/setup-deps.sh"
  export WINEPREFIX=${TOLMARO_PACKAGE_WINEPREFIX:-$work/prefix}
  export WINEDEBUG=${WINEDEBUG:--all} WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=}
  export LANG=ru_RU.UTF-8 LC_ALL=ru_RU.UTF-8
  mkdir -p "$WINEPREFIX"
  "$wineserver" -k 2>/dev/null || true
  wine_started=1
  "$wineserver" -p
  # Wine's own background processes start with the first program of a prefix and keep the
  # handles it had: they start here, away from the program.
  timeout 300 "$wine" wineboot >/dev/null 2>&1 </dev/null || true
}

# The window's controls are placed for a caption 269 pixels above the client area's bottom
# edge; dy is how much taller Wine's frame makes it.
window_open() {
  win=$(display_wait_window "kelvo_Google Translate API" "$TIMEOUT") || fail "the window did not appear"
  window_shown_ns=$(date +%s%N)
  display_wait_for "$TIMEOUT" eval '[ "$(xdotool getwindowfocus 2>/dev/null)" = "$win" ]' ||
    fail "the window did not take the focus"
  dy=$(( $(xdotool getwindowgeometry "$win" | sed -n 's/.*Geometry: [0-9]*x\([0-9]*\).*/\1/p') - 269 ))
  [ "$dy" -ge 0 ] || dy=0
}

click() {  # click X Y
  xdotool mousemove --sync --window "$win" "$1" "$(($2 + dy))"
  sleep 0.2
  xdotool click 1
  sleep 0.3
}

set_clipboard() {  # set_clipboard TEXT
  printf '%s' "$1" | xclip -i -quiet -selection clipboard >/dev/null 2>&1 &
  pids+=($!)
  sleep 0.3
}

# Wine's boxes take no Ctrl+A: the whole box is selected with Ctrl+Home, Ctrl+Shift+End.
paste_at() {  # paste_at X Y TEXT
  click "$1" "$2"
  set_clipboard "$3"
  xdotool key ctrl+Home ctrl+shift+End
  sleep 0.2
  xdotool key ctrl+v
  sleep 0.4
}

# The clipboard is emptied first: copying an empty box changes nothing.
copy_box() {  # copy_box X Y
  click "$1" "$2"
  set_clipboard ""
  xdotool key ctrl+Home ctrl+shift+End
  sleep 0.2
  xdotool key ctrl+c
  sleep 0.4
  timeout 10 xclip -o -selection clipboard 2>/dev/null | tr -d '\r' || true
}

window_close() {  # window_close APP_PID
  xdotool windowactivate --sync "$win" 2>/dev/null || true
  xdotool key alt+F4
  display_wait_for "$TIMEOUT" eval "! kill -0 $1 2>/dev/null" || fail "the program did not end after Alt+F4"
}
