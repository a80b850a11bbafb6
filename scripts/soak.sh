#!/usr/bin/env bash
# Soak: long runs that look for crashes, leaks and growth. A command, not part of the tests.
#
#   scripts/soak.sh [SECONDS]        SECONDS per fuzz target (default 60)
#
# 1. Every fuzz target (fuzz/<name>.cc) under libFuzzer, built with clang-14, ASan and UBSan,
#    for SECONDS each, at most two at once; new inputs go to build/soak/corpus/<name>, never
#    into the committed corpus.
# 2. 1,000 translation runs in one process (ASan, LSan) against the local translation service
#    on loopback, the process's open descriptors and resident memory sampled every 100 runs.
# 3. The real program (ASan, LSan) on its own Xvfb display with openbox, its translate button
#    pressed 200 times, descriptors and resident memory sampled every 50 presses; then closed
#    with Alt+F4, as a person would.
# 4. scripts/soak-media.sh, when it exists.
#
# SOAK_STAGES picks stages for a quick try (default "fuzz runs program media"); SOAK_RUNS and
# SOAK_PRESSES shorten stages 2 and 3.
#
# Builds go to build/soak-fuzz and build/soak-asan, logs and figures to build/soak/. Runs at
# nice 10 (SOAK_NICE) since the machine is shared. Prints its figures and exits with 1 when
# anything was found: a crash or sanitizer report, a leak, a failed run, a lost press, or
# descriptors or memory that grow.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

if [ -z "${SOAK_NICED:-}" ]; then
  exec env SOAK_NICED=1 nice -n "${SOAK_NICE:-10}" bash "$0" "$@"
fi

seconds=${1:-60}
case $seconds in '' | *[!0-9]*) echo "usage: scripts/soak.sh [SECONDS]" >&2; exit 2 ;; esac
RUNS=${SOAK_RUNS:-1000}
RUN_SAMPLE=100
PRESSES=${SOAK_PRESSES:-200}
PRESS_SAMPLE=50
# The loopback port the soak's build of the program posts to: not the usual one, so that the
# test suites of other builds on this machine are not disturbed.
PORT=${SOAK_PORT:-28297}
stages=" ${SOAK_STAGES:-fuzz runs program media} "
stage() { [[ $stages == *" $1 "* ]]; }

out=$root/build/soak
mkdir -p "$out"
summary=$out/summary.txt
: >"$summary"
findings=0
say() { echo "$*" | tee -a "$summary"; }
finding() { say "FINDING: $*"; findings=$((findings + 1)); }

pids=()
cleanup() {
  local pid
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
}
trap cleanup EXIT

launcher=()
if command -v ccache >/dev/null; then
  launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
  export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$(dirname "$root")}
fi
jobs=${SOAK_JOBS:-2}

# Sanitizer reports in a log: AddressSanitizer, LeakSanitizer, UndefinedBehaviorSanitizer.
sanitizer_report() { grep -qE "ERROR: (AddressSanitizer|LeakSanitizer)|runtime error:" "$1"; }

say "soak: $(date -u '+%Y-%m-%d %H:%M:%S') UTC, $seconds s per fuzz target, commit $(git rev-parse --short HEAD)"

