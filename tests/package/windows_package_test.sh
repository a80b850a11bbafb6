#!/usr/bin/env bash
# The Windows downloads as a user gets them (scripts/package-windows.sh makes them), each
# unzipped afresh:
#   i686    the folder holds the three programs, LAME's licence and source note and README.txt
#           (UTF-8 with a byte-order mark, CR LF); the programs are PE32 (i386) and import from
#           the system's DLLs only.
#   x86_64  the same folder (with the offline part when the zip has it: the local service, the
#           engine, the data, their licences and source notes) and PE32+ (amd64) checks; then, under wine64 on an Xvfb display of
#           its own, tolmaro-offline.exe started in its folder translates against the local
#           translation service (its phrase table, speech from espeak-ng and lame), writes 1.mp3
#           there, and the bundled lame.exe decodes that into 1.wav: a valid WAV as long as the
#           speech (this machine's lame decodes the same 1.mp3 for the comparison).
#
#   windows_package_test.sh DIST_DIR LOCAL_SERVICE PORT
# PORT is the one the x86_64 tolmaro-offline.exe posts to. The Wine prefix is
# $TOLMARO_PACKAGE_WINEPREFIX when set (made at its first use), else a new one.
set -euo pipefail

dist=$1
service=$2
port=$3
here=$(cd "$(dirname "$0")" && pwd)
check_pe=$here/../app/win32/check_pe.py
# shellcheck source=../support/x_display.sh
. "$here/../support/x_display.sh"
TIMEOUT=60

fail() {
  echo "FAIL [windows package]: $*" >&2
  [ -s "${work:-}/program.log" ] && { echo "--- the program's output:" >&2; tail -n 30 "$work/program.log" >&2; }
  exit 1
}
note() { echo "[windows package] $*"; }

for tool in Xvfb openbox xdotool xclip python3 lame espeak-ng; do
  command -v "$tool" >/dev/null || fail "$tool is missing: run scripts/setup-deps.sh"
done

work=$(mktemp -d /tmp/tolmaro-package-test.XXXXXX)
# shellcheck source=wine_window.sh
. "$here/wine_window.sh"

