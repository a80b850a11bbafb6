#!/usr/bin/env bash
# The x86_64 Windows download translating on its own, as a user runs it: the zip made with the
# offline part (TOLMARO_WINDOWS_ENGINE=... scripts/package-windows.sh) unzipped afresh into a
# scratch folder; with nothing listening on 127.0.0.1:PORT, tolmaro-offline.exe started in its
# folder under wine64 on an Xvfb display of its own (openbox as window manager) starts the
# local service from its folder; «Мы живём в большом городе.» is pasted into the source box,
# ru > en translated with the button (English, and no message box), then a Belarusian sentence
# be > ru (Russian); 1.mp3, written beside the program, is decoded by the bundled lame.exe;
# Alt+F4 closes the window, and within 10 s no process started from the folder is left (the
# program, the service, the engine's stages).
#
#   windows_offline_test.sh DIST_DIR PORT [LINUX_BUILD]
#
# PORT is the one the zip's programs were built with (TOLMARO_LOCAL_SERVICE_PORT, 28080 by
# default). With LINUX_BUILD, the Linux service of that build answers the same requests on
# PORT+1 (the text as the program posts it) and the window's translations must be the same. The Wine prefix is
# $TOLMARO_PACKAGE_WINEPREFIX when set, else a new one in the scratch folder. Prints, without
# judging them, the time from the start of tolmaro-offline.exe to the first translation, the
# median of 10 translations posted to the warm service, and the memory of the processes
# started from the folder.
set -euo pipefail

dist=$1
port=$2
linux=${3:-}
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=../support/x_display.sh
. "$here/../support/x_display.sh"
TIMEOUT=60
RU_SOURCE="Мы живём в большом городе."
BE_SOURCE="Мы жывём у вялікім горадзе."

fail() {
  echo "FAIL [windows offline]: $*" >&2
  [ -s "${work:-}/program.log" ] && { echo "--- the program's output:" >&2; tail -n 30 "$work/program.log" >&2; }
  exit 1
}
note() { echo "[windows offline] $*"; }

for tool in Xvfb openbox xdotool xclip xprop python3; do
  command -v "$tool" >/dev/null || fail "$tool is missing: run scripts/setup-deps.sh"
done

work=$(mktemp -d /tmp/tolmaro-offline-test.XXXXXX)
tag=$(basename "$work")  # in the command line of every process started from the folder
# shellcheck source=wine_window.sh
. "$here/wine_window.sh"

