#!/usr/bin/env bash
# Media soak: a long session's worth of speech through the program's player (its one thread in
# the process), each play as a translation run makes it: stop, the speech file written anew,
# play; each play heard on a null sink of a PulseAudio daemon of the soak's own, then let run.
# Samples the resident memory every 100 plays and fails when, after the first 100 plays of
# warm-up, it has grown by more than 200 kB, or when descriptors or threads grow at all.
#   scripts/soak-media.sh [PLAYS]      (default 1000; at least 200)
# Environment: BUILD_DIR (default build/soak-media), PLAY_MS (how long each play is let run once
# heard, default 150), LIMIT_KB (default 200). Needs espeak-ng, lame and pulseaudio
# (scripts/setup-deps.sh).
set -euo pipefail
cd "$(dirname "$0")/.."

plays=${1:-1000}
every=100
play_ms=${PLAY_MS:-150}
limit_kb=${LIMIT_KB:-200}
build=${BUILD_DIR:-build/soak-media}
if ! [[ $plays =~ ^[0-9]+$ ]] || [ "$plays" -lt $((2 * every)) ]; then
  echo "usage: $0 [PLAYS]   (PLAYS a number of at least $((2 * every)))" >&2
  exit 64
fi

launcher=()
if command -v ccache >/dev/null; then
  launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
fi
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTOLMARO_BUILD_BENCH=ON \
  -DTOLMARO_BUILD_TESTS=OFF "${launcher[@]}" >/dev/null
cmake --build "$build" -j "$(nproc)" --target media_soak >/dev/null

work=$(mktemp -d /tmp/tolmaro-soak-media.XXXXXX)
source tests/support/private_pulse.sh
trap 'private_pulse_stop; rm -rf "$work"' EXIT
private_pulse_start "$work/pulse" || { echo "no sound server: $private_pulse_error" >&2; exit 1; }

# A real speech answer: a few sentences, as the service speaks them, in MP3.
espeak-ng -v en -w "$work/speech.wav" "The quick brown fox jumps over the lazy dog near the \
river bank, while the sun sets slowly behind the hills and the birds sing their evening songs \
in the old trees by the water."
lame --quiet "$work/speech.wav" "$work/speech.mp3"
echo "speech: $(stat -c %s "$work/speech.mp3") bytes of MP3; $plays plays, each heard, then let run" \
  "$play_ms ms"

build=$(realpath "$build")
(cd "$work" && "$build/bench/media_soak" speech.mp3 "$plays" "$every" "$play_ms" \
  2>"$work/stderr" | tee "$work/samples") || {
  echo "the soak driver failed:" >&2
  tail -n 20 "$work/stderr" >&2
  exit 1
}

# The first sample after warm-up against the last one: memory within the limit, descriptors and
# threads not growing at all.
awk -v every="$every" -v limit="$limit_kb" '
  $1 ~ /^[0-9]+$/ && NF == 4 {
    if ($1 == every) { first = $2; first_fds = $3; first_threads = $4 }
    last = $2; last_fds = $3; last_threads = $4
  }
  END {
    growth = last - first
    printf "resident memory after warm-up (%d plays): %d kB; at the end: %d kB; growth %d kB" \
           " (limit %d kB)\n", every, first, last, growth, limit
    printf "open descriptors after warm-up: %d; at the end: %d\n", first_fds, last_fds
    printf "threads after warm-up: %d; at the end: %d\n", first_threads, last_threads
    exit (first == "" || growth > limit || last_fds > first_fds || last_threads > first_threads) ? 1 : 0
  }' "$work/samples"
