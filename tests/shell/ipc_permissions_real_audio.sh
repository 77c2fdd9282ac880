#!/bin/bash
# The system-audio permission through the IPC driver with real capture and no display: against a private sound
# server the request probes the output's monitor and answers true, and the status then shows system audio
# granted while screen recording stays false; with no sound server to reach, the request answers false and neither
# the microphone nor system audio counts as granted.
# usage: ipc_permissions_real_audio.sh <voro-ipc>     (exit 77: the sound server is not installed)
set -euo pipefail
for tool in pulseaudio pactl; do
  command -v "$tool" >/dev/null || { echo "skipped: $tool is missing"; exit 77; }
done
dir=$(mktemp -d)
server=
trap '[ -n "$server" ] && kill "$server" 2>/dev/null; rm -rf "$dir"' EXIT

# Its own home and runtime folder, so the user's sound server is never touched.
export HOME="$dir" XDG_RUNTIME_DIR="$dir"
export PULSE_SERVER="unix:$dir/native"
pulseaudio -n --daemonize=no --exit-idle-time=-1 --use-pid-file=no \
  -L "module-native-protocol-unix auth-anonymous=1 socket=$dir/native" \
  -L "module-null-sink sink_name=speakers" >"$dir/pulseaudio.log" 2>&1 &
server=$!
for _ in $(seq 600); do pactl info >/dev/null 2>&1 && break; sleep 0.1; done
pactl info >/dev/null 2>&1 || { echo "the sound server did not start"; cat "$dir/pulseaudio.log"; exit 1; }

# One driver per run. Each answer is read before the next line goes in: the request's probe runs on the driver's
# main thread, which a {"wait":true} line would hold. The answers come from what the driver's watch has seen of the
# sound server, so the run starts once the device list says the watch has asked.
ask_permissions() {
  coproc DRIVER { env -u DISPLAY XDG_DATA_HOME="$dir/data" "$1" --real-audio; }
  local id=0 request line
  answer() {
    id=$((id + 1))
    echo "{\"cmd\":\"$1\",\"id\":$id}" >&"${DRIVER[1]}"
    while IFS= read -r -t 60 line <&"${DRIVER[0]}"; do
      case "$line" in "{\"id\":$id,"*) echo "$line"; break ;; esac
    done
  }
  for _ in $(seq 600); do
    case "$(answer list_audio_output_devices)" in *"has not answered yet"*) sleep 0.1 ;; *) break ;; esac
  done
  id=0
  for request in request_system_audio_access get_permission_status; do answer "$request"; done
  eval "exec ${DRIVER[1]}>&-"
  wait "$DRIVER_PID"
}

ask_permissions "$1" > "$dir/answers"
cat > "$dir/expected" <<'EXPECTED'
{"id":1,"ok":true,"value":true}
{"id":2,"ok":true,"value":{"screen_recording":false,"accessibility":false,"input_monitoring":false,"microphone":true,"system_audio":true,"calendar":false}}
EXPECTED
diff "$dir/expected" "$dir/answers"

PULSE_SERVER="unix:$dir/nowhere" ask_permissions "$1" > "$dir/answers"
cat > "$dir/expected" <<'EXPECTED'
{"id":1,"ok":true,"value":false}
{"id":2,"ok":true,"value":{"screen_recording":false,"accessibility":false,"input_monitoring":false,"microphone":false,"system_audio":false,"calendar":false}}
EXPECTED
diff "$dir/expected" "$dir/answers"
echo ok
