#!/usr/bin/env bash
# The end-to-end scenario's desktop: a virtual X server at 1920x1080, a private session bus (with the accessibility
# bus it starts on demand), a keyring unlocked with a password drawn for this run, a sound server whose null sink's
# monitor is the default microphone, fresh data, config and cache folders, and the local service on a free
# loopback port with a one-time code drawn for this run. Then tests/e2e/scenario.mjs drives the program.
#
#   tests/e2e/run-scenario.sh <build folder>
#
# Snapshots go to <build folder>/screenshots/e2e. Everything started here is stopped when the run ends, whatever
# its outcome.
set -euo pipefail
[ "$#" -eq 1 ] || { echo "usage: run-scenario.sh <build folder>" >&2; exit 2; }
build="$(cd "$1" && pwd)"
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"

# The run sees only the processes it starts (own_processes.sh).
# shellcheck source=../support/own_processes.sh
. "$root/tests/support/own_processes.sh"
own_processes "${BASH_SOURCE[0]}" "$@"

# shellcheck source=../support/remove_run_folder.sh
. "$root/tests/support/remove_run_folder.sh"
run="$(mktemp -d)"
chmod 700 "$run"
pids=()
cleanup() {
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do kill "${pids[i]}" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  remove_run_folder "$run"
}
trap cleanup EXIT
trap 'exit 143' TERM INT

# Waits up to 60 s for a condition (a loaded CI machine can be slow to start a daemon).
wait_for() {
  local what="$1"; shift
  local tries=0
  until "$@"; do
    tries=$((tries + 1))
    [ "$tries" -le 1200 ] || { echo "run-scenario: $what did not start" >&2; exit 1; }
    sleep 0.05
  done
}

mkdir -m 700 "$run/data" "$run/config" "$run/cache" "$run/runtime" "$run/control" "$run/keyring" "$run/home"
export HOME="$run/home" XDG_DATA_HOME="$run/data" XDG_CONFIG_HOME="$run/config" XDG_CACHE_HOME="$run/cache" \
  XDG_RUNTIME_DIR="$run/runtime"
unset DBUS_SESSION_BUS_ADDRESS NO_AT_BRIDGE PULSE_SERVER WAYLAND_DISPLAY

# Keys do not repeat on this desktop (the first repeat would come after a minute): the scenario types through
# XTest, and a driver descheduled between a key's press and its release on a loaded machine would otherwise type
# that key twice.
Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp -noreset -ardelay 60000 3>"$run/display" 2>/dev/null &
pids+=($!)
wait_for "the X server" test -s "$run/display"
export DISPLAY=":$(head -n 1 "$run/display")"

# The code is eight digits not starting with 0, so no log timestamp's microseconds can match it by chance.
otp="$(shuf -i 10000000-99999999 -n 1)"
"$build/tests/support/voro-dev-service" --port 0 --otp "$otp" >"$run/service.out" &
pids+=($!)
export VORO_E2E_SERVICE_PID=$!
wait_for "the local service" grep -q 'listening on' "$run/service.out"
export VORO_API_URL="$(sed -n 's/.*listening on //p' "$run/service.out")"

export VORO_E2E_RUN="$run" VORO_E2E_OTP="$otp" VORO_E2E_BUILD="$build"
export VORO_E2E_CONTROL="$run/control/voro.sock"
export VORO_E2E_KEYRING_PASSWORD="$(head -c 18 /dev/urandom | base64)"
# The whole run has a deadline of its own, under the test runner's: on it everything in the session gets
# SIGTERM, so the daemons are still stopped by the scripts' own clean-up. On two busy cores the run takes over four
# minutes, so the deadline only catches a run that hangs. A slower build stretches it with every step's deadline
# (VORO_E2E_TIME_SCALE, tests/e2e/control.mjs).
limit=$((600 * ${VORO_E2E_TIME_SCALE:-1}))
set +e
timeout -k 10 "$limit" dbus-run-session --dbus-daemon="$root/scripts/bus-daemon" -- bash "$root/tests/e2e/desktop-session.sh"
status=$?
[ "$status" -ne 124 ] || echo "run-scenario: the scenario did not finish within $limit s" >&2
set -e
exit "$status"
