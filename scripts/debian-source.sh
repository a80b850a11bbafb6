# Debian source packages through apt, without touching the machine's apt configuration.
# Sourced by the scripts that cross-build from Debian's sources (package-windows.sh for LAME,
# build-windows-engine.sh for the translation engine):
#   source scripts/debian-source.sh
#   debian_source_fetch DEST SUITE PACKAGE[=VERSION]...
# downloads the source packages (.dsc, tarballs, Debian's patches) into DEST with a private
# configuration: one deb-src line for the archive of this machine's own Debian sources, with
# SUITE ("" for the machine's own release, or a suite of the same archive, such as the next
# release's) and its signing key. DEST/archive.txt names the archive and suite afterwards. DEST
# appears only when the download is complete (it is filled in DEST.part first); an existing DEST
# is replaced. Returns non-zero with a message on stderr when apt finds no archive or package.

# The archive and suite of this machine's Debian sources: the first "deb" entry of
# /etc/apt/sources.list (one-line form) or of /etc/apt/sources.list.d/*.sources (deb822 form)
# whose suite is a release's own (no "-updates", "-security"). Prints "URI SUITE [SIGNED-BY]".
machine_archive() {
  local file
  if [ -r /etc/apt/sources.list ]; then
    sed -n 's/^deb[ \t]\+\(\[[^]]*\][ \t]\+\)\?//p' /etc/apt/sources.list |
      awk '$2 !~ /-/ { print $1, $2; exit }'
  fi
  for file in /etc/apt/sources.list.d/*.sources; do
    [ -r "$file" ] || continue
    awk 'function flush() {
           if (types ~ /(^| )deb( |$)/ && uri != "")
             for (j = 1; j <= n; j++)
               if (suite[j] !~ /-/) { print uri, suite[j], signed; found = 1; exit }
           types = ""; uri = ""; n = 0; signed = ""
         }
         /^[ \t]*$/ { flush(); next }
         /^#/ { next }
         tolower($1) == "types:" { types = substr($0, index($0, ":") + 2) }
         tolower($1) == "uris:" { uri = $2 }
         tolower($1) == "suites:" { n = 0; for (j = 2; j <= NF; j++) suite[++n] = $j }
         tolower($1) == "signed-by:" { signed = $2 }
         END { if (!found) flush() }' "$file"
  done
}

debian_source_fetch() {
  local dest=$1 want_suite=$2
  shift 2
  local archive uri suite signed
  archive=$(machine_archive | head -n 1)
  if [ -z "$archive" ]; then
    echo "no Debian archive found in /etc/apt/sources.list or sources.list.d" >&2
    return 1
  fi
  read -r uri suite signed <<<"$archive"
  suite=${want_suite:-$suite}
  local apt_dir
  apt_dir=$(mktemp -d "${TMPDIR:-/tmp}/tolmaro-apt-XXXXXX")
  rm -rf "$dest.part"
  mkdir -p "$apt_dir/lists/partial" "$dest.part"
  echo "deb-src ${signed:+[signed-by=$signed] }$uri $suite main" >"$apt_dir/sources.list"
  echo "source of $* from $(cat "$apt_dir/sources.list")"
  local apt=(apt-get -q -o Dir::Etc::SourceList="$apt_dir/sources.list"
             -o Dir::Etc::SourceParts=/dev/null -o Dir::State::Lists="$apt_dir/lists"
             -o Dir::Cache::pkgcache= -o Dir::Cache::srcpkgcache=)
  local status=0
  "${apt[@]}" update && (cd "$dest.part" && "${apt[@]}" source --download-only "$@") || status=$?
  rm -rf "$apt_dir"
  if [ "$status" != 0 ]; then
    rm -rf "$dest.part"
    echo "apt could not fetch the source of $* (from $uri $suite)" >&2
    return "$status"
  fi
  echo "$uri $suite main" >"$dest.part/archive.txt"
  rm -rf "$dest"
  mv "$dest.part" "$dest"
}
