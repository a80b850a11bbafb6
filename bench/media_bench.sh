#!/usr/bin/env bash
# From "play" to the first audible sample: the program's player next to mpg123 and paplay, on the
# null sink of a PulseAudio daemon of this script's own (bench/media_bench.cc says what is
# measured), on a 3 s espeak-ng speech made into MP3 by LAME, as the local service makes it.
#   bash bench/media_bench.sh BUILD/bench/media_bench [ROUNDS]      (default 20 rounds)
# Needs espeak-ng, lame, pulseaudio (scripts/setup-deps.sh) and mpg123 (apt-get install mpg123).
set -euo pipefail
cd "$(dirname "$0")/.."
bench=$(realpath "$1")
rounds=${2:-20}
for tool in espeak-ng lame mpg123 paplay; do
  command -v "$tool" >/dev/null || { echo "$tool is missing" >&2; exit 1; }
done

work=$(mktemp -d /tmp/tolmaro-media-bench.XXXXXX)
source tests/support/private_pulse.sh
trap 'private_pulse_stop; rm -rf "$work"' EXIT
private_pulse_start "$work/pulse" || { echo "no sound server: $private_pulse_error" >&2; exit 1; }

espeak-ng -v en -w "$work/speech-in.wav" "Good morning, how are you? The weather is fine today."
lame --quiet "$work/speech-in.wav" "$work/speech.mp3"
# The MP3 decoded gaplessly (mpg123 skips LAME's delay and padding): what paplay plays.
mpg123 -q -w "$work/speech.wav" "$work/speech.mp3"
echo "speech: $(stat -c %s "$work/speech.mp3") bytes of MP3," \
  "$(mpg123 -t "$work/speech.mp3" 2>&1 | grep -o '\[[0-9:]*\] Decoding' | head -1)"
"$bench" "$work/speech.mp3" "$work/speech.wav" "$rounds"
