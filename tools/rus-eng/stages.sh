#!/usr/bin/env bash
# The pipeline of a mode stage by stage: every stage of the mode file, and what it makes of the
# text (as Apertium's per-stage debug modes show it).
#   bash tools/rus-eng/stages.sh BUILD MODE "TEXT"      e.g. stages.sh build/rel rus-eng "Том купил хлеб,"
#   echo "TEXT" | bash tools/rus-eng/stages.sh BUILD MODE
# BUILD is a build folder (or an install prefix) with share/tolmaro/modes/MODE.mode in it. The
# stages run from the mode file's folder, as the service runs them ("$1" is the service's "-n").
# The text goes to the first stage on standard input only.
set -euo pipefail
if [[ $# -lt 2 || $# -gt 3 ]]; then
  echo "usage: $0 BUILD MODE [TEXT]" >&2
  exit 2
fi
build=$1 mode=$2
if [[ ! $mode =~ ^[a-z]+(-[a-z]+)*$ ]]; then
  echo "$0: a mode is a name such as rus-eng" >&2
  exit 2
fi
modes=$build/share/tolmaro/modes
file=$modes/$mode.mode
if [[ ! -f $file ]]; then
  echo "$0: no mode file $file" >&2
  exit 1
fi
if [[ $# -eq 3 ]]; then text=$3; else text=$(cat); fi

cd "$modes"
IFS='|' read -r -a stages < <(sed 's/\$1/-n/g; s/\$2//g' "$mode.mode")
data=$text
printf '%s\n' "$data"
for stage in "${stages[@]}"; do
  stage=$(echo "$stage" | sed 's/^ *//; s/ *$//')
  data=$(printf '%s\n' "$data" | bash -c "$stage")
  printf '\n== %s\n%s\n' "$stage" "$data"
done
