#!/usr/bin/env bash
# `cmake --install` into a fresh prefix lays out the program, its desktop entry (naming the
# installed program and its folder, escaped as desktop entries want) and the hicolor icons.
#
#   install_test.sh BUILD_DIR RESOURCES_DIR
set -euo pipefail
build=$1
resources=$2

fail() { echo "FAIL [install]: $*" >&2; exit 1; }

work=$(mktemp -d /tmp/tolmaro-install-test.XXXXXX)
trap 'rm -rf "$work"' EXIT

# PREFIX EXPECTED_EXEC_LINE EXPECTED_PATH_LINE
check_prefix() {
  local prefix=$1 exec_line=$2 path_line=$3
  mkdir -p "$prefix"
  cmake --install "$build" --prefix "$prefix" >"$work/install.log" 2>&1 ||
    { cat "$work/install.log" >&2; fail "cmake --install --prefix $prefix failed"; }

  [ -x "$prefix/bin/tolmaro" ] || fail "no executable bin/tolmaro under $prefix"
  local size
  for size in 16 32 48; do
    cmp "$resources/icons/tolmaro-$size.png" \
        "$prefix/share/icons/hicolor/${size}x$size/apps/tolmaro.png" ||
      fail "the ${size}x$size icon is missing or differs"
  done

  local entry="$prefix/share/applications/tolmaro.desktop" line
  [ -f "$entry" ] || fail "no desktop entry under $prefix"
  for line in "[Desktop Entry]" "Type=Application" "Name=tolmaro" "Icon=tolmaro" \
              "$exec_line" "$path_line"; do
    grep -Fxq -- "$line" "$entry" || fail "desktop entry lacks the line: $line"$'\n'"$(cat "$entry")"
  done
  if grep -q "@TOLMARO" "$entry"; then fail "unreplaced placeholder in the desktop entry"; fi
}

plain="$work/plain"
check_prefix "$plain" "Exec=\"$plain/bin/tolmaro\"" "Path=$plain/bin"

# A prefix with a blank, "$" and "%": inside the quoted Exec argument "$" is escaped (\$, its \
# doubled as in every string value) and "%" is doubled; Path= takes the folder as it is.
odd="$work/with space \$HOME 100%"
check_prefix "$odd" "Exec=\"$work/with space \\\\\$HOME 100%%/bin/tolmaro\"" \
             "Path=$work/with space \$HOME 100%/bin"
echo "install layout ok"