# unpack ARCH MACHINE: unzips the one zip of ARCH into $work/ARCH and checks its folder; sets
# $folder.
unpack() {
  local arch=$1 machine=$2 zips
  zips=("$dist"/tolmaro-*-windows-"$arch".zip)
  [ ${#zips[@]} = 1 ] && [ -f "${zips[0]}" ] || fail "not one zip for $arch in $dist: ${zips[*]}"
  mkdir -p "$work/$arch"
  python3 -m zipfile -e "${zips[0]}" "$work/$arch" || fail "cannot unzip ${zips[0]}"
  local top
  top=$(ls -A "$work/$arch")
  [ "$top" = "$(basename "${zips[0]}" .zip)" ] ||
    fail "${zips[0]} holds $(printf %q "$top"), not one folder named after the zip"
  folder="$work/$arch/$top"
  local expected=$'LAME-COPYING.txt\nLAME-SOURCE.txt\nREADME.txt\nlame.exe\ntolmaro-offline.exe\ntolmaro.exe'
  # The offline part, when the zip was made with it (x86_64; windows_offline_test.sh runs it).
  if [ -e "$folder/tolmaro-local-service.exe" ]; then
    expected+=$'\nDATA-SOURCE.txt\nENGINE-SOURCE.txt\nGPL-2.txt\nGPL-3.txt\nLGPL-2.1.txt'
    expected+=$'\ndata\nengine\nlicences\ntolmaro-local-service.exe'
  fi
  [ "$(cd "$folder" && LC_ALL=C ls)" = "$(LC_ALL=C sort <<<"$expected")" ] ||
    fail "the $arch folder holds: $(cd "$folder" && ls | tr '\n' ' ')"
  python3 "$check_pe" --machine "$machine" "$folder"/*.exe || fail "$arch executables"
  python3 - "$folder" "$port" <<'PY' || fail "the $arch text files"
import pathlib, re, sys
folder, port = pathlib.Path(sys.argv[1]), sys.argv[2]
readme = (folder / "README.txt").read_bytes()
assert readme.startswith(b"\xef\xbb\xbf"), "README.txt has no UTF-8 byte-order mark"
for name in ("README.txt", "LAME-COPYING.txt", "LAME-SOURCE.txt"):
    data = (folder / name).read_bytes()
    assert data.count(b"\n") > 5 and data.count(b"\n") == data.count(b"\r\n"), name + ": not CR LF"
text = readme[3:].decode("utf-8")
assert "127.0.0.1:" + port in text, "README.txt names another port than " + port
assert not re.search(r"@[A-Z_]+@", text), "README.txt keeps a placeholder"
assert "Что в папке" in text and "What is in the folder" in text, "README.txt lacks a language"
assert "GNU LIBRARY GENERAL PUBLIC LICENSE" in (folder / "LAME-COPYING.txt").read_text(), "COPYING"
assert "lame_3.100" in (folder / "LAME-SOURCE.txt").read_text(), "LAME-SOURCE.txt"
PY
  note "$arch: $(basename "${zips[0]}") ($(stat -c %s "${zips[0]}") bytes): folder ok"
}

unpack i686 i386
unpack x86_64 amd64

# --- x86_64 under Wine -------------------------------------------------------------------------
DISPLAY_TIMEOUT=$TIMEOUT display_start "$work" || fail "$display_error"
wine_start

"$service" --port "$port" --phrase-table --quiet >"$work/service.out" 2>&1 &
pids+=($!)
display_wait_for "$TIMEOUT" grep -q "^listening 127.0.0.1:$port" "$work/service.out" ||
  fail "the local service did not start: $(cat "$work/service.out")"

# Started in its own folder, as Explorer starts it.
(cd "$folder" && exec "$wine" ./tolmaro-offline.exe) >"$work/program.log" 2>&1 &
app=$!
pids+=("$app")
window_open

# The start-up choice is "ru" > "en": the phrase table's direction.
paste_at 100 50 "привет мир"
click 112 227
got=""
for _ in $(seq 1 20); do
  got=$(copy_box 100 160)
  [ "$got" = "hello world" ] && break
  sleep 1
done
[ "$got" = "hello world" ] || fail "the output box holds $(printf %q "$got"), not the translation"
note "translated: $got"

test -s "$folder/1.mp3" || fail "no 1.mp3 in the program's folder"
# lame.exe writes 1.wav as it decodes: done once its size stays put and its header is whole.
wav_done() {
  [ -s "$folder/1.wav" ] || return 1
  local size
  size=$(stat -c %s "$folder/1.wav")
  sleep 0.5
  [ "$size" = "$(stat -c %s "$folder/1.wav")" ] && [ "$size" -gt 44 ]
}
display_wait_for "$TIMEOUT" wav_done || fail "the bundled lame.exe wrote no 1.wav beside 1.mp3"
cp "$folder/1.mp3" "$work/speech.mp3"
lame --quiet --decode "$work/speech.mp3" "$work/reference.wav" || fail "this machine's lame cannot decode 1.mp3"
python3 - "$folder/1.wav" "$work/reference.wav" <<'PY' || fail "1.wav"
import sys, wave
def frames(path):
    with wave.open(path, "rb") as w:
        return w.getnchannels(), w.getframerate(), w.getnframes()
got, ref = frames(sys.argv[1]), frames(sys.argv[2])
channels, rate, n = got
assert (channels, rate) == ref[:2], "1.wav is %r, the speech %r" % (got, ref)
assert n > rate // 4, "1.wav holds %d frames at %d Hz" % (n, rate)
# One MP3 frame (1152 samples) either way.
assert abs(n - ref[2]) <= 1152, "1.wav holds %d frames, the speech %d" % (n, ref[2])
print("[windows package] 1.wav: %d channel(s), %d Hz, %.2f s (the speech: %.2f s)"
      % (channels, rate, n / rate, ref[2] / rate))
PY

window_close "$app"
note "PASS"