# The processes started from the unzipped folder: "PID NAME" lines.
ours() {
  local dir pid line
  for dir in /proc/[0-9]*; do
    pid=${dir#/proc/}
    line=$(tr '\0' ' ' 2>/dev/null <"$dir/cmdline") || continue
    case $line in
      *"$tag"*.exe*|*"$tag"*.EXE*)
        echo "$pid $(sed 's/ .*//; s/.*[\\/]//' <<<"$line")" ;;
    esac
  done
}
listening() { (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null; }

# --- The folder ----------------------------------------------------------------------------------
zips=("$dist"/tolmaro-*-windows-x86_64.zip)
[ ${#zips[@]} = 1 ] && [ -f "${zips[0]}" ] || fail "not one x86_64 zip in $dist: ${zips[*]}"
mkdir -p "$work/unzip"
python3 -m zipfile -e "${zips[0]}" "$work/unzip" || fail "cannot unzip ${zips[0]}"
folder="$work/unzip/$(basename "${zips[0]}" .zip)"
for file in tolmaro-offline.exe tolmaro-local-service.exe lame.exe engine/lt-proc.exe \
            engine/tolmaro-best-readings.exe engine/icudt72l.dat engine/espeak-ng-data/phontab \
            data/modes/rus-eng.mode data/modes/bel-rus.mode GPL-3.txt; do
  [ -e "$folder/$file" ] || fail "the zip has no $file: not made with the offline part?"
done
note "$(basename "${zips[0]}"): $(stat -c %s "${zips[0]}") bytes, $(du -sb "$folder" | cut -f1) bytes unzipped"
! listening "$port" || fail "something listens on 127.0.0.1:$port already"

# --- The Linux service's answers, for the comparison ----------------------------------------------
post() {  # post PORT SL TL TEXT: prints "STATUS TRANSLATION"
  printf '%s' "$4" | python3 "$here/../../tools/rus-eng/tests/post.py" "$1" "$2" "$3" "$work/post.out" &&
    cat "$work/post.out"
}
expected_ru_en='' expected_be_ru=''
if [ -n "$linux" ]; then
  "$linux/tools/local-service/tolmaro-local-service" --port $((port + 1)) --quiet \
    >"$work/linux-service.out" 2>&1 &
  pids+=($!)
  display_wait_for "$TIMEOUT" grep -q "^listening" "$work/linux-service.out" ||
    fail "the Linux service did not start: $(cat "$work/linux-service.out")"
  # As the program posts the text: a dot becomes a comma.
  expected_ru_en=$(post $((port + 1)) ru en "${RU_SOURCE//./,}")
  expected_be_ru=$(post $((port + 1)) be ru "${BE_SOURCE//./,}")
  [ "${expected_ru_en%% *}" = 200 ] && [ "${expected_be_ru%% *}" = 200 ] ||
    fail "the Linux service answered: $expected_ru_en / $expected_be_ru"
  expected_ru_en=${expected_ru_en#200 } expected_be_ru=${expected_be_ru#200 }
  note "the Linux service: ru > en \"$expected_ru_en\"; be > ru \"$expected_be_ru\""
fi

# --- Wine and the display ------------------------------------------------------------------------
DISPLAY_TIMEOUT=$TIMEOUT display_start "$work" || fail "$display_error"
wine_start

# --- The window ----------------------------------------------------------------------------------
start_ns=$(date +%s%N)
(cd "$folder" && exec "$wine" "$folder/tolmaro-offline.exe") >"$work/program.log" 2>&1 &
app=$!
pids+=("$app")
window_open
window_ms=$(((window_shown_ns - start_ns) / 1000000))
# A message box is a visible window owned by another (the program's boxes are owned by its
# window): none may show.
no_box() {
  local id
  for id in $(xdotool search --onlyvisible --name . 2>/dev/null || true); do
    [ "$id" != "$win" ] || continue
    if xprop -id "$id" WM_TRANSIENT_FOR 2>/dev/null | grep -q "window id"; then
      fail "a message box \"$(xdotool getwindowname "$id" 2>/dev/null)\" shows"
    fi
  done
}
# Translates with the button and prints the output box once it holds something other than
# BEFORE (what it held before the press).
translate() {  # translate BEFORE
  local got="" i
  click 112 227
  for ((i = 0; i < TIMEOUT; i++)); do
    sleep 0.5
    no_box
    got=$(copy_box 100 160)
    got=${got%$'\n'}
    [ -n "$got" ] && [ "$got" != "$1" ] && break
  done
  no_box
  [ -n "$got" ] && [ "$got" != "$1" ] || fail "no translation within $TIMEOUT s"
  printf '%s' "$got"
}

# ru > en, the start-up choice, pressed at once: the press waits for the service.
paste_at 100 50 "$RU_SOURCE"
got=$(translate "тут результат перевода...")
first_ms=$((($(date +%s%N) - start_ns) / 1000000))
# The box is read about every 1.5 s; the speech file, written just after the translation came,
# dates it closer.
speech_ms=
written=$(LC_ALL=C stat -c %.9Y "$folder/1.mp3" 2>/dev/null | tr -d . || true)
if [ -n "$written" ] && [ "$written" -gt "$start_ns" ]; then
  speech_ms=$(((written - start_ns) / 1000000))
fi
note "ru > en: \"$got\" (from the start: the window after $window_ms ms, 1.mp3 of this" \
  "translation written after ${speech_ms:-?} ms, the translation read from the box after $first_ms ms)"
if [ -n "$expected_ru_en" ]; then
  [ "$got" = "$expected_ru_en" ] || fail "ru > en gave \"$got\", the Linux service \"$expected_ru_en\""
else
  grep -q '[A-Za-z]' <<<"$got" && ! grep -q '[А-Яа-яЁё]' <<<"$got" || fail "ru > en is not English: $got"
fi
listening "$port" || fail "no service listens on 127.0.0.1:$port"

# be > ru: the languages typed into the two lists.
paste_at 244 228 be
paste_at 307 227 ru
paste_at 100 50 "$BE_SOURCE"
got=$(translate "$got")
note "be > ru: \"$got\""
if [ -n "$expected_be_ru" ]; then
  [ "$got" = "$expected_be_ru" ] || fail "be > ru gave \"$got\", the Linux service \"$expected_be_ru\""
else
  grep -q '[А-Яа-я]' <<<"$got" && [ "$got" != "$BE_SOURCE" ] || fail "be > ru gave: $got"
fi

# --- Speech: 1.mp3 beside the program, decoded by the bundled lame.exe --------------------------
display_wait_for "$TIMEOUT" test -s "$folder/1.mp3" || fail "no 1.mp3 in the program's folder"
sleep 1
cp "$folder/1.mp3" "$work/speech.mp3"
mkdir -p "$work/decode"
cp "$folder/1.mp3" "$work/decode/speech.mp3"
(cd "$work/decode" && timeout "$TIMEOUT" "$wine" "$folder/lame.exe" --quiet --decode speech.mp3 speech.wav) \
  >"$work/lame.log" 2>&1 || fail "the bundled lame.exe could not decode 1.mp3: $(tail -n 5 "$work/lame.log")"
python3 - "$work/decode/speech.wav" <<'PY' || fail "the decoded speech"
import sys, wave
with wave.open(sys.argv[1], "rb") as w:
    rate, n = w.getframerate(), w.getnframes()
assert n > rate // 4, "%d frames at %d Hz" % (n, rate)
print("[windows offline] 1.mp3: decoded by the bundled lame.exe, %.2f s at %d Hz" % (n / rate, rate))
PY

# --- Figures (printed, not judged) --------------------------------------------------------------
python3 - "$port" "${RU_SOURCE//./,}" <<'PY' || fail "the warm service"
import http.client, statistics, sys, time, urllib.parse
port, text = sys.argv[1:3]
body = urllib.parse.urlencode({"ie": "UTF-8", "text": text, "sl": "ru", "tl": "en", "client": "x"})
times = []
for _ in range(10):
    start = time.monotonic()
    c = http.client.HTTPConnection("127.0.0.1", int(port), timeout=30)
    c.request("POST", "/translate_a/t", body, {"Content-Type": "application/x-www-form-urlencoded"})
    r = c.getresponse()
    r.read()
    c.close()
    times.append((time.monotonic() - start) * 1000)
    assert r.status == 200, r.status
print("[windows offline] warm ru > en posted to the service: median %.1f ms of 10 (%.1f-%.1f)"
      % (statistics.median(times), min(times), max(times)))
PY
rss=0 program_rss=0 count=0
while read -r pid name; do
  kb=$(sed -n 's/^VmRSS:[^0-9]*\([0-9]*\).*/\1/p' "/proc/$pid/status" 2>/dev/null || true)
  kb=${kb:-0}
  if [ "$name" = tolmaro-offline.exe ]; then program_rss=$kb; else rss=$((rss + kb)) count=$((count + 1)); fi
  echo "$kb kB $name"
done < <(ours) >"$work/memory.txt"
note "memory (resident, each Wine process counted whole): tolmaro-offline.exe $((program_rss / 1024)) MB;" \
  "the service and its stages, $count processes (pipelines ru > en and be > ru): $((rss / 1024)) MB"
sort -n -r "$work/memory.txt" | head -n 8 | sed 's/^/  /'

# --- Closing ------------------------------------------------------------------------------------
window_close "$app"
closed=$(date +%s%N)
display_wait_for 10 eval '[ -z "$(ours)" ]' ||
  fail "10 s after the window closed these are left: $(ours | tr '\n' ' ')"
note "no process of ours left $((($(date +%s%N) - closed) / 1000000)) ms after the program ended"
display_wait_for 10 eval '! listening $port' || fail "127.0.0.1:$port still listens"
note "PASS"
