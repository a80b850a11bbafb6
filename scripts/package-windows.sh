#!/usr/bin/env bash
# Makes the Windows downloads: build/dist/tolmaro-<version>-windows-i686.zip (the program's own
# platform, 32-bit Windows) and build/dist/tolmaro-<version>-windows-x86_64.zip, and prints
# their paths.
#   bash scripts/package-windows.sh [CMAKE_ARGS...]
# The arguments go to the cross builds (scripts/build-windows.sh, of which only the two
# programs are built here). Each zip holds one folder: tolmaro.exe, tolmaro-offline.exe,
# lame.exe (the decoder the program starts from its own folder), LAME's licence and where its
# source came from, and README.txt. <version> is the ProductVersion of resources/tolmaro.rc.
#
# lame.exe is cross-built with the same mingw-w64 compilers from Debian's source package of
# LAME 3.100. apt fetches it through a private configuration (a deb-src line for the archive of
# this machine's own sources; the machine's configuration is left as it is) into
# build/lame/source, once: later runs use what is there.
set -euo pipefail
cd "$(dirname "$0")/.."
root="${TOLMARO_WINDOWS_BUILD_ROOT:-build}"
jobs="${TOLMARO_JOBS:-$(nproc)}"
lame_root="$root/lame"
dist="$root/dist"

die() { echo "package-windows: $*" >&2; exit 1; }

version=$(sed -n 's/^ *VALUE "ProductVersion", "\([0-9.]*\)".*/\1/p' resources/tolmaro.rc)
[ -n "$version" ] || die "no ProductVersion in resources/tolmaro.rc"

echo "== package-windows: the programs =="
TOLMARO_WINDOWS_BUILD_ROOT="$root" TOLMARO_WINDOWS_TARGETS="tolmaro tolmaro-offline" \
  bash scripts/build-windows.sh "$@"

# --- LAME's source ---------------------------------------------------------------------------

source scripts/debian-source.sh

fetch_lame_source() {
  local src="$lame_root/source"
  if compgen -G "$src/lame_3.100-*.dsc" >/dev/null; then
    echo "package-windows: LAME's source is already in $src"
    return
  fi
  debian_source_fetch "$src.new" "" lame || die "apt gave no source of LAME"
  compgen -G "$src.new/lame_3.100-*.dsc" >/dev/null || die "apt gave no source of LAME 3.100"
  rm -rf "$src"
  mv "$src.new" "$src"
}

# Unpacks the source (with Debian's patches) into build/lame/source/lame-<version>.
unpack_lame_source() {
  local src="$lame_root/source" dsc
  dsc=$(ls "$src"/lame_3.100-*.dsc | head -n 1)
  lame_debian_version=$(sed -n 's/^Version: //p' "$dsc")
  lame_tree="$src/lame-$lame_debian_version"
  if [ ! -f "$lame_tree/configure" ]; then
    rm -rf "$lame_tree"
    dpkg-source --no-check -x "$dsc" "$lame_tree" >/dev/null
  fi
}

# Cross-builds lame.exe (static, the run-time linked in) into build/lame/<arch>.
build_lame() {
  local arch=$1 triple=$1-w64-mingw32 dir="$lame_root/$1"
  if [ ! -f "$dir/Makefile" ]; then
    mkdir -p "$dir"
    local tree
    tree=$(cd "$lame_tree" && pwd)
    (cd "$dir" && "$tree/configure" --host="$triple" CC="$triple-gcc-posix" \
       --disable-shared --enable-static --disable-gtktest --disable-dependency-tracking \
       LDFLAGS="-static -static-libgcc" >configure.log 2>&1) ||
      { tail -n 30 "$dir/configure.log" >&2; die "LAME's configure failed for $arch"; }
  fi
  make -C "$dir" -j "$jobs" >"$dir/make.log" 2>&1 ||
    { tail -n 30 "$dir/make.log" >&2; die "building LAME failed for $arch"; }
  [ -f "$dir/frontend/lame.exe" ] || die "no lame.exe in $dir/frontend"
}

echo "== package-windows: LAME =="
fetch_lame_source
unpack_lame_source
for arch in i686 x86_64; do build_lame "$arch"; done

# --- The folders and zips --------------------------------------------------------------------

# A text file as Notepad reads it on every Windows: UTF-8 with a byte-order mark, CR LF.
windows_text() {
  printf '\357\273\277'
  sed 's/\r$//; s/$/\r/'
}

cache_value() {  # cache_value BUILD NAME
  sed -n "s/^$2:[A-Z]*=//p" "$1/CMakeCache.txt"
}

mkdir -p "$dist"
zips=()
for arch in i686 x86_64; do
  build="$root/windows-$arch"
  name="tolmaro-$version-windows-$arch"
  stage="$dist/$name"
  rm -rf "$stage" "$dist/$name.zip"
  mkdir -p "$stage"
  for program in tolmaro tolmaro-offline; do
    "$arch-w64-mingw32-strip" -o "$stage/$program.exe" "$build/app/$program.exe"
  done
  "$arch-w64-mingw32-strip" -o "$stage/lame.exe" "$lame_root/$arch/frontend/lame.exe"

  windows_text <"$lame_tree/COPYING" >"$stage/LAME-COPYING.txt"
  source_files=$(cd "$lame_root/source" && sha256sum lame_3.100*.dsc lame_3.100*.tar.*)
  {
    echo "lame.exe: LAME $lame_debian_version (the LAME MP3 encoder and decoder, https://lame.sourceforge.io/),"
    echo "under the GNU Library General Public License, version 2 or later: LAME-COPYING.txt."
    echo
    echo "Built from Debian's source package lame $lame_debian_version with its patches, from the"
    echo "archive $(cat "$lame_root/source/archive.txt") (also at"
    echo "https://sources.debian.org/src/lame/$lame_debian_version/ and https://snapshot.debian.org/package/lame/$lame_debian_version/)."
    echo "The source files and their SHA-256 sums:"
    echo "$source_files" | sed 's/^/  /'
    echo
    echo "Cross-compiled on Debian with $("$arch-w64-mingw32-gcc-posix" --version | head -n 1):"
    echo "  configure --host=$arch-w64-mingw32 --disable-shared --enable-static \\"
    echo "    LDFLAGS=\"-static -static-libgcc\""
    echo "and stripped. To rebuild it: bash scripts/package-windows.sh in tolmaro's sources."
  } | windows_text >"$stage/LAME-SOURCE.txt"

  port=$(cache_value "$build" TOLMARO_LOCAL_SERVICE_PORT)
  host=$(cache_value "$build" TOLMARO_SERVICE_HOST)
  sed -e "s/@PORT@/${port:-28080}/g" -e "s/@SERVICE_HOST@/${host:-translate.google.com}/g" \
      -e "s/@VERSION@/$version/g" -e "s/@ARCH@/$arch/g" resources/windows/README.txt.in |
    windows_text >"$stage/README.txt"

  (cd "$dist" && python3 -m zipfile -c "$name.zip" "$name")
  zips+=("$(cd "$dist" && pwd)/$name.zip")
done

echo "Windows zips:"
for zip in "${zips[@]}"; do echo "  $zip"; done
