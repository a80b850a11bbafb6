# Sourced by scripts: a PulseAudio daemon of the caller's own with a null sink (tolmaro_null),
# everything of it (socket, HOME, runtime files, log) in a folder of the caller's, never the
# user's; and a check that what was recorded of the sink's monitor holds sound.
#   private_pulse_start DIR   exports PULSE_SERVER, sets private_pulse_pid; returns 1 when
#                             pulseaudio is not installed or did not start (private_pulse_error
#                             tells why)
#   private_pulse_stop        ends it
#   private_pulse_heard FILE  whether FILE (raw s16le, as `parec --raw` records) holds a sample
#                             above 1000 in magnitude

private_pulse_monitor=tolmaro_null.monitor

private_pulse_start() {
  local dir=$1 i
  private_pulse_pid=
  if ! command -v pulseaudio >/dev/null || ! command -v pactl >/dev/null; then
    private_pulse_error="pulseaudio is not installed (scripts/setup-deps.sh installs it)"
    return 1
  fi
  mkdir -p "$dir/home" "$dir/runtime"
  HOME="$dir/home" XDG_RUNTIME_DIR="$dir/runtime" PULSE_RUNTIME_PATH="$dir/runtime" \
    pulseaudio -n --daemonize=no --exit-idle-time=-1 --realtime=no --high-priority=no \
    --use-pid-file=no --log-target=file:"$dir/pulseaudio.log" \
    --load="module-null-sink sink_name=tolmaro_null" \
    --load="module-native-protocol-unix auth-anonymous=1 socket=$dir/native" \
    </dev/null >/dev/null 2>&1 &
  private_pulse_pid=$!
  for i in $(seq 150); do
    if HOME="$dir/home" PULSE_SERVER="unix:$dir/native" pactl info >/dev/null 2>&1; then
      export PULSE_SERVER="unix:$dir/native"
      return 0
    fi
    kill -0 "$private_pulse_pid" 2>/dev/null || break
    sleep 0.1
  done
  private_pulse_error="pulseaudio did not start: $(tail -n 5 "$dir/pulseaudio.log" 2>/dev/null)"
  private_pulse_stop
  return 1
}

private_pulse_stop() {
  if [ -n "${private_pulse_pid:-}" ]; then
    kill "$private_pulse_pid" 2>/dev/null || true
    wait "$private_pulse_pid" 2>/dev/null || true
    private_pulse_pid=
  fi
  unset PULSE_SERVER
}

private_pulse_heard() {
  # awk reads to the end: od must not meet a closed pipe (callers may run with pipefail).
  od -An -v -td2 -w2 "$1" | awk '$1 > 1000 || $1 < -1000 { found = 1 } END { exit !found }'
}
