#!/usr/bin/env bash
# The whole program, clicked: from the click on «перевести» to the first audible sample of the
# speech, next to paplay of the same speech decoded gaplessly to WAV (no decoding at all: the
# floor), in turns in the same run; and the program's resident memory while it speaks against
# just before the click. The program posts to the local service on loopback with the phrase table
# and the bundled speech, so that the time is the program's own (two posts, the file, the
# decoder start, the play) and not the engine's. On a private Xvfb with openbox and a private
# PulseAudio null sink, its monitor recorded (`media_bench listen`).
#   bash bench/media_program_bench.sh BUILD [ROUNDS]      (default 20)
# BUILD: a build with -DTOLMARO_BUILD_BENCH=ON; its tolmaro-offline posts to the port of its
# TOLMARO_LOCAL_SERVICE_PORT, where the service is started (choose a free one when configuring).
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(realpath "$1")
rounds=${2:-20}
port=$(sed -n 's/^TOLMARO_LOCAL_SERVICE_PORT:STRING=//p' "$build/CMakeCache.txt")
for tool in Xvfb openbox xdotool xclip mpg123 paplay; do
  command -v "$tool" >/dev/null || { echo "$tool is missing" >&2; exit 1; }
done

work=$(mktemp -d /tmp/tolmaro-media-program-bench.XXXXXX)
pids=()
source tests/support/private_pulse.sh
cleanup() {
  local pid
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  private_pulse_stop
  rm -rf "$work"
}
trap cleanup EXIT
private_pulse_start "$work/pulse" || { echo "no sound server: $private_pulse_error" >&2; exit 1; }

Xvfb -displayfd 9 -screen 0 1024x768x24 -nolisten tcp 9>"$work/display" 2>/dev/null &
pids+=($!)
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
export DISPLAY=":$(tr -d '\n' <"$work/display")" QT_QPA_PLATFORM=xcb
openbox >/dev/null 2>&1 &
pids+=($!)
for _ in $(seq 100); do
  xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id" && break
  sleep 0.1
done

"$build/tools/local-service/tolmaro-local-service" --port "$port" --phrase-table \
  --bundled-speech --quiet >"$work/service.out" 2>&1 &
pids+=($!)
for _ in $(seq 100); do grep -q "^listening" "$work/service.out" && break; sleep 0.1; done
grep -q "^listening" "$work/service.out" || { cat "$work/service.out" >&2; exit 1; }

mpg123 -q -w "$work/speech.wav" tools/local-service/speech.mp3

mkdir -p "$work/prog" "$work/run"
cp "$build/app/tolmaro-offline" "$work/prog/tolmaro"
(cd "$work/run" && exec "$work/prog/tolmaro") >"$work/program.log" 2>&1 &
app=$!
pids+=($app)
win=
for _ in $(seq 300); do
  win=$(xdotool search --onlyvisible --name "kelvo_Google Translate API" 2>/dev/null | head -1) &&
    [ -n "$win" ] && break
  sleep 0.1
done
[ -n "$win" ] || { echo "no window: $(cat "$work/program.log")" >&2; exit 1; }

# The source text (Russian to English, the start-up languages), then the pointer on the button.
xdotool mousemove --sync --window "$win" 330 262 click 1
sleep 0.3
printf '%s' "Привет, мир!" | xclip -i -quiet -selection clipboard >/dev/null 2>&1 &
pids+=($!)
sleep 0.3
xdotool mousemove --sync --window "$win" 100 50 click 1
xdotool key ctrl+a ctrl+v
sleep 0.3
xdotool mousemove --sync --window "$win" 112 227
sleep 0.3

rss() { sed -n 's/^VmRSS:[[:space:]]*\([0-9]*\).*/\1/p' "/proc/$app/status"; }
# Runs the listener, then COMMAND...; prints the milliseconds from just before COMMAND to the
# first sample heard ("-" when none came within 10 s).
timed() {
  local fifo=$work/listen.$RANDOM start heard
  mkfifo "$fifo"
  "$build/bench/media_bench" listen 10 >"$fifo" &
  local listener=$!
  exec 7<"$fifo"
  read -r _ <&7  # "ready"
  start=$(date +%s%N)
  "$@"
  read -r heard <&7 || heard=none
  exec 7<&-
  wait "$listener" 2>/dev/null || true
  rm -f "$fifo"
  if [ "$heard" = none ]; then echo "-"; else awk -v h="$heard" -v s="$start" 'BEGIN { printf "%.1f", (h - s) / 1e6 }'; fi
}
click() { xdotool click 1; }
idle_kb=$(rss)
program=() paplay_ms=() playing_kb=()
for ((i = 1; i <= rounds; i++)); do
  before=$(rss)
  program+=("$(timed click)")
  sleep 0.15
  playing_kb+=($(($(rss) - before)))
  sleep 1.5
  paplay_ms+=("$(timed paplay "$work/speech.wav")")
  sleep 0.5
done

median() { tr ' ' '\n' | grep -v '^-$' | sort -n | awk '{v[NR] = $1} END { print v[int((NR + 1) / 2)] }'; }
p90() {
  tr ' ' '\n' | grep -v '^-$' | sort -n |
    awk '{v[NR] = $1} END { i = int(0.9 * (NR - 1) + 1.5); if (i > NR) i = NR; print v[i] }'
}
echo "$rounds rounds, in turns; from the click (or paplay's start) to the first sample above 1000/32767"
echo "program: ${program[*]}"
echo "paplay:  ${paplay_ms[*]}"
pm=$(median <<<"${program[*]}") am=$(median <<<"${paplay_ms[*]}")
echo "click to sound: median $pm ms, p90 $(p90 <<<"${program[*]}") ms;" \
  "paplay: median $am ms, p90 $(p90 <<<"${paplay_ms[*]}") ms; ratio $(awk -v a="$pm" -v b="$am" 'BEGIN { printf "%.2f", a / b }')"
echo "program's resident memory before the first click: $idle_kb kB; grown while speaking (kB):" \
  "${playing_kb[*]} (median $(median <<<"${playing_kb[*]}"))"
