#!/usr/bin/env bash
# The local service's memory with its pipelines idle after a burst: RSS and PSS summed over the
# service and every pipeline process (its children, from /proc/PID/smaps_rollup), at the start,
# right after three posts to each of eight directions (six pipelines stay warm), and after the
# idle pipelines stopped.
#   bash bench/local_service_memory.sh build/dev/tools/local-service/tolmaro-local-service [IDLE_S]
set -euo pipefail
svc=$1; idle=${2:-10}
out=$(mktemp); $svc --port 0 --quiet --bundled-speech --pipeline-idle-s $idle > $out 2>/dev/null &
pid=$!; sleep 0.5; port=$(sed -n 's/.*://p' $out)
tree() { echo $1; for c in $(cat /proc/$1/task/*/children 2>/dev/null); do tree $c; done; }
measure() {
  local rss=0 pss=0 n=0
  for p in $(tree $pid); do
    r=$(awk '/^Rss:/{print $2}' /proc/$p/smaps_rollup 2>/dev/null); s=$(awk '/^Pss:/{print $2}' /proc/$p/smaps_rollup 2>/dev/null)
    rss=$((rss + ${r:-0})); pss=$((pss + ${s:-0})); n=$((n+1))
  done
  echo "$1: $n processes, RSS $((rss/1024)) MiB, PSS $((pss/1024)) MiB"
}
measure "started"
for pair in "be ru" "ru be" "es en" "en es" "ru uk" "mk en" "en ca" "es pt"; do
  set -- $pair
  for k in 1 2 3; do curl -s -0 -o /dev/null --data "text=Hola%2C+como+estas%3F+Dobry+dzien&sl=$1&tl=$2" http://127.0.0.1:$port/translate_a/t; done
done
measure "after a burst over 8 directions (6 stay warm), idle"
sleep $((idle + idle / 2 + 2))
measure "after ${idle} s idle (pipelines stopped)"
kill $pid; wait $pid 2>/dev/null; rm -f $out
