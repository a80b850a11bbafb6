#!/usr/bin/env bash
# `cmake --install` into a fresh prefix lays out the two programs, their desktop entries (naming
# the installed program and its folder, escaped as desktop entries want), the hicolor icons, the
# local translation service and its systemd user units (the socket on the offline program's
# port, ExecStart naming the installed service, escaped as systemd wants).
#
#   install_test.sh BUILD_DIR RESOURCES_DIR
set -euo pipefail
build=$1
resources=$2

fail() { echo "FAIL [install]: $*" >&2; exit 1; }

work=$(mktemp -d /tmp/tolmaro-install-test.XXXXXX)
trap 'rm -rf "$work"' EXIT

port=$(sed -n 's/^TOLMARO_LOCAL_SERVICE_PORT:STRING=//p' "$build/CMakeCache.txt")
[ -n "$port" ] || fail "no TOLMARO_LOCAL_SERVICE_PORT in $build/CMakeCache.txt"

# has_lines FILE LINE...: FILE holds each LINE whole, and no placeholder is left.
has_lines() {
  local file=$1 line
  shift
  [ -f "$file" ] || fail "not installed: $file"
  for line in "$@"; do
    grep -Fxq -- "$line" "$file" || fail "$file lacks the line: $line"$'\n'"$(cat "$file")"
  done
  if grep -q "@TOLMARO" "$file"; then fail "unreplaced placeholder in $file"; fi
}

# PREFIX EXPECTED_EXEC_LINE EXPECTED_PATH_LINE EXPECTED_EXEC_START_LINE
# (EXPECTED_EXEC_LINE names bin/tolmaro; the offline entry's is the same with -offline.)
check_prefix() {
  local prefix=$1 exec_line=$2 path_line=$3 exec_start_line=$4
  mkdir -p "$prefix"
  cmake --install "$build" --prefix "$prefix" >"$work/install.log" 2>&1 ||
    { cat "$work/install.log" >&2; fail "cmake --install --prefix $prefix failed"; }

  local program
  for program in tolmaro tolmaro-offline tolmaro-local-service; do
    [ -x "$prefix/bin/$program" ] || fail "no executable bin/$program under $prefix"
  done
  local size
  for size in 16 32 48; do
    cmp "$resources/icons/tolmaro-$size.png" \
        "$prefix/share/icons/hicolor/${size}x$size/apps/tolmaro.png" ||
      fail "the ${size}x$size icon is missing or differs"
  done

  has_lines "$prefix/share/applications/tolmaro.desktop" "[Desktop Entry]" "Type=Application" \
            "Name=tolmaro" "Icon=tolmaro" "$exec_line" "$path_line"
  has_lines "$prefix/share/applications/tolmaro-offline.desktop" "[Desktop Entry]" \
            "Type=Application" "Name=tolmaro (offline)" "Icon=tolmaro" \
            "${exec_line%/tolmaro\"}/tolmaro-offline\"" "$path_line"
  has_lines "$prefix/share/systemd/user/tolmaro-local-service.socket" \
            "ListenStream=127.0.0.1:$port" "Accept=no" "WantedBy=sockets.target"
  has_lines "$prefix/share/systemd/user/tolmaro-local-service.service" \
            "Requires=tolmaro-local-service.socket" "$exec_start_line"
}

plain="$work/plain"
check_prefix "$plain" "Exec=\"$plain/bin/tolmaro\"" "Path=$plain/bin" \
             "ExecStart=\"$plain/bin/tolmaro-local-service\" --quiet"

# A prefix with a blank, "$" and "%": inside the quoted Exec argument "$" is escaped (\$, its \
# doubled as in every string value) and "%" is doubled; Path= takes the folder as it is; in
# ExecStart "$" and "%" are doubled.
odd="$work/with space \$HOME 100%"
check_prefix "$odd" "Exec=\"$work/with space \\\\\$HOME 100%%/bin/tolmaro\"" \
             "Path=$work/with space \$HOME 100%/bin" \
             "ExecStart=\"$work/with space \$\$HOME 100%%/bin/tolmaro-local-service\" --quiet"
echo "install layout ok"
