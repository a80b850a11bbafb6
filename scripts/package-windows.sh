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
# The offline part (x86_64 only) comes with TOLMARO_WINDOWS_ENGINE=DIR, the translation engine
# for Windows as scripts/build-windows-engine.sh makes it (TOLMARO_WINDOWS_ENGINE=build runs
# that script, which builds the engine or finds it in its cache, and takes the folder it
# prints). It adds tolmaro-local-service.exe, engine\ (the engine's programs, our own stages,
# ICU's data, espeak-ng and its data), data\ (the mode files rewritten for the zip and the pairs'
# files they read, scripts/windows_data.py), the licences and source notes, and README.txt's
# list of what translates offline. The pairs come from a Linux build, TOLMARO_LINUX_BUILD
# (default: <build root>/linux, configured already: cmake -S . -B build/linux), whose pair data
# and service this script brings up to date; the directions shipped are those its service
# serves (--list) whose programs the Windows engine has. Without TOLMARO_WINDOWS_ENGINE the
# zips are made without the offline part, and the script says so. The i686 zip never has it.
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

# --- The offline part's builds (x86_64) ---------------------------------------------------------

engine=
case "${TOLMARO_WINDOWS_ENGINE:-}" in
  "") ;;
  build) engine=$(bash scripts/build-windows-engine.sh | tail -n 1) ;;
  *) engine=$TOLMARO_WINDOWS_ENGINE ;;
esac
# Our own stages of the Russian-English pair, run by the mode files as bare names.
own_stages=(tolmaro-best-readings tolmaro-transfer-ru-en tolmaro-transfer-en-ru)
if [ -n "$engine" ]; then
  engine=$(cd "$engine" && pwd) || die "no engine folder $TOLMARO_WINDOWS_ENGINE"
  for file in bin/lt-proc.exe bin/espeak-ng.exe icu/icudt72l.dat espeak-ng-data/phontab SOURCES.txt; do
    [ -e "$engine/$file" ] || die "the engine folder $engine has no $file"
  done
  linux="${TOLMARO_LINUX_BUILD:-$root/linux}"
  [ -f "$linux/CMakeCache.txt" ] ||
    die "no Linux build in $linux (TOLMARO_LINUX_BUILD): configure one with cmake -S . -B $linux"
  echo "== package-windows: the offline part: the engine in $engine, the pairs of $linux =="
  cmake --build "$linux" -j "$jobs" --target tolmaro-local-service tolmaro_rus_eng_data
  windows64="$root/windows-x86_64"
  cmake -S . -B "$windows64" -DTOLMARO_WINDOWS_ENGINE_DIR="$engine" >/dev/null
  cmake --build "$windows64" -j "$jobs" --target tolmaro-local-service "${own_stages[@]}"
else
  echo "== package-windows: no TOLMARO_WINDOWS_ENGINE: the zips are made without the offline part =="
fi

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

# The offline part in the folder $1 (x86_64): the service, engine\, data\, the licences and
# source notes; the report of scripts/windows_data.py in $dist/offline-directions.txt.
add_offline_part() {
  local stage=$1 build="$root/windows-x86_64" program
  x86_64-w64-mingw32-strip -o "$stage/tolmaro-local-service.exe" \
    "$build/tools/local-service/tolmaro-local-service.exe"
  mkdir -p "$stage/engine"
  cp "$engine"/bin/*.exe "$engine/icu/icudt72l.dat" "$stage/engine/"
  cp -r "$engine/espeak-ng-data" "$stage/engine/"
  for program in "${own_stages[@]}"; do
    x86_64-w64-mingw32-strip -o "$stage/engine/$program.exe" "$build/tools/rus-eng/$program.exe"
  done

  local apertium list="$dist/service-list.txt"
  apertium=$(cache_value "$linux" TOLMARO_APERTIUM_DATA)
  apertium=${apertium:-/usr/share/apertium}
  "$linux/tools/local-service/tolmaro-local-service" --list >"$list"
  local extra=()
  for mode in $(sed -n 's/^prepare [^ ]* \([^ ]*\).*/\1/p' tools/local-service/route-policy.txt); do
    extra+=(--extra-mode "$mode")
  done
  python3 scripts/windows_data.py --list "$list" --modes "$linux/share/tolmaro/modes" \
    --modes "$apertium/modes" --programs "$stage/engine" "${extra[@]}" --out "$stage" \
    --report "$dist/offline-directions.txt" || die "the data folder could not be made"
  rm -f "$list"

  add_licences "$stage" "$apertium"
}

