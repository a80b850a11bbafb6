#!/usr/bin/env bash
# The whole program on its own Xvfb display with openbox, posting to the local translation
# service on 127.0.0.1 (no other network), which translates with the real engine.
#
#   whole_program_test.sh SCENARIO PROGRAM SERVICE XPROBE XKB_GROUP PORT
#
# Scenarios:
#   translate       1. the first activation puts the focus into the source box: keys go there
#                      at once; 2. with "be" > "ru" a click on the translate button shows the
#                      engine's Russian translation of a Belarusian sentence in the output box,
#                      writes the speech file and plays it (heard on a PulseAudio null sink of
#                      the test's own, when pulseaudio is installed); 3. Enter twice in the source box translates
#                      without the button, and the source box holds its text without the first
#                      line break; 4. closing the window ends the program with exit code 0. The
#                      keymap has no Russian layout, so the keyboard group stays as it was.
#   russian-layout  the keymap holds English and Russian: the first activation locks the
#                      Russian group; the session's layouts stay as they were.
#   failure         the service answers the translation with 404: the output box is left
#                      empty, a box captioned with the program's title shows the status line
#                      with a final "." and copies itself with Ctrl+C; Enter closes it and the
#                      window goes on.
#   ru-en           the window's own pair, as the README's start command leaves it: the
#                      service started with nothing but its port serves ru > en with our own
#                      pair; a pasted Russian sentence and the button give English in the
#                      output box and no message box.
#   presses         for the soak (scripts/soak.sh), not a test of its own: against the
#                      service's phrase table, the translate button pressed E2E_PRESSES times
#                      (default 200) with speech off and as often with speech on, each press
#                      awaited (two posts answered); the program's open descriptors and resident
#                      memory printed as "sample ROUND PRESSES DESCRIPTORS KIB" every
#                      E2E_PRESS_SAMPLE presses (default 50) and after the first; then closed
#                      with Alt+F4 as a person would, and it must end with 0.
# The boxes are read as the user can: click, Ctrl+A, Ctrl+C, and the clipboard (xclip).
# With E2E_LOG_DIR set, the logs of the program and the service are copied there at the end.
set -euo pipefail

scenario=$1
program=$2
service=$3
xprobe=$4
xkb_group=$5
port=$6
TIMEOUT=60  # seconds for any one wait; generous for a loaded machine

fail() {
  echo "FAIL: $*" >&2
  if [ -s "${work:-}/program.log" ]; then
    echo "--- the program's output:" >&2
    tail -n 60 "$work/program.log" >&2
  fi
  # A picture of the screen for the one who reads the failure, when asked for one.
  if [ -n "${E2E_FAILURE_SHOT:-}" ] && command -v import >/dev/null; then
    import -window root "$E2E_FAILURE_SHOT" 2>/dev/null || true
  fi
  exit 1
}
note() { echo "[e2e] $*"; }

# In sanitizer builds: leaks of the system's sound and bus libraries are theirs, not ours.
export LSAN_OPTIONS="suppressions=$(cd "$(dirname "$0")" && pwd)/lsan.supp${LSAN_OPTIONS:+:$LSAN_OPTIONS}"

for tool in Xvfb openbox xdotool xclip; do
  command -v "$tool" >/dev/null || fail "$tool is missing: run scripts/setup-deps.sh"
done
. "$(dirname "$0")/../support/x_display.sh"

work=$(mktemp -d /tmp/tolmaro-e2e.XXXXXX)
pids=()
cleanup() {
  local pid
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  display_stop
  if [ -n "${E2E_LOG_DIR:-}" ]; then
    mkdir -p "$E2E_LOG_DIR"
    cp "$work/program.log" "$work/service.out" "$E2E_LOG_DIR/" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT

# Waits until COMMAND succeeds, at most TIMEOUT seconds.
wait_for() {
  local i
  for i in $(seq 1 $((TIMEOUT * 10))); do
    if "$@"; then return 0; fi
    sleep 0.1
  done
  return 1
}

# A display of our own (local socket only), with a window manager for frames and focus.
DISPLAY_TIMEOUT=$TIMEOUT display_start "$work" || fail "$display_error"
export QT_QPA_PLATFORM=xcb
note "display $DISPLAY"

case $scenario in
  translate | failure | ru-en | presses) ;;
  russian-layout)
    command -v setxkbmap >/dev/null || fail "setxkbmap is missing: run scripts/setup-deps.sh"
    setxkbmap -layout us,ru || fail "setxkbmap could not set the keymap"
    [ "$("$xkb_group")" = 0 ] || fail "the keymap does not start in its first group" ;;
  *) fail "unknown scenario $scenario" ;;
