#!/usr/bin/env bash
# Whole-program start-up checks: the real binary, copied into a fresh folder, started on its own
# Xvfb display (loopback only, no network).
#
#   program_test.sh SCENARIO PROGRAM XPROBE GOLDEN_MANIFEST
#
# Scenarios:
#   start-close          writes the manifest (replacing an edited one), shows the window with
#                        the title and icon, exits with 0 when the window is asked to close
#   manifest-is-folder   the manifest path is a folder
#   manifest-locked      another process holds the manifest (flock)
#   read-only-folder     the program's folder cannot be written
#   read-only-manifest   the manifest file beside it is read-only
#   russian-session      a Russian session (ru_RU.UTF-8): the program, named in Cyrillic in a
#                        Cyrillic folder, finds a folder at the manifest path; the box gives the
#                        names and the system's Russian text as they are, never garbled
#   russian-title        the same session and names: the title is the file name in Cyrillic,
#                        lower case after the first letter
# Every failing scenario must show only the "Application Error" box, with the class, module,
# address and message, copyable with Ctrl+C, never the main window, and exit with 1 once the box
# is closed with Return.
#
# Permission bits do not stop root. When run as root, the read-only scenarios run the program
# as the unprivileged user "nobody" (setpriv); without setpriv they are skipped (exit 77).
set -euo pipefail

scenario=$1
program=$2
xprobe=$3
golden=$4

MAIN_CAPTION="kelvo_Google Translate API"
TIMEOUT=60   # seconds for any one wait; generous for a loaded machine

fail() { echo "FAIL [$scenario]: $*" >&2; exit 1; }
note() { echo "[$scenario] $*"; }

. "$(dirname "$0")/../support/x_display.sh"

work=$(mktemp -d /tmp/tolmaro-app-test.XXXXXX)
pids=()
cleanup() {
  local pid
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  display_stop
  chmod -R u+w "$work" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

for tool in Xvfb xdotool xclip xprop flock; do
  command -v "$tool" >/dev/null || { echo "SKIP: $tool is missing (scripts/setup-deps.sh)"; exit 77; }
done

# Who runs the program.
as_user=()
needs_unprivileged=0
case $scenario in read-only-*) needs_unprivileged=1 ;; esac
if [ "$needs_unprivileged" = 1 ] && [ "$(id -u)" = 0 ]; then
  if ! command -v setpriv >/dev/null; then
    echo "SKIP: running as root without setpriv; permission bits cannot stop root"; exit 77
  fi
  as_user=(setpriv --reuid=65534 --regid=65534 --clear-groups --)
fi

# The program's folder. The file name has capitals and several dots: the manifest keeps the
# whole name, the title is "Tol".
dir="$work/prog"
case $scenario in
  start-close) exe_name="Tol.Maro.EXE"; title="Tol" ;;
  russian-*) exe_name="ПЕРЕВОДЧИК.bin"; title="Переводчик"; dir="$work/Программы" ;;
  *) exe_name="tolmaro"; title="Tolmaro" ;;
esac
mkdir -p "$dir" "$work/home"
cp "$program" "$dir/$exe_name"
chmod 755 "$work" "$dir" "$dir/$exe_name"
manifest="$dir/$exe_name.manifest"
if [ ${#as_user[@]} -gt 0 ]; then chown 65534:65534 "$work/home"; fi

# A display of our own, without a window manager (every window the program maps is seen as it
# maps it), open to the unprivileged user the read-only scenarios run as.
DISPLAY_TIMEOUT=$TIMEOUT display_start "$work" --no-wm -ac || fail "$display_error"
export QT_QPA_PLATFORM=xcb
note "display $DISPLAY"

# Every window the display maps, from before the program starts.
mkfifo "$work/watch.in"
"$xprobe" watch <"$work/watch.in" >"$work/mapped" 2>&1 &
pids+=($!)
exec 8>"$work/watch.in"
for _ in $(seq 1 $((TIMEOUT * 10))); do
  grep -q '^ready' "$work/mapped" 2>/dev/null && break
  sleep 0.1
done
grep -q '^ready' "$work/mapped" || fail "xprobe watch did not start"

# The scenario's set-up.
holder=
case $scenario in
  start-close)
    printf '<assembly>edited by hand</assembly>\r\n%04000d\r\n' 0 >"$manifest" ;;
  manifest-is-folder | russian-session)
    mkdir "$manifest" ;;
  russian-title) ;;
  manifest-locked)
    printf 'held\r\n' >"$manifest"
    # The holder is one process (the lock's open file lives in the sleep itself), so killing
    # it by its id releases the lock.
    (exec 7<>"$manifest" && flock --exclusive 7 && exec sleep $((TIMEOUT * 3))) &
    holder=$!
    pids+=("$holder")
    for _ in $(seq 1 $((TIMEOUT * 10))); do
      flock --exclusive --nonblock "$manifest" true 2>/dev/null || break
      sleep 0.1
    done ;;
  read-only-folder)
    chmod 555 "$dir" ;;
  read-only-manifest)
    printf 'read-only\r\n' >"$manifest"
    chmod 444 "$manifest" ;;
  *) fail "unknown scenario" ;;
