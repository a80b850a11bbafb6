#!/usr/bin/env bash
# The Windows program (x86_64 tolmaro.exe) under wine64 on its own Xvfb display with openbox,
# driven with xdotool as a person does, posting to the local translation service on 127.0.0.1 (its phrase table).
#
#   wine_program_test.sh SCENARIO PROGRAM_EXE LOCAL_SERVICE READ_BOX_EXE LAME_PROBE_EXE PORT [SHOT]
#
# Scenarios:
#   translate  the window appears with its caption and the focus in the source box; Russian
#              text pasted into it; the button translates (the output box read back through the
#              clipboard), 1.mp3 is written and the decoder started (a lame.exe that records its
#              arguments); Russian text pasted again and Enter twice translates, the source box
#              keeping its text without the first line break; the manifest beside the program
#              holds its 529 bytes; Alt+F4 ends the program with exit code 0. With SHOT, a
#              picture of the screen after the first translation is saved there.
#   failure    the service answers the translation with 404: the output box is left empty, a
#              box owned by the window, captioned with the program's title and with the stop
#              icon, shows the status line with a final "."; Enter closes it, and the program
#              ends with 0.
#   long-paste  a text of 4,000 numbered lines (43,998 characters in the box) pasted into the
#              source box stays whole there; the button translates, and the translation of
#              every line, shown whole in the output box, shows that the service got it all.
#   no-service nothing listens on the port and no service lies beside the program: the offline
#              program's start of its local service fails, and the button ends at once in the
#              usual box (owned by the window, stop icon) saying in Russian that the service
#              could not be started, with its path; the output box stays empty.
#   startup-error  the manifest cannot be written (a folder has its name): the start-up report
#              shows in an owner-less box with the stop icon, and once Enter closes it the
#              program ends with 1 without showing its window.
# The Wine prefix is $TOLMARO_E2E_WINEPREFIX when set (made at its first use), else a new one
# in the work folder; its Wine server is the test's own and ends with it. The program runs with a Russian locale: Wine's ANSI code page is then Windows-1251.
set -euo pipefail

scenario=$1
program=$2
service=$3
read_box=$4
lame_probe=$5
port=$6
shot=${7:-}
TIMEOUT=60  # seconds for any one wait

fail() {
  echo "FAIL: $*" >&2
  [ -s "${work:-}/program.log" ] && { echo "--- the program's output:" >&2; tail -n 40 "$work/program.log" >&2; }
  exit 1
}
note() { echo "[wine-e2e] $*"; }

for tool in Xvfb openbox xdotool xclip; do
  command -v "$tool" >/dev/null || fail "$tool is missing: run scripts/setup-deps.sh"
done
wine=$(command -v wine64 || echo /usr/lib/wine/wine64)
wineserver=$(command -v wineserver || echo /usr/lib/wine/wineserver)
[ -x "$wine" ] || fail "wine64 is missing: run scripts/setup-deps.sh"
locale -a 2>/dev/null | grep -qix "ru_RU.utf8" || fail "the locale ru_RU.UTF-8 is missing"

. "$(dirname "$0")/../support/x_display.sh"

work=$(mktemp -d /tmp/tolmaro-wine-e2e.XXXXXX)
pids=()
own_prefix=
cleanup() {
  local pid
  if [ -n "$own_prefix" ]; then "$wineserver" -k 2>/dev/null || true; fi
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  display_stop
  rm -rf "$work"
}
trap cleanup EXIT

wait_for() {
  local i
  for i in $(seq 1 $((TIMEOUT * 10))); do
    if "$@"; then return 0; fi
    sleep 0.1
  done
  return 1
}

DISPLAY_TIMEOUT=$TIMEOUT display_start "$work" || fail "$display_error"

# A Wine server of its own, whose desktop process (and with it the clipboard) lives on this
# display: a server that others share may have its desktop on another display or on none.
export WINEPREFIX=${TOLMARO_E2E_WINEPREFIX:-$work/prefix}
own_prefix=1
export WINEDEBUG=${WINEDEBUG:--all}
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=}
export LANG=ru_RU.UTF-8 LC_ALL=ru_RU.UTF-8
mkdir -p "$WINEPREFIX"
"$wineserver" -k 2>/dev/null || true  # a server left from an earlier run goes
"$wineserver" -p  # one server for every Wine process of this test
note "display $DISPLAY, prefix $WINEPREFIX"

faults=()
if [ "$scenario" = failure ]; then faults=(--status 404 --fault-on translate); fi
if [ "$scenario" = no-service ]; then
  python3 -c 'import socket, sys; sys.exit(socket.socket().connect_ex(("127.0.0.1", int(sys.argv[1]))) == 0)' \
    "$port" || fail "something listens on 127.0.0.1:$port"
