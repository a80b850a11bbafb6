#!/usr/bin/env bash
# Cross-builds the translation engine for Windows (static programs, no DLL beyond the system's)
# and prints the folder that holds it:
#   bash scripts/build-windows-engine.sh [--arch x86_64]
# The folder is ${TOLMARO_ENGINE_CACHE:-$HOME/.cache/tolmaro}/windows-engine/<arch>-<key>/:
#   bin/*.exe          the programs the pipelines of the shipped modes run, and espeak-ng.exe
#   icu/icudt72l.dat   ICU's data; the programs find it through ICU_DATA=<that folder>
#   espeak-ng-data/    espeak-ng's data (espeak-ng.exe --path=<the folder above it>)
#   lib/libmicrohttpd.a, include/microhttpd.h   for the local service's Windows build
#   SOURCES.txt        what was built from where, with the SHA-256 of each source file
#   build-times.txt    how long each part took
# <key> is a hash of the versions, the source archives' checksums (or "Debian" when the
# engine's sources come from apt), the compilers' version, this script,
# scripts/debian-source.sh, the toolchain files and scripts/windows-engine/*/*.patch: a run
# whose key is already there builds nothing. Sources and objects are kept in
# ${TOLMARO_WINDOWS_BUILD_ROOT:-build}/windows-engine (each part is rebuilt when its own recipe,
# version or patches change), the result is copied to the cache folder at the end.
#
# Sources: ICU, libxml2, libmicrohttpd and espeak-ng are Debian's source packages, fetched with
# apt through a private configuration (scripts/debian-source.sh), with Debian's patches.
# lttoolbox, apertium, cg3 and apertium-lex-tools come from the archives in
# TOLMARO_SOURCE_ARCHIVES=DIR (archives of the upstream release tags, checked against the
# SHA-256 sums below; a mismatch stops the build), or else from Debian's source packages of
# the same versions through apt. The fixes Windows needs are scripts/windows-engine/NAME/*.patch.
#
# Build with idle processor time on a shared machine: nice -n 19 bash scripts/...
# TOLMARO_JOBS sets make's -j (default: the number of processors).
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$(pwd)