esac
before=$(if [ -f "$manifest" ]; then md5sum <"$manifest"; fi)

# In sanitizer builds, leave out leaks of system libraries that the program cannot release.
cp "$(dirname "$0")/lsan.supp" "$work/lsan.supp"
chmod 644 "$work/lsan.supp"
export LSAN_OPTIONS="suppressions=$work/lsan.supp:print_suppressions=0${LSAN_OPTIONS:+:$LSAN_OPTIONS}"

# The session's language: Russian for the russian-* scenarios. Without a compiled ru_RU.UTF-8
# on the system, localedef makes one in a private folder.
session=()
case $scenario in
  russian-*)
    session=(LANG=ru_RU.UTF-8 LANGUAGE= LC_ALL=)
    if ! locale -a 2>/dev/null | grep -qix 'ru_RU.utf-\?8'; then
      command -v localedef >/dev/null || fail "no ru_RU.UTF-8 locale and no localedef"
      mkdir -p "$work/locale"
      localedef -i ru_RU -f UTF-8 "$work/locale/ru_RU.UTF-8" >/dev/null 2>&1 || true
      [ -f "$work/locale/ru_RU.UTF-8/LC_CTYPE" ] || fail "localedef could not make ru_RU.UTF-8"
      chmod -R a+rX "$work/locale"
      session+=(LOCPATH="$work/locale")
    fi ;;
esac

# Start it. The current folder is the program's folder, as the desktop entry starts it.
(cd "$dir" && HOME="$work/home" exec env "${session[@]}" "${as_user[@]}" "./$exe_name") \
  >"$work/program.log" 2>&1 &
program_pid=$!
pids+=("$program_pid")

process_state() {  # PID -> its state letter (R, S, Z, ...), empty once it is gone
  # Bytes, not characters: the kernel cuts a long Cyrillic name inside a letter.
  LC_ALL=C sed -n 's/^.*) \([A-Za-z]\).*$/\1/p' "/proc/$1/stat" 2>/dev/null || true
}

wait_window() {  # NAME -> prints the window id of the first mapped window of that name
  local name=$1 id
  for _ in $(seq 1 $((TIMEOUT * 10))); do
    id=$(grep -F " $name" "$work/mapped" | head -n1 | cut -d' ' -f2 || true)
    if [ -n "$id" ]; then echo "$id"; return 0; fi
    case $(process_state "$program_pid") in "" | Z) break ;; esac
    sleep 0.1
  done
  return 1
}

wait_exit() {  # -> sets rc to the exit code of the program
  local i state
  for ((i = 0; i < TIMEOUT * 10; i++)); do
    # A process that has ended but was not waited for yet is a zombie: "Z".
    state=$(process_state "$program_pid")
    [ -z "$state" ] || [ "$state" = Z ] && break
    sleep 0.1
  done
  state=$(process_state "$program_pid")
  if [ -n "$state" ] && [ "$state" != Z ]; then
    fail "the program did not end; log: $(cat "$work/program.log")"
  fi
  rc=0
  wait "$program_pid" || rc=$?
}