# ---- 1. fuzz targets ----------------------------------------------------------------------
fuzz_targets() {
  fuzz_build=$root/build/soak-fuzz
  cmake -S . -B "$fuzz_build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 "${launcher[@]}" \
    -DTOLMARO_FUZZ=ON -DTOLMARO_SANITIZE=ON -DTOLMARO_BUILD_GUI=OFF >"$out/fuzz-configure.log" 2>&1 ||
    { cat "$out/fuzz-configure.log"; exit 1; }
  targets=()
  for src in fuzz/*.cc; do
    name=$(basename "$src" .cc)
    [ "$name" = replay_main ] && continue
    targets+=("$name")
  done
  cmake --build "$fuzz_build" -j "$jobs" --target "${targets[@]/#/fuzz_}" >"$out/fuzz-build.log" 2>&1 ||
    { tail -n 40 "$out/fuzz-build.log"; exit 1; }

  fuzz_one() {  # NAME: runs one target for $seconds; its log and exit code in $out/fuzz-NAME.*
    local name=$1 rc=0
    mkdir -p "$out/corpus/$name" "$out/artifacts"
    rm -f "$out/artifacts/$name-"*
    ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
      "$fuzz_build/fuzz/fuzz_$name" -max_total_time="$seconds" -print_final_stats=1 \
      -timeout=25 -rss_limit_mb=2048 -artifact_prefix="$out/artifacts/$name-" \
      "$out/corpus/$name" "fuzz/corpus/$name" >"$out/fuzz-$name.log" 2>&1 || rc=$?
    echo "$rc" >"$out/fuzz-$name.rc"
  }
  say "fuzz: ${targets[*]} (${seconds} s each, two at once)"
  for ((i = 0; i < ${#targets[@]}; i += 2)); do
    pair=("${targets[@]:i:2}")
    for name in "${pair[@]}"; do
      fuzz_one "$name" &
      pids+=($!)
    done
    wait
  done
  for name in "${targets[@]}"; do
    rc=$(cat "$out/fuzz-$name.rc" 2>/dev/null || echo "?")
    execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$out/fuzz-$name.log" | tail -n1)
    rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$out/fuzz-$name.log" | tail -n1)
    corpus=$(find "$out/corpus/$name" -type f | wc -l)
    say "  $name: ${execs:-?} executions (${rate:-?}/s), exit $rc, $corpus inputs in its soak corpus"
    artifacts=$(find "$out/artifacts" -name "$name-*" -type f | head -n 5)
    if [ "$rc" != 0 ] || [ -n "$artifacts" ]; then
      finding "fuzz target $name: exit $rc ${artifacts:+artifacts: $artifacts} (log $out/fuzz-$name.log)"
    fi
  done
  pids=()
}
if stage fuzz; then fuzz_targets; fi

# ---- the sanitizer build of the program, the service and the run driver ------------------
asan_build=$root/build/soak-asan
cmake -S . -B "$asan_build" -G Ninja -DCMAKE_BUILD_TYPE=Debug "${launcher[@]}" \
  -DTOLMARO_SANITIZE=ON -DTOLMARO_BUILD_TESTS=OFF -DTOLMARO_BUILD_BENCH=ON \
  -DTOLMARO_LOCAL_SERVICE_PORT="$PORT" \
  >"$out/asan-configure.log" 2>&1 || { cat "$out/asan-configure.log"; exit 1; }
# The local translation service.
all_targets=$(cmake --build "$asan_build" --target help 2>/dev/null | sed 's/:.*//')
service_target=
for candidate in tolmaro-local-service; do
  if grep -qx "$candidate" <<<"$all_targets"; then service_target=$candidate; break; fi
done
[ -n "$service_target" ] || { echo "soak: no local translation service in this tree" >&2; exit 1; }
cmake --build "$asan_build" -j "$jobs" --target soak_runs tolmaro-offline "$service_target" \
  >"$out/asan-build.log" 2>&1 || { tail -n 40 "$out/asan-build.log"; exit 1; }
service=$(find "$asan_build/tools" -type f -name "$service_target" -perm -u+x | head -n1)
# ASan holds freed memory in a quarantine (256 MiB by default), which by itself makes resident
# memory grow run after run; the measured processes keep a small one, so that growth shows.
export ASAN_OPTIONS=detect_leaks=1:quarantine_size_mb=4
export UBSAN_OPTIONS=print_stacktrace=1

# The service answers from its fixed phrase table (Russian and English, the window's first pair),
# so that the figures are the program's own and do not wait on the engine.
start_service() {  # PORT LOG: starts the service, sets service_pid and service_port
  "$service" --port "$1" --phrase-table --bundled-speech >"$2.out" 2>"$2" &
  service_pid=$!
  pids+=("$service_pid")
  for _ in $(seq 1 600); do
    service_port=$(sed -n 's/^listening 127\.0\.0\.1:\([0-9]*\).*/\1/p' "$2.out")
    [ -n "$service_port" ] && return 0
    kill -0 "$service_pid" 2>/dev/null || break
    sleep 0.1
  done
  echo "soak: the service did not start: $(cat "$2.out" "$2")" >&2
  exit 1
}
stop_service() {  # LOG
  kill "$service_pid" 2>/dev/null || true
  wait "$service_pid" 2>/dev/null || true
  if sanitizer_report "$1"; then finding "the service ($service_target) reported: see $1"; fi
}

# Growth between two samples, as a finding. Descriptors must not grow at all; resident memory
# may move by 10 % plus 4 MiB (allocator and sanitizer caches settle over the first rounds).
check_flat() {  # WHAT FDS_FIRST FDS_LAST RSS_FIRST RSS_LAST
  local what=$1
  if [ "$3" -gt "$2" ]; then finding "$what: descriptors grew from $2 to $3"; fi
  if [ "$5" -gt $(($4 + $4 / 10 + 4096)) ]; then
    finding "$what: resident memory grew from $4 KiB to $5 KiB"
  fi
}

# ---- 2. translation runs in one process -------------------------------------------------
translation_runs() {
  run_dir=$out/runs
  rm -rf "$run_dir"
  mkdir -p "$run_dir"
  start_service 0 "$out/service-runs.log"
  say "runs: $RUNS against $service_target on 127.0.0.1:$service_port"
  rc=0
  (cd "$run_dir" && exec "$asan_build/bench/soak_runs" "127.0.0.1:$service_port" "$RUNS" \
    "$RUN_SAMPLE" en:ru en:es ru:uk) >"$out/runs.log" 2>"$out/runs.err" || rc=$?
  stop_service "$out/service-runs.log"
  samples=$(grep '^sample ' "$out/runs.log" || true)
  say "$(sed -n 's/^direction /  direction /p' "$out/runs.log")"
  while read -r _ n fds rss; do say "  after $n runs: $fds descriptors, $rss KiB resident"; done <<<"$samples"
  say "  $(grep '^runs ' "$out/runs.log" || echo "no summary")"
  if [ "$rc" != 0 ] || sanitizer_report "$out/runs.err"; then
    finding "translation runs: exit $rc (see $out/runs.log, $out/runs.err)"
  fi
  if [ -n "$samples" ]; then
    # Compared from the first full round on: the first runs load what every run then reuses.
    first=$(sed -n 2p <<<"$samples")
    [ -n "$first" ] || first=$(sed -n 1p <<<"$samples")
    last=$(tail -n1 <<<"$samples")
    check_flat "translation runs" "$(cut -d' ' -f3 <<<"$first")" "$(cut -d' ' -f3 <<<"$last")" \
      "$(cut -d' ' -f4 <<<"$first")" "$(cut -d' ' -f4 <<<"$last")"
  fi

}
if stage runs; then translation_runs; fi

# ---- 3. the program pressed under Xvfb ----------------------------------------------------
press_program() {
  local work=$out/program
  rm -rf "$work"
  mkdir -p "$work/prog" "$work/run"
  for tool in Xvfb openbox xdotool xprop; do
    command -v "$tool" >/dev/null || { finding "$tool is missing (scripts/setup-deps.sh)"; return; }
  done
  if (exec 3<>"/dev/tcp/127.0.0.1/$PORT") 2>/dev/null; then
    finding "port $PORT is taken: set SOAK_PORT to a free one"
    return
  fi
  Xvfb -displayfd 9 -screen 0 1024x768x24 -nolisten tcp 9>"$work/display" 2>"$work/xvfb.log" &
  pids+=($!)
  for _ in $(seq 1 300); do [ -s "$work/display" ] && break; sleep 0.1; done
  [ -s "$work/display" ] || { finding "Xvfb did not start"; return; }
  DISPLAY=":$(tr -d '\n' <"$work/display")"
  export DISPLAY
  export QT_QPA_PLATFORM=xcb
  unset WAYLAND_DISPLAY
  openbox >"$work/openbox.log" 2>&1 &
  pids+=($!)
  for _ in $(seq 1 300); do
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id" && break
    sleep 0.1
  done

  start_service "$PORT" "$out/service-program.log"
  cp "$asan_build/app/tolmaro-offline" "$work/prog/tolmaro"
  (cd "$work/run" && LSAN_OPTIONS="suppressions=$root/tests/e2e/lsan.supp" \
    exec "$work/prog/tolmaro") >"$work/program.log" 2>&1 &
  local app=$!
  pids+=("$app")
  local win=
  for _ in $(seq 1 600); do
    win=$(xdotool search --onlyvisible --name "kelvo_Google Translate API" 2>/dev/null |
      head -1 || true)
    [ -n "$win" ] && break
    sleep 0.1
  done
  if [ -z "$win" ]; then
    finding "the program's window did not appear: $(tail -n 20 "$work/program.log")"
    return
  fi
  sample_program() {  # PRESSES
    local fds rss
    fds=$(find "/proc/$app/fd" -mindepth 1 -maxdepth 1 2>/dev/null | wc -l || true)
    rss=$(sed -n 's/^VmRSS:[[:space:]]*\([0-9]*\).*/\1/p' "/proc/$app/status" 2>/dev/null || true)
    echo "$1 $fds ${rss:-0}"
  }
  posts() { grep -c '^POST /translate_[a-z_/]*: HTTP/1.0 200' "$out/service-program.log" || true; }
  # One round: the translate button pressed $PRESSES times, each press awaited (two posts) and
  # followed by a pause longer than a double click; samples every $PRESS_SAMPLE presses.
  # Sets round_ok=0 when a press brought no run.
  press_round() {  # LABEL
    local label=$1 samples="" press got base
    base=$(posts)
    round_ok=1
    xdotool mousemove --sync --window "$win" 112 227
    sleep 0.3
    for ((press = 1; press <= PRESSES; press++)); do
      xdotool click 1
      got=0
      for _ in $(seq 1 600); do
        got=$(($(posts) - base))
        [ "$got" -ge $((press * 2)) ] && break
        sleep 0.05
      done
      if [ "$got" -lt $((press * 2)) ]; then round_ok=0; break; fi
      if [ "$press" = 1 ] || [ $((press % PRESS_SAMPLE)) = 0 ]; then
        samples+="$(sample_program "$press")"$'\n'
      fi
      sleep 0.45
    done
    samples=${samples%$'\n'}
    ls -l "/proc/$app/fd" >"$work/descriptors-${label// /-}.txt" 2>&1 || true
    say "program, $label: $((press > PRESSES ? PRESSES : press)) presses, $(($(posts) - base)) posts answered"
    while read -r n fds rss; do
      [ -n "$n" ] && say "  after $n presses: $fds descriptors, $rss KiB resident"
    done <<<"$samples"
    if [ "$round_ok" = 0 ]; then
      import -window root "$work/lost-press.png" 2>/dev/null || true
      finding "program, $label: press $press brought no run within 30 s, the window answers no more (screen: $work/lost-press.png)"
      return
    fi
    if [ "$(wc -l <<<"$samples")" -ge 3 ]; then
      local first last
      first=$(sed -n 2p <<<"$samples")
      last=$(tail -n1 <<<"$samples")
      check_flat "program, $label" "$(cut -d' ' -f2 <<<"$first")" "$(cut -d' ' -f2 <<<"$last")" \
        "$(cut -d' ' -f3 <<<"$first")" "$(cut -d' ' -f3 <<<"$last")"
    fi
  }
  # A click on the bare background first (the first click of the test pointer can get lost),
  # then one on the speech check box ("ch", ticked at start): the first round runs without
  # speech, the program's own code alone; the second with speech again, through the player (in
  # the program's process; without a sound server here, each speech ends in silence).
  xdotool mousemove --sync --window "$win" 330 262 click 1
  sleep 0.5
  xdotool mousemove --sync --window "$win" 60 254 click 1
  sleep 0.5
  press_round "speech off"
  if [ "$round_ok" = 1 ]; then
    xdotool mousemove --sync --window "$win" 60 254 click 1
    sleep 0.5
    press_round "speech on"
  fi
  # Close as a person would: the window active, Alt+F4.
  xdotool windowactivate --sync "$win" 2>/dev/null || true
  xdotool key --clearmodifiers alt+F4
  local status=0 i
  for ((i = 0; i < 300; i++)); do kill -0 "$app" 2>/dev/null || break; sleep 0.1; done
  if kill -0 "$app" 2>/dev/null; then
    # Where it hangs, for the report.
    if command -v gdb >/dev/null; then
      timeout 120 gdb -p "$app" -batch -ex "thread apply all bt" >"$work/hang-stacks.txt" 2>&1 || true
    fi
    finding "the program did not end after Alt+F4 (its threads: $work/hang-stacks.txt)"
  else
    wait "$app" || status=$?
    say "  closed: exit code $status"
    [ "$status" = 0 ] || finding "the program ended with $status (see $work/program.log)"
  fi
  if sanitizer_report "$work/program.log"; then finding "the program reported: see $work/program.log"; fi
  stop_service "$out/service-program.log"
}
if stage program; then press_program; fi

# ---- 4. media -----------------------------------------------------------------------------
if stage media && [ -f scripts/soak-media.sh ]; then
  say "media: scripts/soak-media.sh"
  rc=0
  bash scripts/soak-media.sh >"$out/media.log" 2>&1 || rc=$?
  tail -n 20 "$out/media.log" | tee -a "$summary"
  [ "$rc" = 0 ] || finding "scripts/soak-media.sh ended with $rc (see $out/media.log)"
fi

say "soak: $(date -u '+%H:%M:%S') UTC, $findings finding(s); figures in $summary"
[ "$findings" = 0 ]
