#!/usr/bin/env bash
# Inside the scenario's private session bus (see run-scenario.sh): the keyring and the sound server, then the
# scenario itself. The daemons started here end with this script.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
run="$VORO_E2E_RUN"
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
}
trap cleanup EXIT
trap 'exit 143' TERM INT

wait_for() {
  local what="$1"; shift
  local tries=0
  until "$@"; do
    tries=$((tries + 1))
    [ "$tries" -le 1200 ] || { echo "desktop-session: $what did not start" >&2; exit 1; }
    sleep 0.05
  done
}
bus_has() {
  gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus \
    --method org.freedesktop.DBus.NameHasOwner "$1" | grep -q true
}
keyring_unlocked() {
  bus_has org.freedesktop.secrets &&
    gdbus call --session --dest org.freedesktop.secrets --object-path /org/freedesktop/secrets/aliases/default \
      --method org.freedesktop.DBus.Properties.Get org.freedesktop.Secret.Collection Locked 2>/dev/null |
    grep -q false
}

# The keyring takes its password on standard input; --unlock creates the keyring with it on first use. The
# daemon forks away from the bus, so it is ended by the process id the bus gives for its name.
printf '%s' "$VORO_E2E_KEYRING_PASSWORD" |
  gnome-keyring-daemon --unlock --components=secrets --control-directory="$run/keyring" >/dev/null
unset VORO_E2E_KEYRING_PASSWORD
wait_for "the keyring" keyring_unlocked
pids+=("$(gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus \
  --method org.freedesktop.DBus.GetConnectionUnixProcessID org.freedesktop.secrets |
  sed -n 's/.*uint32 \([0-9]*\).*/\1/p')")

# The sound server: what is played into the null sink is heard on its monitor, remapped as the default microphone.
mkdir -p -m 700 "$XDG_RUNTIME_DIR/pulse"
export PULSE_SERVER="unix:$XDG_RUNTIME_DIR/pulse/native"
pulseaudio -n --daemonize=no --exit-idle-time=-1 --use-pid-file=no \
  -L "module-native-protocol-unix auth-anonymous=1 socket=$XDG_RUNTIME_DIR/pulse/native" \
  -L "module-null-sink sink_name=voro_e2e_speakers" \
  -L "module-remap-source master=voro_e2e_speakers.monitor source_name=voro_e2e_mic" \
  >"$run/pulseaudio.log" 2>&1 &
pids+=($!)
wait_for "the sound server" pactl info >/dev/null 2>&1
pactl set-default-sink voro_e2e_speakers
pactl set-default-source voro_e2e_mic

node "$root/tests/e2e/scenario.mjs"