if [ "$scenario" = russian-title ]; then
  win=$(wait_window "$MAIN_CAPTION") ||
    fail "the main window did not appear; log: $(cat "$work/program.log")"
  wm_class=$(xprop -id "$win" WM_CLASS)
  note "WM_CLASS: $wm_class"
  # xprop shows every byte above 0x7F of the property as an octal escape: \320\237 for "П".
  escaped=$(printf '%s' "$title" | od -An -v -to1 | tr -d ' \n' | sed 's/\([0-7]\{3\}\)/\\\1/g')
  case $wm_class in
    *", \"$escaped\"") ;;
    *) fail "title: expected \"$title\" as window class, got: $wm_class" ;;
  esac
  "$xprobe" close "$win"
  wait_exit
  [ "$rc" = 0 ] || fail "exit code $rc after closing the window; log: $(cat "$work/program.log")"
  note "ok: title $title"
  exit 0
fi

if [ "$scenario" = start-close ]; then
  win=$(wait_window "$MAIN_CAPTION") ||
    fail "the main window did not appear; log: $(cat "$work/program.log")"
  note "main window $win"
  cmp "$golden" "$manifest" || fail "the manifest beside $exe_name differs from the golden file"
  # The title names the program's windows (the class part of WM_CLASS) and its task-bar entry.
  wm_class=$(xprop -id "$win" WM_CLASS)
  case $wm_class in
    *", \"$title\"") ;;
    *) fail "title: expected \"$title\" as window class, got: $wm_class" ;;
  esac
  # The icon's three sizes reach the window: walk the width, height, pixels... records.
  sizes=$(xprop -id "$win" -f _NET_WM_ICON 32c '=$0+\n' _NET_WM_ICON | sed 's/^[^=]*=//' |
    tr ',' '\n' | awk 'NF { v[n++] = $1 } END {
      for (i = 0; i + 1 < n; i += 2 + v[i] * v[i + 1]) printf "%sx%s ", v[i], v[i + 1] }')
  [ "$sizes" = "16x16 32x32 48x48 " ] || fail "window icon sizes: '$sizes', expected 16x16 32x32 48x48"
  "$xprobe" close "$win"
  wait_exit
  [ "$rc" = 0 ] || fail "exit code $rc after closing the window; log: $(cat "$work/program.log")"
  if grep -q " Application Error" "$work/mapped"; then fail "an error box appeared"; fi
  note "ok: manifest replaced, title $title, icon, exit code 0"
  exit 0
fi

# The failing starts.
box=$(wait_window "Application Error") ||
  fail "no Application Error box; log: $(cat "$work/program.log")"
note "error box $box"
timeout 20 xdotool windowfocus --sync "$box" || timeout 20 xdotool windowfocus "$box" || true
sleep 0.5
printf '' | xclip -selection clipboard -i 2>/dev/null || true
clip=
for _ in 1 2 3 4 5 6 7 8 9 10; do
  timeout 20 xdotool key --clearmodifiers ctrl+c || true
  sleep 0.3
  clip=$(timeout 10 xclip -o -selection clipboard 2>/dev/null | tr -d '\r' || true)
  [ -n "$clip" ] && break
done
note "clipboard: $clip"

case $scenario in
  manifest-is-folder) reason="Is a directory" ;;
  russian-session) reason="Это каталог" ;;
  manifest-locked) reason="Resource temporarily unavailable" ;;
  read-only-*) reason="Permission denied" ;;
esac
pattern="^Exception EFCreateError in module $exe_name at [0-9A-F]{8}\.$"
grep -Eq "$pattern" <<<"$clip" || fail "the box does not name the failure: $clip"
grep -Fxq "Cannot create file \"$manifest\". $reason." <<<"$clip" ||
  fail "the box does not give the message for $manifest ($reason): $clip"
grep -Fxq "Application Error" <<<"$clip" || fail "Ctrl+C did not copy the caption: $clip"

timeout 20 xdotool key --clearmodifiers Return || true
wait_exit
[ "$rc" = 1 ] || fail "exit code $rc after the error box, expected 1; log: $(cat "$work/program.log")"
if grep -F "$MAIN_CAPTION" "$work/mapped"; then fail "the main window was shown"; fi
after=$(if [ -f "$manifest" ]; then md5sum <"$manifest"; fi)
[ "$before" = "$after" ] || fail "the existing manifest was changed"
note "ok: error box, no main window, exit code 1, manifest unchanged"