# add_licences FOLDER APERTIUM_DATA: the GNU licences' texts, Debian's copyright file of each
# package of the engine and the data (licences\PACKAGE.txt), and where the sources are from
# (ENGINE-SOURCE.txt, DATA-SOURCE.txt).
add_licences() {
  local stage=$1 apertium=$2 licence package folder commit
  for licence in GPL-3 GPL-2 LGPL-2.1; do
    windows_text <"/usr/share/common-licenses/$licence" >"$stage/$licence.txt"
  done
  commit=$(git rev-parse HEAD 2>/dev/null || echo unknown)
  mkdir -p "$stage/licences"
  # The engine: Debian's packages of the same upstream versions (espeak-ng: of this machine's
  # release, 1.51; the engine's is 1.52 of the next release, same licence).
  local engine_packages=(lttoolbox apertium cg3 apertium-lex-tools libicu72 libxml2
                         libmicrohttpd12 espeak-ng-data)
  # The data: the package of each Debian pair's folder; ours is made from four packages.
  local data_packages=() pair_notes=()
  for folder in $(cd "$stage/data" && ls); do
    case $folder in
      modes) ;;
      rus-eng)
        data_packages+=(apertium-rus-ukr apertium-bel-rus apertium-eng-cat mueller7-dict)
        pair_notes+=("data\\rus-eng: tolmaro's own Russian-English pair (tools/rus-eng in tolmaro's
  sources, commit $commit), made by its build from Debian's apertium-rus-ukr, apertium-bel-rus,
  apertium-eng-cat and mueller7-dict $(dpkg-query -W -f='${Version}' mueller7-dict)
  (licences\\mueller7-dict.txt: GPL-2 or later); GPL-3 or later as a whole.") ;;
      *)
        package=$(dpkg -S "$apertium/$folder" 2>/dev/null | cut -d: -f1 | head -n 1)
        [ -n "$package" ] || die "no Debian package holds $apertium/$folder"
        data_packages+=("$package")
        pair_notes+=("data\\$folder: Debian's package $(dpkg-query -W \
          -f='${Package} ${Version} (source package ${source:Package} ${source:Version},
  https://sources.debian.org/src/${source:Package}/${source:Version}/)' "$package");
  licence: licences\\$package.txt") ;;
    esac
  done
  for package in "${engine_packages[@]}" "${data_packages[@]}"; do
    [ -f "$stage/licences/$package.txt" ] && continue
    [ -f "/usr/share/doc/$package/copyright" ] ||
      die "no /usr/share/doc/$package/copyright (install $package: scripts/setup-deps.sh)"
    windows_text <"/usr/share/doc/$package/copyright" >"$stage/licences/$package.txt"
  done

  {
    echo "engine\\: the translation engine, cross-compiled for Windows (x86_64, static programs)"
    echo "by tolmaro's scripts/build-windows-engine.sh (commit $commit) with Debian's"
    echo "mingw-w64 compilers ($(x86_64-w64-mingw32-gcc-posix --version | head -n 1)) and the"
    echo "fixes in scripts/windows-engine/*/*.patch. Its parts, where their sources are from and the"
    echo "SHA-256 sums of the source files:"
    echo
    sed 's/^/  /' "$engine/SOURCES.txt"
    echo
    echo "lttoolbox, apertium, cg3, apertium-lex-tools: archives of the upstream release tags"
    echo "(https://github.com/apertium/NAME/releases, or Debian's source packages of the same"
    echo "versions at https://sources.debian.org/src/NAME/). The others: Debian's source packages"
    echo "as named, with Debian's patches. espeak-ng-data\\ is espeak-ng's data compiled by it."
    echo "Licences: Debian's copyright files of these packages in licences\\ (${engine_packages[*]})."
    echo
    echo "tolmaro-local-service.exe and engine\\tolmaro-*.exe are tolmaro's own programs"
    echo "(tools/local-service, tools/rus-eng; commit $commit); the service contains"
    echo "libmicrohttpd (LGPL-2.1 or later: LGPL-2.1.txt, licences\\libmicrohttpd12.txt)."
  } | windows_text >"$stage/ENGINE-SOURCE.txt"

  {
    echo "data\\: the language data, and where it comes from."
    echo
    printf '%s\n' "${pair_notes[@]}"
    echo "data\\modes: the mode files of these pairs (Debian's and tolmaro's), rewritten for this"
    echo "folder by tolmaro's scripts/windows_data.py (programs by their names, paths relative)."
    echo
    echo "The files and their SHA-256 sums:"
    (cd "$stage" && find data -type f | LC_ALL=C sort | xargs -d '\n' sha256sum) | sed 's/^/  /'
  } | windows_text >"$stage/DATA-SOURCE.txt"
}

cache_value() {  # cache_value BUILD NAME
  sed -n "s/^$2:[A-Z]*=//p" "$1/CMakeCache.txt"
}

mkdir -p "$dist"
rm -f "$dist/offline-directions.txt"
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

  readme=()
  if [ "$arch" = x86_64 ] && [ -n "$engine" ]; then
    add_offline_part "$stage"
    readme=(--report "$dist/offline-directions.txt")
  elif [ "$arch" = x86_64 ]; then
    readme=(--set "NO_SERVICE_WHY_RU=эта сборка сделана без движка перевода"
            --set "NO_SERVICE_WHY_EN=it was made without the translation engine")
  else
    readme=(--set "NO_SERVICE_WHY_RU=движок перевода для 32-битной Windows пока не собран"
            --set "NO_SERVICE_WHY_EN=the translation engine is not built for 32-bit Windows yet")
  fi
  port=$(cache_value "$build" TOLMARO_LOCAL_SERVICE_PORT)
  host=$(cache_value "$build" TOLMARO_SERVICE_HOST)
  python3 scripts/windows_data.py readme resources/windows/README.txt.in "${readme[@]}" \
      --set "PORT=${port:-28080}" --set "SERVICE_HOST=${host:-translate.google.com}" \
      --set "VERSION=$version" --set "ARCH=$arch" | windows_text >"$stage/README.txt"

  (cd "$dist" && python3 -m zipfile -c "$name.zip" "$name")
  zips+=("$(cd "$dist" && pwd)/$name.zip")
done

echo "Windows zips:"
for zip in "${zips[@]}"; do echo "  $zip"; done
if [ -n "$engine" ]; then
  echo "The x86_64 zip translates offline: $(grep -c '^offline' "$dist/offline-directions.txt")" \
    "directions and routes; left out: $(grep -c '^left-out' "$dist/offline-directions.txt")" \
    "($dist/offline-directions.txt)"
else
  echo "The offline part was left out (no TOLMARO_WINDOWS_ENGINE)"
fi