esac

# The local service on the port the offline program posts to.
faults=()
if [ "$scenario" = failure ]; then faults=(--status 404 --fault-on translate); fi
if [ "$scenario" = ru-en ]; then
  "$service" --list | grep -q "^ru-en rus-eng$" ||
    fail "the service finds no Russian to English pair of ours: $("$service" --list | head -3)"
fi
if [ "$scenario" = translate ]; then
  "$service" --list | grep -q "^be-ru " ||
    fail "the engine has no Belarusian to Russian pair: run scripts/setup-deps.sh"
fi
# The presses answer from the phrase table, so that their figures are the program's own and do
# not wait on the engine; the service's log of the posts counts the runs.
service_args=(--bundled-speech --quiet)
if [ "$scenario" = presses ]; then service_args=(--bundled-speech --phrase-table); fi
"$service" --port "$port" "${service_args[@]}" "${faults[@]}" >"$work/service.out" 2>&1 &
service_pid=$!
pids+=($service_pid)
# Listening, or ended (the port may be taken): either ends the wait.
service_up() {
  grep -q "^listening 127.0.0.1:$port" "$work/service.out" || ! kill -0 "$service_pid" 2>/dev/null
}
wait_for service_up && grep -q "^listening 127.0.0.1:$port" "$work/service.out" ||
  fail "the local service did not start: $(cat "$work/service.out")"

# The program in a folder of its own (it writes its manifest beside itself), started from
# another (the speech file lands in the current directory).
mkdir -p "$work/prog" "$work/run"
cp "$program" "$work/prog/tolmaro"
# Sound: a PulseAudio daemon of our own with a null sink, whose monitor is recorded while the
# speech should play.
hearing=0
if [ "$scenario" = translate ]; then
  source "$(dirname "$0")/../support/private_pulse.sh"
  if private_pulse_start "$work/pulse"; then
    pids+=("$private_pulse_pid")
    hearing=1
    # Recording from now on: the null sink takes up the recording's small latency only at its
    # next wake-up, up to 2 s away, and a speech played before that would be cut short.
    parec -d "$private_pulse_monitor" --raw --format=s16le --channels=1 --rate=16000 \
      --latency-msec=5 >"$work/heard.raw" 2>"$work/parec.log" &
    pids+=($!)
    recording_since=$SECONDS
  else
    note "the speech is not listened to: $private_pulse_error"
  fi
fi
(cd "$work/run" && exec "$work/prog/tolmaro") >"$work/program.log" 2>&1 &
app=$!
pids+=($app)

win=$(display_wait_window "kelvo_Google Translate API" "$TIMEOUT") ||
  fail "the window did not appear: $(cat "$work/program.log")"
focused() { [ "$(xdotool getwindowfocus 2>/dev/null)" = "$win" ]; }
wait_for focused || fail "the window did not take the focus"
note "window $win"

if [ "$scenario" = russian-layout ]; then
  russian() { [ "$("$xkb_group")" = 1 ]; }
  wait_for russian || fail "the Russian group was not locked (group $("$xkb_group"))"
  setxkbmap -query | grep -q "^layout: *us,ru$" || fail "the session's layouts changed"
  note "Russian layout: ok"
  "$xprobe" close "$win"
  wait_for eval '! kill -0 $app 2>/dev/null' || fail "the program did not end"
  echo "PASS"
  exit 0
fi
[ "$("$xkb_group")" = 0 ] || fail "the keyboard group changed on a keymap without Russian"

# Window-relative points inside the controls (device-independent pixels at scale 1).
SOURCE_BOX="100 50"
OUTPUT_BOX="100 160"
BUTTON="112 227"
BACKGROUND="330 262"
SOURCE_LANG="236 228"
TARGET_LANG="298 227"
SPEECH_BOX="60 254"

