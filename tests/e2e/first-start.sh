#!/usr/bin/env bash
# The desktop of the first-start check: a virtual X server, a private session bus (the single-instance door runs
# over it), fresh data and config folders and a service address nothing answers. Then first_start.mjs.
# usage: first-start.sh <voro-e2e> <snapshot folder>
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
run="$(mktemp -d)"
chmod 700 "$run"
xvfb=
# shellcheck source=../support/remove_run_folder.sh
. "$here/../support/remove_run_folder.sh"
cleanup() {
  [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null && wait "$xvfb" 2>/dev/null
  remove_run_folder "$run"
}
trap cleanup EXIT
mkdir -m 700 "$run/data" "$run/config" "$run/cache" "$run/runtime" "$run/control" "$run/home"
export HOME="$run/home" XDG_DATA_HOME="$run/data" XDG_CONFIG_HOME="$run/config" XDG_CACHE_HOME="$run/cache" \
  XDG_RUNTIME_DIR="$run/runtime" VORO_API_URL="http://127.0.0.1:9"
unset DBUS_SESSION_BUS_ADDRESS WAYLAND_DISPLAY PULSE_SERVER

Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp -noreset 3>"$run/display" 2>/dev/null &
xvfb=$!
tries=0
until [ -s "$run/display" ]; do
  tries=$((tries + 1))
  [ "$tries" -le 1200 ] || { echo "the X server did not start" >&2; exit 1; }
  sleep 0.05
done
export DISPLAY=":$(head -n 1 "$run/display")"
dbus-run-session --dbus-daemon="$here/../../scripts/bus-daemon" -- node "$here/first_start.mjs" "$1" "$run" "$2"