else
  "$service" --port "$port" --phrase-table --bundled-speech --quiet "${faults[@]}" \
    >"$work/service.out" 2>&1 &
  pids+=($!)
  wait_for grep -q "^listening 127.0.0.1:$port" "$work/service.out" ||
    fail "the local service did not start: $(cat "$work/service.out")"
fi

# The program in a folder of its own (it writes its manifest beside itself), started from
# another, where the speech file lands and the decoder is found.
mkdir -p "$work/prog" "$work/run"
cp "$program" "$work/prog/tolmaro.exe"
cp "$lame_probe" "$work/run/lame.exe"
if [ "$scenario" = startup-error ]; then mkdir "$work/prog/tolmaro.exe.manifest"; fi
export TOLMARO_PROBE_OUT="Z:${work//\//\\}\\lame.txt"
(cd "$work/run" && exec "$wine" "$work/prog/tolmaro.exe") >"$work/program.log" 2>&1 &
app=$!
pids+=($app)

box_text() { "$wine" "$read_box" >"$work/box.txt" 2>/dev/null; }
box_gone() { ! "$wine" "$read_box" >/dev/null 2>&1; }

if [ "$scenario" = startup-error ]; then
  wait_for box_text || fail "no start-up report appeared"
  box=$(iconv -f CP1251 -t UTF-8 <"$work/box.txt" | tr -d '\r')
  note "box: $(echo "$box" | tr '\n' '|')"
  [ "$(echo "$box" | sed -n 1p)" = "Application Error" ] || fail "caption of the report: $box"
  echo "$box" | sed -n 2p | grep -q "^Exception EFCreateError in module tolmaro.exe at [0-9A-F]\{8\}\.$" ||
    fail "first line of the report: $box"
  [ "$(echo "$box" | tail -n 1)" = "owner=0 stop=1" ] || fail "owner or icon of the report: $box"
  box_window=$(xdotool search --onlyvisible --name "^Application Error$" 2>/dev/null | head -1)
  [ -n "$box_window" ] && xdotool windowactivate --sync "$box_window" 2>/dev/null || true
  xdotool key Return
  wait_for box_gone || fail "Enter did not close the report"
  wait_for eval '! kill -0 $app 2>/dev/null' || fail "the program did not end after the report"
  status=0
  wait "$app" || status=$?
  [ "$status" = 1 ] || fail "exit code $status after the report"
  xdotool search --name "kelvo_Google Translate API" >/dev/null 2>&1 && fail "the window was made"
  note "start-up report: ok, exit code 1"
  echo "PASS"
  exit 0
fi

win=$(display_wait_window "kelvo_Google Translate API" "$TIMEOUT") ||
  fail "the window did not appear"
caption=$(xdotool getwindowname "$win")
[ "$caption" = "  kelvo_Google Translate API" ] || fail "caption $(printf %q "$caption")"
note "window $win: \"$caption\""
focused() { [ "$(xdotool getwindowfocus 2>/dev/null)" = "$win" ]; }
wait_for focused || { xdotool windowactivate "$win" 2>/dev/null || true; wait_for focused; } ||
  fail "the window did not take the focus"

# The clipboard is emptied first: copying an empty box changes nothing. An xclip of ours serves
# the text until the program takes the clipboard over.
set_clipboard() {
  printf '%s' "$1" | xclip -i -quiet -selection clipboard >/dev/null 2>&1 &
  pids+=($!)
  sleep 0.3
}
# Select the whole box (Wine's boxes take no Ctrl+A) and copy it.
copy_focused_box() {
  set_clipboard ""
  xdotool key ctrl+Home ctrl+shift+End
  sleep 0.2
  xdotool key ctrl+c
  sleep 0.4
  timeout 10 xclip -o -selection clipboard 2>/dev/null || true
}
click() {
  xdotool mousemove --sync --window "$win" $1 $2
  sleep 0.2
  xdotool click 1
  sleep 0.3
}
# Points inside the controls, relative to the window's client area (below Wine's caption).
caption_height() {
  local geometry
  geometry=$(xdotool getwindowgeometry "$win" | sed -n 's/.*Geometry: [0-9]*x\([0-9]*\).*/\1/p')
  echo $((geometry - 269))
}
dy=$(caption_height)
[ "$dy" -ge 0 ] || dy=0
SOURCE_BOX="100 $((50 + dy))"
OUTPUT_BOX="100 $((160 + dy))"
BUTTON="112 $((227 + dy))"