if [ "$scenario" = presses ]; then
  presses=${E2E_PRESSES:-200}
  every=${E2E_PRESS_SAMPLE:-50}
  posts() { grep -c '^POST /translate_[a-z_/]*: HTTP/1.0 200' "$work/service.out" || true; }
  sample() {  # ROUND PRESSES
    local fds rss
    fds=$(find "/proc/$app/fd" -mindepth 1 -maxdepth 1 2>/dev/null | wc -l || true)
    rss=$(sed -n 's/^VmRSS:[[:space:]]*\([0-9]*\).*/\1/p' "/proc/$app/status" 2>/dev/null || true)
    echo "sample $1 $2 $fds ${rss:-0}"
  }
  # One round: each press awaited (two posts) and followed by a pause longer than a double
  # click.
  press_answered() { got=$(($(posts) - base)); [ "$got" -ge $((press * 2)) ]; }
  press_round() {  # ROUND
    local press got base
    base=$(posts)
    xdotool mousemove --sync --window "$win" $BUTTON
    sleep 0.3
    for ((press = 1; press <= presses; press++)); do
      xdotool click 1
      TIMEOUT=30 wait_for press_answered ||
        fail "round $1: press $press brought no run within 30 s ($got posts answered)"
      if [ "$press" = 1 ] || [ $((press % every)) = 0 ]; then sample "$1" "$press"; fi
      sleep 0.45
    done
    note "round $1: $presses presses, $(($(posts) - base)) posts answered"
  }
  # A click on the bare background first (the first click of the test pointer can get lost),
  # then one on the speech check box (ticked at start): the first round runs without speech,
  # the program's own code alone; the second with speech again.
  xdotool mousemove --sync --window "$win" $BACKGROUND click 1
  sleep 0.5
  xdotool mousemove --sync --window "$win" $SPEECH_BOX click 1
  sleep 0.5
  press_round speech-off
  xdotool mousemove --sync --window "$win" $SPEECH_BOX click 1
  sleep 0.5
  press_round speech-on
  xdotool windowactivate --sync "$win" 2>/dev/null || true
  xdotool key --clearmodifiers alt+F4
  if ! wait_for eval '! kill -0 $app 2>/dev/null'; then
    if [ -n "${E2E_LOG_DIR:-}" ] && command -v gdb >/dev/null; then
      mkdir -p "$E2E_LOG_DIR"
      timeout 120 gdb -p "$app" -batch -ex "thread apply all bt" >"$E2E_LOG_DIR/hang-stacks.txt" 2>&1 || true
    fi
    fail "the program did not end after Alt+F4"
  fi
  status=0
  wait "$app" || status=$?
  [ "$status" = 0 ] || fail "exit code $status after Alt+F4"
  note "closed with exit code 0"
  echo "PASS"
  exit 0
fi

click() {
  xdotool mousemove --sync --window "$win" $1 $2
  sleep 0.2
  xdotool mousemove_relative --sync 1 1
  sleep 0.2
  xdotool click 1
  sleep 0.3
}

# The whole text of a box, as the clipboard gets it. The clipboard is emptied first, since
# copying an empty box changes nothing: an xclip of ours (in the foreground, so that it stays
# our child) serves the empty text until the program takes the clipboard over.
read_box() {
  printf '' | xclip -i -quiet -selection clipboard >/dev/null 2>&1 &
  pids+=($!)
  sleep 0.2
  click $1 $2
  xdotool key ctrl+a
  sleep 0.2
  xdotool key ctrl+c
  sleep 0.3
  timeout 10 xclip -o -selection clipboard 2>/dev/null || true
}

expect_box() {  # expect_box X Y EXPECTED WHAT
  local expected=$3 got=""
  for _ in $(seq 1 20); do
    read_box $1 $2 >"$work/clip"  # in this shell: its xclip stays a child of ours
    got=$(cat "$work/clip"; echo x)
    got=${got%x}
    [ "$got" = "$expected" ] && return 0
    sleep 1
  done
  fail "$4: expected $(printf %q "$expected"), got $(printf %q "$got")"
}

# The first click that the X server's test pointer makes in a window can get lost while the
# toolkit takes note of that pointer; one click on the window's bare background (right of the
# check box, no control there) goes first.
click $BACKGROUND

