#!/usr/bin/env bash
# `cmake --install` into a fresh prefix lays out the program, its desktop entry (naming the
# installed program and its folder) and the hicolor icons.
#
#   install_test.sh BUILD_DIR RESOURCES_DIR
set -euo pipefail
build=$1
resources=$2

fail() { echo "FAIL [install]: $*" >&2; exit 1; }

prefix=$(mktemp -d /tmp/tolmaro-install-test.XXXXXX)
trap 'rm -rf "$prefix"' EXIT

cmake --install "$build" --prefix "$prefix" >"$prefix.log" 2>&1 ||
  { cat "$prefix.log" >&2; rm -f "$prefix.log"; fail "cmake --install failed"; }
rm -f "$prefix.log"

[ -x "$prefix/bin/tolmaro" ] || fail "no executable bin/tolmaro"
for size in 16 32 48; do
  cmp "$resources/icons/tolmaro-$size.png" \
      "$prefix/share/icons/hicolor/${size}x$size/apps/tolmaro.png" ||
    fail "the ${size}x$size icon is missing or differs"
done

entry="$prefix/share/applications/tolmaro.desktop"
[ -f "$entry" ] || fail "no desktop entry"
expect_line() { grep -Fxq "$1" "$entry" || fail "desktop entry lacks the line: $1"; }
expect_line "[Desktop Entry]"
expect_line "Type=Application"
expect_line "Name=tolmaro"
expect_line "Exec=\"$prefix/bin/tolmaro\""
expect_line "Path=$prefix/bin"
expect_line "Icon=tolmaro"
if grep -q "@" "$entry"; then fail "unreplaced placeholder in the desktop entry"; fi
echo "install layout ok under $prefix"