expect_output() {  # expect_output EXPECTED WHAT
  local got=""
  for _ in $(seq 1 20); do
    click $OUTPUT_BOX
    got=$(copy_focused_box; echo x)
    got=${got%x}
    got=${got//$'\r'/}
    [ "$got" = "$1" ] && return 0
    sleep 1
  done
  fail "$2: expected $(printf %q "$1"), got $(printf %q "$got")"
}

# Pastes the text into the source box in place of what it holds.
paste_source() {
  click $SOURCE_BOX
  set_clipboard "$1"
  xdotool key ctrl+Home ctrl+shift+End
  sleep 0.2
  xdotool key ctrl+v
  sleep 0.4
}

if [ "$scenario" = no-service ]; then
  paste_source "привет мир"
  click $BUTTON
  wait_for box_text || fail "no message box appeared"
  box=$(iconv -f CP1251 -t UTF-8 <"$work/box.txt" | tr -d '\r')
  note "box: $(echo "$box" | tr '\n' '|')"
  prog_path="Z:${work//\//\\}\\prog\\tolmaro-local-service.exe"
  [ "$(echo "$box" | sed -n 1p)" = tolmaro ] || fail "caption of the box: $box"
  case "$(echo "$box" | sed -n 2p)" in
    "Не удалось запустить локальную службу перевода $prog_path: "?*.) ;;
    *) fail "the box: $box" ;;
  esac
  [ "$(echo "$box" | tail -n 1)" = "owner=1 stop=1" ] || fail "owner or icon of the box: $box"
  xdotool key Return
  wait_for box_gone || fail "Enter did not close the message box"
  expect_output "" "output box after the failing run"
elif [ "$scenario" = failure ]; then
  paste_source "привет мир"
  click $BUTTON
  wait_for box_text || fail "no message box appeared"
  # Windows-1251 from the reader, as UTF-8 for the comparison.
  box=$(iconv -f CP1251 -t UTF-8 <"$work/box.txt" | tr -d '\r')
  expected=$'tolmaro\nHTTP/1.0 404 Not Found.\nowner=1 stop=1'
  [ "$box" = "$expected" ] || fail "the box: expected $(printf %q "$expected"), got $(printf %q "$box")"
  note "box: $(echo "$box" | tr '\n' '|')"
  xdotool key Return
  wait_for box_gone || fail "Enter did not close the message box"
  expect_output "" "output box after the failing run"
elif [ "$scenario" = long-paste ]; then
  # Longer than the 30,000 characters that the system's boxes take unless told otherwise.
  long=$(seq -f '%05g мир' 1 4000)
  paste_source "$long"
  click $SOURCE_BOX
  source=$(copy_focused_box)
  source=${source//$'\r'/}
  [ "$source" = "$long" ] ||
    fail "source box after the paste: ${#source} characters of ${#long} (line breaks as one)"
  click $BUTTON
  # The line breaks reach the service as blanks; its phrase table keeps the numbers. Every
  # line's translation, in order, shows that the whole text reached it.
  expected=$(seq -f '%05g world' 1 4000 | tr '\n' ' ')
  expected="${expected% }"$'\n'
  for _ in $(seq 1 20); do
    click $OUTPUT_BOX
    got=$(copy_focused_box; echo x)
    got=${got%x}
    got=${got//$'\r'/}
    [ "$got" = "$expected" ] && break
    sleep 1
  done
  [ "$got" = "$expected" ] ||
    fail "output box: ${#got} characters of ${#expected}, ending $(printf %q "${got: -40}")"
  note "long paste: ${#long} characters (line breaks as one) posted and translated whole"
else
  # The focus is in the source box from the first activation: paste replaces its text.
  paste_source "привет мир"
  click $BUTTON
  expect_output $'hello world\n' "translation after the button"
  test -s "$work/run/1.mp3" || fail "no speech file in the current folder"
  wait_for test -s "$work/lame.txt" || fail "the decoder was not started"
  grep -q "^arg=1.mp3$" "$work/lame.txt" || fail "decoder arguments: $(cat "$work/lame.txt")"
  note "button: ok; decoder started with $(grep '^arg=' "$work/lame.txt" | tr '\n' ' ')"
  if [ -n "$shot" ] && command -v import >/dev/null; then
    import -window root "$shot" && note "screenshot $shot"
  fi

  paste_source "спасибо"
  xdotool key End
  xdotool key --delay 60 Return Return
  expect_output $'thank you\n' "translation after Enter, Enter"
  click $SOURCE_BOX
  source=$(copy_focused_box)
  [ "$source" = "спасибо" ] || fail "source box after Enter, Enter: $(printf %q "$source")"
  note "double Enter: ok"

  manifest="$work/prog/tolmaro.exe.manifest"
  [ "$(stat -c %s "$manifest")" = 529 ] || fail "manifest of $(stat -c %s "$manifest") bytes"
  cmp -s "$manifest" "$(dirname "$0")/../app/golden/tolmaro.manifest" ||
    fail "the manifest differs from tests/app/golden/tolmaro.manifest"
  note "manifest: 529 bytes"
fi

# Alt+F4 in the active window closes it; the program ends with 0.
xdotool windowactivate --sync "$win" 2>/dev/null || true
xdotool key alt+F4
wait_for eval '! kill -0 $app 2>/dev/null' || fail "the program did not end after Alt+F4"
status=0
wait "$app" || status=$?
[ "$status" = 0 ] || fail "exit code $status after the window closed"
note "closed with exit code 0"
echo "PASS"