if [ "$scenario" = failure ]; then
  expect_box $OUTPUT_BOX $'тут результат перевода...\n' "output box before the run"
  click $BUTTON
  find_box() {
    box=$(xdotool search --onlyvisible --name "." 2>/dev/null | grep -vx "$win" | head -1)
    [ -n "$box" ]
  }
  wait_for find_box || fail "no message box appeared"
  box_focused() { [ "$(xdotool getwindowfocus 2>/dev/null)" = "$box" ]; }
  wait_for box_focused || fail "the message box did not take the focus"
  caption=$(xdotool getwindowname "$box")
  [ -n "$caption" ] || fail "the message box has no caption"
  sep=$'---------------------------\r\n'
  expected="${sep}${caption}"$'\r\n'"${sep}HTTP/1.0 404 Not Found."$'\r\n'"${sep}OK   "$'\r\n'"${sep}"
  xdotool key ctrl+c
  sleep 0.3
  copied=$(timeout 10 xclip -o -selection clipboard 2>/dev/null; echo x)
  copied=${copied%x}
  [ "$copied" = "$expected" ] ||
    fail "Ctrl+C in the box: expected $(printf %q "$expected"), got $(printf %q "$copied")"
  xdotool key Return
  box_gone() { ! xdotool search --onlyvisible --name "." 2>/dev/null | grep -qx "$box"; }
  wait_for box_gone || fail "Enter did not close the message box"
  expect_box $OUTPUT_BOX "" "output box after the failing run"
  note "failure box \"$caption\": ok"
  "$xprobe" close "$win"
  wait_for eval '! kill -0 $app 2>/dev/null' || fail "the program did not end"
  status=0
  wait "$app" || status=$?
  [ "$status" = 0 ] || fail "exit code $status after closing the window"
  echo "PASS"
  exit 0
fi

# Puts TEXT on the clipboard: an xclip of ours serves it until someone else takes it over.
# (Cyrillic goes in by pasting: xdotool types such characters by remapping keys on the fly,
# which loses a key now and then.)
put_clipboard() {
  printf '%s' "$1" | xclip -i -quiet -selection clipboard >/dev/null 2>&1 &
  pids+=($!)
  sleep 0.3
}

if [ "$scenario" = ru-en ]; then
  # The window opens on ru > en: only the text is replaced.
  put_clipboard "Мы живём в большом городе."
  xdotool key ctrl+a
  xdotool key ctrl+v
  sleep 0.3
  click $BUTTON
  # The program posts its text with every "." as "," (and the service keeps punctuation).
  expect_box $OUTPUT_BOX $'We live in the big city,\n' "ru > en translation after the button"
  if xdotool search --onlyvisible --name "." 2>/dev/null | grep -vqx "$win"; then
    fail "a message box appeared beside the translation"
  fi
  note "ru > en: ok"
  "$xprobe" close "$win"
  wait_for eval '! kill -0 $app 2>/dev/null' || fail "the program did not end"
  status=0
  wait "$app" || status=$?
  [ "$status" = 0 ] || fail "exit code $status after closing the window"
  echo "PASS"
  exit 0
fi

# 1. + 2. The focus is in the source box already: replace its text by pasting, pick the
# languages by typing into their fields, then the button.
put_clipboard "Добры дзень, як справы?"
xdotool key ctrl+a
xdotool key ctrl+v
click $SOURCE_LANG
xdotool key ctrl+a
xdotool type --delay 40 "be"
click $TARGET_LANG
xdotool key ctrl+a
xdotool type --delay 40 "ru"
sleep 0.3
if [ "$hearing" = 1 ]; then
  while [ $((SECONDS - recording_since)) -lt 3 ]; do sleep 0.2; done
  : >"$work/heard.raw"  # only what comes after the click
fi
click $BUTTON
expect_box $OUTPUT_BOX $'Хороший день, как дела?\n' "translation after the button"
test -s "$work/run/1.mp3" || fail "no speech file in the current directory"
if [ "$hearing" = 1 ]; then
  heard() { private_pulse_heard "$work/heard.raw"; }
  wait_for heard || fail "the speech was not heard on the sound server ($(stat -c %s \
    "$work/heard.raw") bytes recorded; $(cat "$work/parec.log"))"
  note "speech heard"
fi
note "button: ok"

# 3. Enter twice in the source box.
put_clipboard "Я жыву ў Мінску"
click $SOURCE_BOX
xdotool key ctrl+a
xdotool key ctrl+v
sleep 0.3
xdotool key --delay 60 Return Return
expect_box $OUTPUT_BOX $'Я живу в Минске\n' "translation after Enter, Enter"
expect_box $SOURCE_BOX "Я жыву ў Мінску" "source box after Enter, Enter"
note "double Enter: ok"

# 4. Close the window as its close box does; the program ends with 0.
"$xprobe" close "$win"
status=0
for _ in $(seq 1 $((TIMEOUT * 10))); do
  kill -0 "$app" 2>/dev/null || break
  sleep 0.1
done
kill -0 "$app" 2>/dev/null && fail "the program did not end after the window closed"
wait "$app" || status=$?
[ "$status" = 0 ] || fail "exit code $status after closing the window"
note "closed with exit code 0"
echo "PASS"
