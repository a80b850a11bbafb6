#!/usr/bin/env bash
# The Linux install as a user gets it, with no source tree or run.sh involved: `cmake --install`
# into a fresh prefix, the installed local translation service started socket-activated from
# its installed units (systemd-socket-activate stands in for the user's service manager: it
# listens on the .socket unit's ListenStream and runs the .service unit's ExecStart at the first
# connection, handing over the socket), and the installed offline program started as its
# desktop entry says (Exec= in Path=), on an Xvfb display of its own with openbox. Its "be" >
# "ru" translation must reach the output box, 1.mp3 land in the program's folder, and the
# process behind the listening socket then be the installed service.
#
#   installed_program_test.sh BUILD_DIR XPROBE
set -euo pipefail

build=$1
xprobe=$2
TIMEOUT=60

fail() {
  echo "FAIL [installed]: $*" >&2
  for log in activate.log program.log; do
    [ -s "${work:-}/$log" ] && { echo "--- $log:" >&2; tail -n 30 "$work/$log" >&2; }
  done
  exit 1
}
note() { echo "[installed] $*"; }

# In sanitizer builds: leaks of the system's sound and bus libraries are theirs, not ours.
export LSAN_OPTIONS="suppressions=$(cd "$(dirname "$0")" && pwd)/lsan.supp${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
# shellcheck source=../support/x_display.sh
. "$(cd "$(dirname "$0")" && pwd)/../support/x_display.sh"

for tool in systemd-socket-activate systemd-analyze Xvfb openbox xdotool xclip python3; do
  command -v "$tool" >/dev/null || fail "$tool is missing: run scripts/setup-deps.sh"
done

work=$(mktemp -d /tmp/tolmaro-installed.XXXXXX)
pids=()
cleanup() {
  local pid
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  display_stop
  rm -rf "$work"
}
trap cleanup EXIT

prefix="$work/prefix"
cmake --install "$build" --prefix "$prefix" >"$work/install.log" 2>&1 ||
  { cat "$work/install.log" >&2; fail "cmake --install failed"; }
units="$prefix/share/systemd/user"
entry="$prefix/share/applications/tolmaro-offline.desktop"
for file in "$units/tolmaro-local-service.socket" "$units/tolmaro-local-service.service" "$entry"; do
  [ -f "$file" ] || fail "not installed: ${file#"$prefix"/}"
done

# The units as systemd reads them (syntax, the command there to run).
(cd "$units" && timeout 60 systemd-analyze verify --man=no tolmaro-local-service.socket \
   tolmaro-local-service.service) >"$work/verify.log" 2>&1 ||
  fail "systemd-analyze verify: $(cat "$work/verify.log")"

# The units' address and command, and the desktop entry's command and folder, read as systemd
# and the menu read them (the prefix is a plain path: quotes are the only escaping it needs).
listen=$(sed -n 's/^ListenStream=//p' "$units/tolmaro-local-service.socket")
[[ $listen =~ ^127\.0\.0\.1:[0-9]+$ ]] || fail "ListenStream=$listen is not a loopback address"
mapfile -t exec_start < <(sed -n 's/^ExecStart=//p' "$units/tolmaro-local-service.service" |
  python3 -c 'import shlex, sys; print("\n".join(shlex.split(sys.stdin.read())))')
[ "${exec_start[0]:-}" = "$prefix/bin/tolmaro-local-service" ] ||
  fail "ExecStart names ${exec_start[0]:-nothing}"
program=$(sed -n 's/^Exec=//p' "$entry" | python3 -c 'import shlex, sys; print(shlex.split(sys.stdin.read())[0])')
folder=$(sed -n 's/^Path=//p' "$entry")
[ "$program" = "$prefix/bin/tolmaro-offline" ] || fail "the desktop entry starts $program"

# The service manager's part: a listening socket, the service only at the first connection.
# The service gets PATH (espeak-ng and lame) as a user manager's services do.
systemd-socket-activate -l "$listen" -E PATH -E LSAN_OPTIONS -E ASAN_OPTIONS -E UBSAN_OPTIONS \
  "${exec_start[@]}" >"$work/activate.out" 2>"$work/activate.log" &
activator=$!
pids+=("$activator")
display_wait_for "$TIMEOUT" grep -q "Listening on" "$work/activate.log" ||
  fail "systemd-socket-activate does not listen on $listen"
[ "$(readlink "/proc/$activator/exe")" != "$prefix/bin/tolmaro-local-service" ] ||
  fail "the service started before any connection"
note "socket $listen, service: ${exec_start[*]}"

DISPLAY_TIMEOUT=$TIMEOUT display_start "$work" || fail "$display_error"
export QT_QPA_PLATFORM=xcb

(cd "$folder" && exec "$program") >"$work/program.log" 2>&1 &
app=$!
pids+=("$app")
win=$(display_wait_window "kelvo_Google Translate API" "$TIMEOUT") ||
  fail "the window did not appear"
display_wait_for "$TIMEOUT" eval '[ "$(xdotool getwindowfocus 2>/dev/null)" = "$win" ]' ||
  fail "the window did not take the focus"

click() {
  xdotool mousemove --sync --window "$win" "$1" "$2"
  sleep 0.2
  xdotool mousemove_relative --sync 1 1
  sleep 0.2
  xdotool click 1
  sleep 0.3
}
put_clipboard() {
  printf '%s' "$1" | xclip -i -quiet -selection clipboard >/dev/null 2>&1 &
  pids+=($!)
  sleep 0.3
}
# Window-relative points of the controls (as in whole_program_test.sh); the first click on the
# bare background, since the test pointer's first click can get lost.
click 330 262
put_clipboard "Добры дзень, як справы?"
xdotool key ctrl+a ctrl+v
for field in "236 228 be" "298 227 ru"; do
  read -r x y code <<<"$field"
  click "$x" "$y"
  xdotool key ctrl+a
  xdotool type --delay 40 "$code"
done
sleep 0.3
click 112 227

expected=$'Хороший день, как дела?\n'
got=""
for _ in $(seq 1 20); do
  put_clipboard ""
  click 100 160
  xdotool key ctrl+a
  sleep 0.2
  xdotool key ctrl+c
  sleep 0.3
  got=$(timeout 10 xclip -o -selection clipboard 2>/dev/null; echo x)
  got=${got%x}
  [ "$got" = "$expected" ] && break
  sleep 1
done
[ "$got" = "$expected" ] || fail "the output box holds $(printf %q "$got")"
note "translated: ${got%$'\n'}"
test -s "$folder/1.mp3" || fail "no 1.mp3 in the program's folder $folder"
[ "$(readlink "/proc/$activator/exe")" = "$prefix/bin/tolmaro-local-service" ] ||
  fail "the socket is not served by the installed service"
grep -q "^listening $listen$" "$work/activate.out" ||
  fail "the service did not take the socket: $(cat "$work/activate.out")"
note "the installed service was started on the first connection and took the socket"

"$xprobe" close "$win"
display_wait_for "$TIMEOUT" eval '! kill -0 $app 2>/dev/null' || fail "the program did not end"
status=0
wait "$app" || status=$?
[ "$status" = 0 ] || fail "exit code $status after closing the window"
echo "PASS"