# The whole script is one function, read in full before it runs: editing the file during a
# long build does not change the running build.
main() {

die() { echo "build-windows-engine: $*" >&2; exit 1; }
say() { echo "build-windows-engine: $*"; }

arch=x86_64
while [ $# -gt 0 ]; do
  case $1 in
    --arch) [ $# -ge 2 ] || die "--arch needs a value"; arch=$2; shift 2 ;;
    *) die "usage: build-windows-engine.sh [--arch x86_64]" ;;
  esac
done
[ "$arch" = x86_64 ] || die "only --arch x86_64 is built so far"
triple=$arch-w64-mingw32

jobs="${TOLMARO_JOBS:-$(nproc)}"
root="${TOLMARO_WINDOWS_BUILD_ROOT:-build}"
mkdir -p "$root/windows-engine"
work=$(cd "$root/windows-engine" && pwd)
cache_root="${TOLMARO_ENGINE_CACHE:-$HOME/.cache/tolmaro}/windows-engine"

# --- What is built ----------------------------------------------------------------------------

# Debian source packages: NAME VERSION SUITE ("" = this machine's release). espeak-ng 1.52 is
# the next release's (trixie): bookworm's 1.51 is the one the Linux build speaks with, but the
# Windows build of 1.52 is the one known to work.
debian_packages=(
  "icu 72.1-3+deb12u1 ''"
  "libxml2 2.9.14+dfsg-1.3~deb12u6 ''"
  "libmicrohttpd 0.9.75-6 ''"
  "espeak-ng 1.52.0+dfsg-5 trixie"
)
# The engine: NAME VERSION DEBIAN-VERSION SHA-256 of NAME-VERSION.tar.xz (git archive of the
# upstream release tag, see scripts/windows-engine/README.md).
engine_packages=(
  "lttoolbox 3.7.1 3.7.1-1 cb588df7c00ecf8fb6dfd6c2c570a8d49047c7ad4971593d0e05e5ed6b046c85"
  "apertium 3.8.3 3.8.3-1 9a8ff362fbe27a71cb8f25be46ac4c88157314e1bc661299dcce2c0ace681b5c"
  "cg3 1.3.9 1.3.9-1 b6044d791eb24ce61ff1b3b4aa536ced5aa8c5fd8a6b269a40e556fa6a678521"
  "apertium-lex-tools 0.4.2 0.4.2-2 b9d820ce45ffbae786ba39ac0700dbe8e9bf05c7e3fab4e6cbabe60a8c1ac253"
)
# The programs the pipelines of the shipped modes run.
programs=(lt-proc cg-proc apertium-pretransfer apertium-transfer apertium-interchunk
          apertium-postchunk apertium-tagger lrx-proc)

# --- The key ----------------------------------------------------------------------------------

key=$({
  echo "$arch"
  # The engine's sources: the archives of the release tags, or Debian's (with its patches).
  if [ -n "${TOLMARO_SOURCE_ARCHIVES:-}" ]; then echo "release archives"; else echo "Debian"; fi
  printf '%s\n' "${debian_packages[@]}" "${engine_packages[@]}" "${programs[@]}"
  "$triple-g++-posix" --version | head -n 1
  cat scripts/build-windows-engine.sh scripts/debian-source.sh cmake/mingw-common.cmake \
      "cmake/mingw-$arch.cmake" scripts/windows-engine/*/*.patch
} | sha256sum | cut -c1-16)
out="$cache_root/$arch-$key"
if [ -f "$out/build-times.txt" ]; then
  say "already built (key $key)"
  echo "$out"
  exit 0
fi

# --- Sources ----------------------------------------------------------------------------------

# shellcheck source=scripts/debian-source.sh
source scripts/debian-source.sh

sources="$work/sources"     # downloads, kept between runs
src="$work/$arch/src"       # unpacked trees
obj="$work/$arch/obj"       # build folders
prefix="$work/$arch/prefix" # installed static libraries and headers
stamps="$work/$arch/stamps"
mkdir -p "$sources" "$src" "$obj" "$prefix" "$stamps"
: >"$work/$arch/SOURCES.txt"

# debian_source NAME VERSION SUITE: fetches (once) and unpacks NAME's source package with
# Debian's patches into $src/NAME; records its files and their checksums.
debian_source() {
  local name=$1 version=$2 suite=$3 dir="$sources/$1_$2"
  if [ ! -f "$dir/${name}_$version.dsc" ]; then
    debian_source_fetch "$dir" "$suite" "$name=$version" >"$work/fetch-$name.log" 2>&1 ||
      { tail -n 20 "$work/fetch-$name.log" >&2; die "apt could not fetch $name $version"; }
  fi
  if [ "$(cat "$src/$name.unpacked" 2>/dev/null)" != "$version" ]; then
    rm -rf "${src:?}/$name" "$src/$name.unpacked" "$src/$name.patched"
    dpkg-source --no-check -x "$dir/${name}_$version.dsc" "$src/$name" >/dev/null
    rm -f "$src/${name}_"*.orig.tar.*
    echo "$version" >"$src/$name.unpacked"
  fi
  {
    echo "$name $version: Debian source package from $(cat "$dir/archive.txt")"
    (cd "$dir" && sha256sum -- *.dsc *.tar.*) | sed 's/^/  /'
  } >>"$work/$arch/SOURCES.txt"
}

# engine_source NAME VERSION DEBIAN-VERSION SHA256: unpacks the engine's source into $src/NAME
# from $TOLMARO_SOURCE_ARCHIVES (checksum checked) or else from Debian's source package.
engine_source() {
  local name=$1 version=$2 debian_version=$3 sum=$4 origin
  if [ -n "${TOLMARO_SOURCE_ARCHIVES:-}" ]; then
    local file="$TOLMARO_SOURCE_ARCHIVES/$name-$version.tar.xz"
    [ -f "$file" ] || die "no $name-$version.tar.xz in TOLMARO_SOURCE_ARCHIVES=$TOLMARO_SOURCE_ARCHIVES"
    local actual
    actual=$(sha256sum <"$file" | cut -d' ' -f1)
    [ "$actual" = "$sum" ] || die "$file: SHA-256 $actual, expected $sum"
    origin="archive $sum"
    if [ "$(cat "$src/$name.unpacked" 2>/dev/null)" != "$origin" ]; then
      rm -rf "${src:?}/$name" "$src/$name.unpacked" "$src/$name.patched" "$src/$name.tmp"
      mkdir -p "$src/$name.tmp"
      tar -xJf "$file" -C "$src/$name.tmp"
      mv "$src/$name.tmp/$name-$version" "$src/$name"
      rmdir "$src/$name.tmp"
      echo "$origin" >"$src/$name.unpacked"
    fi
    {
      echo "$name $version: upstream release tag, archive $(basename "$file")"
      echo "  $sum  $(basename "$file")"
    } >>"$work/$arch/SOURCES.txt"
  else
    debian_source "$name" "$debian_version" ""
  fi
}

# --- Building ---------------------------------------------------------------------------------

cc="$triple-gcc-posix"
cxx="$triple-g++-posix"
# Static ICU and libxml2: their headers must not declare the functions as DLL imports.
static_defs="-DU_STATIC_IMPLEMENTATION -DLIBXML_STATIC"
# GCC 12's libstdc++ no longer brings <cstdint> in through other headers; lttoolbox 3.7.1
# relies on that.
cxx_extra="-include cstdint"
export PKG_CONFIG="pkg-config --static"
export PKG_CONFIG_LIBDIR="$prefix/lib/pkgconfig"
export PKG_CONFIG_PATH=

# Header-only libraries the engine uses, from the build machine (Debian's libboost-dev and
# libutfcpp-dev): a folder with just them, since the rest of /usr/include is not for Windows.
host_include="$work/$arch/host-include"
mkdir -p "$host_include"
ln -sfn /usr/include/boost "$host_include/boost"
ln -sfn /usr/include/utf8cpp "$host_include/utf8cpp"
[ -f "$host_include/boost/config.hpp" ] || die "no Boost headers: install libboost-dev"
[ -f "$host_include/utf8cpp/utf8.h" ] || die "no utfcpp headers: install libutfcpp-dev"

# run LOG COMMAND...: runs a build step with its output in LOG; shows the end of it on failure.
run() {
  local log=$1
  shift
  "$@" >>"$log" 2>&1 || { tail -n 40 "$log" >&2; die "failed: $* (log: $log)"; }
}

# autotools_configure NAME SRCDIR [ARGS...]: configures a cross build in $obj/NAME
# (extra_cppflags: more preprocessor flags first).
autotools_configure() {
  local name=$1 tree=$2
  shift 2
  rm -rf "${obj:?}/$name"
  mkdir -p "$obj/$name"
  (cd "$obj/$name" && run "$obj/$name.log" "$tree/configure" --host="$triple" --prefix="$prefix" \
     --disable-shared --enable-static --disable-dependency-tracking \
     CC="$cc" CXX="$cxx" AR="$triple-gcc-ar-posix" RANLIB="$triple-gcc-ranlib-posix" \
     CPPFLAGS="${extra_cppflags:-} -I$prefix/include -I$host_include $static_defs" CFLAGS="-O2" CXXFLAGS="-O2 $cxx_extra" \
     LDFLAGS="-L$prefix/lib -static -static-libgcc -static-libstdc++" "$@")
}

# ICU: its build runs its own tools to make the data, so a native build comes first (shared by
# every arch) and the cross build uses its tools. The data is packed into one archive file
# (icudt72l.dat) beside the programs instead of being linked into each of them.
build_icu() {
  local native="$work/icu-native" tree="$src/icu/source"
  if [ ! -f "$native/bin/icupkg" ]; then
    if [ ! -f "$native/Makefile" ]; then
      rm -rf "$native"
      mkdir -p "$native"
      (cd "$native" && run "$obj/icu-native.log" "$tree/configure" --disable-tests \
         --disable-samples --disable-extras --disable-layoutex)
    fi
    run "$obj/icu-native.log" make -C "$native" -j "$jobs"
  fi
  autotools_configure icu "$tree" --with-cross-build="$native" --with-data-packaging=archive \
    --disable-tests --disable-samples --disable-extras --disable-layoutex --disable-tools
  run "$obj/icu.log" make -C "$obj/icu" -j "$jobs"
  run "$obj/icu.log" make -C "$obj/icu" install
}

build_libxml2() {
  : >"$obj/libxml2.log"
  autoreconf_tree libxml2
  autotools_configure libxml2 "$src/libxml2" --without-python --without-zlib --without-lzma \
    --without-iconv --without-icu --without-http --without-ftp --without-modules
  run "$obj/libxml2.log" make -C "$obj/libxml2" -j "$jobs" libxml2.la
  run "$obj/libxml2.log" make -C "$obj/libxml2" install-libLTLIBRARIES install-pkgconfigDATA
  run "$obj/libxml2.log" make -C "$obj/libxml2/include" install
}

# autoreconf_tree NAME: generates configure and the Makefile.in files in $src/NAME, once per
# unpacked tree: archives of the release tags have none, and Debian's patches may change a
# Makefile.am (whose Makefile.in make would then want to remake with this machine's automake).
autoreconf_tree() {
  [ -f "$src/$1/.autoreconf-done" ] && return
  run "$obj/$1.log" autoreconf -fi "$src/$1"
  touch "$src/$1/.autoreconf-done"
}

# lttoolbox: its library (for apertium and apertium-lex-tools) and lt-proc. libtool's
# -all-static (at make time: configure's own tests would not know it) links ICU and libxml2
# statically into the programs.
build_lttoolbox() {
  : >"$obj/lttoolbox.log"
  autoreconf_tree lttoolbox
  autotools_configure lttoolbox "$src/lttoolbox" --disable-python-bindings
  run "$obj/lttoolbox.log" make -C "$obj/lttoolbox/lttoolbox" -j "$jobs" \
    liblttoolbox.la lt-proc.exe LDFLAGS="-L$prefix/lib -all-static"
  run "$obj/lttoolbox.log" make -C "$obj/lttoolbox/lttoolbox" install-libLTLIBRARIES \
    install-library_includeHEADERS
  run "$obj/lttoolbox.log" make -C "$obj/lttoolbox" install-pkgconfigDATA
  install -m 755 "$obj/lttoolbox/lttoolbox/lt-proc.exe" "$prefix/bin/lt-proc.exe"
}

build_apertium() {
  : >"$obj/apertium.log"
  autoreconf_tree apertium
  # Its sources include <apertium/apertium_config.h>, which a build outside the source tree
  # makes in the build folder.
  extra_cppflags="-I$obj/apertium" autotools_configure apertium "$src/apertium" \
    --disable-python-bindings
  local exes=(apertium-pretransfer.exe apertium-transfer.exe apertium-interchunk.exe
              apertium-postchunk.exe apertium-tagger.exe)
  run "$obj/apertium.log" make -C "$obj/apertium/apertium" -j "$jobs" libapertium.la "${exes[@]}" \
    LDFLAGS="-L$prefix/lib -all-static"
  local exe
  for exe in "${exes[@]}"; do
    install -m 755 "$obj/apertium/apertium/$exe" "$prefix/bin/$exe"
  done
}

# cg3 builds with CMake, with the project's toolchain file and the libraries of $prefix; Boost's
# headers (only headers are used) are the build machine's. tcmalloc is not wanted. Its ICU
# module names the common library first: the static libraries follow again at the end, in
# the order they need each other (io, i18n, common, data).
build_cg3() {
  : >"$obj/cg3.log"
  mkdir -p "$obj/cg3"
  cat >"$obj/cg3-toolchain.cmake" <<EOF
include($repo/cmake/mingw-$arch.cmake)
list(APPEND CMAKE_FIND_ROOT_PATH $prefix $host_include)
set(CMAKE_CROSSCOMPILING_EMULATOR "")
EOF
  run "$obj/cg3.log" cmake -S "$src/cg3" -B "$obj/cg3" \
    -DCMAKE_TOOLCHAIN_FILE="$obj/cg3-toolchain.cmake" -DCMAKE_BUILD_TYPE=Release \
    -DBUILD_SHARED_LIBS=OFF -DUSE_TCMALLOC=OFF -DENABLE_PYTHON_BINDINGS=OFF \
    -DBoost_INCLUDE_DIR="$host_include" -DCMAKE_CXX_FLAGS="$static_defs -I$host_include" \
    -DCMAKE_CXX_STANDARD_LIBRARIES="-L$prefix/lib -licuio -licuin -licuuc -licudt -lkernel32 -luser32 -ladvapi32"
  run "$obj/cg3.log" cmake --build "$obj/cg3" --target cg-proc -j "$jobs"
  install -m 755 "$(find "$obj/cg3" -name cg-proc.exe | head -n 1)" "$prefix/bin/cg-proc.exe"
}

build_apertium_lex_tools() {
  : >"$obj/apertium-lex-tools.log"
  autoreconf_tree apertium-lex-tools
  autotools_configure apertium-lex-tools "$src/apertium-lex-tools" --disable-python-bindings
  run "$obj/apertium-lex-tools.log" make -C "$obj/apertium-lex-tools/src" -j "$jobs" \
    libapertium-lex-tools.la lrx-proc.exe LDFLAGS="-L$prefix/lib -all-static"
  install -m 755 "$obj/apertium-lex-tools/src/lrx-proc.exe" "$prefix/bin/lrx-proc.exe"
}

# libmicrohttpd: the static library and header for the local service's Windows build (HTTP
# only: the service listens on loopback).
build_libmicrohttpd() {
  : >"$obj/libmicrohttpd.log"
  autotools_configure libmicrohttpd "$src/libmicrohttpd" --disable-https --without-gnutls \
    --disable-curl --disable-doc --disable-examples
  run "$obj/libmicrohttpd.log" make -C "$obj/libmicrohttpd/src/microhttpd" -j "$jobs" \
    libmicrohttpd.la
  run "$obj/libmicrohttpd.log" make -C "$obj/libmicrohttpd/src/microhttpd" install-libLTLIBRARIES
  run "$obj/libmicrohttpd.log" make -C "$obj/libmicrohttpd/src/include" install
}

# espeak-ng: its data (phonemes, each language's dictionary) is compiled by espeak-ng itself,
# so a native build makes espeak-ng-data (the same bytes on every platform) and the cross build
# makes the program only. No audio output library: the service has it write WAV files.
espeak_options=(--without-pcaudiolib --without-sonic --without-mbrola --without-async)
build_espeak_ng() {
  : >"$obj/espeak-ng.log"
  # Its own autogen.sh: it also makes the files automake requires (AUTHORS, NEWS).
  [ -f "$src/espeak-ng/Makefile.in" ] || (cd "$src/espeak-ng" && run "$obj/espeak-ng.log" ./autogen.sh)
  local native="$work/espeak-ng-native"
  if [ ! -f "$native/espeak-ng-data/phondata" ] || [ ! -f "$native/espeak-ng-data/ru_dict" ]; then
    rm -rf "$native"
    cp -a "$src/espeak-ng" "$native"
    (cd "$native" && run "$obj/espeak-ng.log" ./configure "${espeak_options[@]}")
    run "$obj/espeak-ng.log" make -C "$native" -j "$jobs"
  fi
  # Its Makefile names the folder of its own endian.h (which MinGW lacks) relative to the build
  # folder: name it here for a build outside the source tree. Its headers declare the API as
  # DLL imports on Windows unless LIBESPEAK_NG_EXPORT is defined (the static library and the
  # program are linked into one executable).
  extra_cppflags="-I$src/espeak-ng/src/include/compat -DLIBESPEAK_NG_EXPORT" \
    autotools_configure espeak-ng "$src/espeak-ng" "${espeak_options[@]}"
  run "$obj/espeak-ng.log" make -C "$obj/espeak-ng" -j "$jobs" src/libespeak-ng.la \
    src/espeak-ng.exe LDFLAGS="-L$prefix/lib -all-static"
  install -m 755 "$obj/espeak-ng/src/espeak-ng.exe" "$prefix/bin/espeak-ng.exe"
  rm -rf "$prefix/espeak-ng-data"
  cp -a "$native/espeak-ng-data" "$prefix/espeak-ng-data"
}

# part NAME: builds part NAME (build_NAME) unless its stamp says the same recipe, sources and
# patches were built already; logs the time it took.
: >"$work/$arch/build-times.txt"
part() {
  local name=$1 fn=build_${1//-/_} stamp
  stamp=$({ declare -f "$fn"; cat "$src/$name.unpacked" 2>/dev/null || true
            patches_hash "$name"; } | sha256sum | cut -c1-16)
  if [ "$(cat "$stamps/$name" 2>/dev/null)" = "$stamp" ]; then
    say "$name: built already ($(cat "$stamps/$name.time"))"
  else
    say "$name: building (log: $obj/$name.log)"
    rm -f "$stamps/$name"
    local start=$SECONDS
    "$fn"
    local took=$((SECONDS - start))
    printf '%dm%02ds\n' $((took / 60)) $((took % 60)) >"$stamps/$name.time"
    echo "$stamp" >"$stamps/$name"
    say "$name: built in $(cat "$stamps/$name.time")"
  fi
  echo "$name $(cat "$stamps/$name.time")" >>"$work/$arch/build-times.txt"
}

# patches_hash NAME: a hash of scripts/windows-engine/NAME/*.patch.
patches_hash() {
  local patch
  for patch in scripts/windows-engine/"$1"/*.patch; do
    if [ -f "$patch" ]; then cat "$patch"; fi
  done | sha256sum | cut -c1-16
}

# apply_patches NAME: applies scripts/windows-engine/NAME/*.patch to the fresh tree $src/NAME.
apply_patches() {
  local name=$1 patch
  for patch in scripts/windows-engine/"$name"/*.patch; do
    [ -f "$patch" ] || continue
    patch -d "$src/$name" -p1 --quiet <"$patch" || die "$patch does not apply to $name"
  done
}

for entry in "${engine_packages[@]}"; do
  read -r name version debian_version sum <<<"$entry"
  # A tree patched with other patches is unpacked afresh.
  patches=$(patches_hash "$name")
  [ "$(cat "$src/$name.patched" 2>/dev/null)" = "$patches" ] || rm -f "$src/$name.unpacked"
  engine_source "$name" "$version" "$debian_version" "$sum"
  [ -f "$src/$name.patched" ] || { apply_patches "$name"; echo "$patches" >"$src/$name.patched"; }
done

for entry in "${debian_packages[@]}"; do
  eval "set -- $entry"
  debian_source "$1" "$2" "$3"
done

part icu
# ICU names its static libraries for MinGW libsicu*.a, its pkg-config files say -licu*.
for lib in "$prefix"/lib/libsicu*.a; do
  ln -sfn "$(basename "$lib")" "$prefix/lib/lib${lib##*/libs}"
done
part libxml2
part lttoolbox
part apertium
part cg3
part apertium-lex-tools
part libmicrohttpd
part espeak-ng

# --- The result -------------------------------------------------------------------------------

rm -rf "$out.part"
mkdir -p "$out.part/bin" "$out.part/icu" "$out.part/lib" "$out.part/include"
for program in "${programs[@]}" espeak-ng; do
  "$triple-strip" -o "$out.part/bin/$program.exe" "$prefix/bin/$program.exe"
done
cp -a "$prefix/espeak-ng-data" "$out.part/espeak-ng-data"
cp "$prefix/lib/libmicrohttpd.a" "$out.part/lib/"
cp "$prefix/include/microhttpd.h" "$out.part/include/"
dat=$(find "$prefix/bin" -maxdepth 1 -name 'icudt*l.dat' | head -n 1)
[ -n "$dat" ] || die "ICU's build made no icudt*l.dat"
cp "$dat" "$out.part/icu/"
cp "$work/$arch/SOURCES.txt" "$out.part/SOURCES.txt"
cp "$work/$arch/build-times.txt" "$out.part/build-times.txt"
rm -rf "$out"
mv "$out.part" "$out"
say "built (key $key):"
sed 's/^/  /' "$out/build-times.txt"
echo "$out"
}

# On one line with the call: bash reads no more of this file once main returns.
main "$@"; exit
