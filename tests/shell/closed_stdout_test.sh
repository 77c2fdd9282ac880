#!/bin/bash
# The program with its standard output closed before it starts: it keeps running, its records reach voro.log, and
# it ends with status 0 on SIGTERM.
# usage: closed_stdout_test.sh <voro>
set -euo pipefail
dir="$(mktemp -d)"
pid=
cleanup() {
  [ -n "$pid" ] && kill -KILL "$pid" 2>/dev/null
  rm -rf "$dir"
}
trap cleanup EXIT
unset DISPLAY WAYLAND_DISPLAY
export XDG_DATA_HOME="$dir/data" XDG_CONFIG_HOME="$dir/config" VORO_API_URL="http://127.0.0.1:9"

# The reader closes the pipe and says so; only then does the program start writing into it.
{
  until [ -f "$dir/closed" ]; do sleep 0.01; done
  "$1" & echo $! > "$dir/pid"
  wait $! && echo 0 > "$dir/status" || echo $? > "$dir/status"
} | { exec 0<&-; touch "$dir/closed"; } &

waited=0
wait_for() {
  until eval "$1"; do
    waited=$((waited + 1))
    [ "$waited" -le 600 ] || { echo "timed out waiting for: $1"; exit 1; }
    sleep 0.1
  done
}
log="$dir/data/com.voro.app/voro.log"
wait_for '[ -s "$dir/pid" ]'
pid="$(cat "$dir/pid")"
wait_for '[ -s "$log" ]'
# Records are written from the first moment, before the program has taken charge of SIGTERM: a stop asked for
# before then would end it as any program is ended.
handles_term() {
  caught="$(sed -n 's/^SigCgt:[[:space:]]*/0x/p' "/proc/$pid/status" 2>/dev/null)" || return 1
  [ -n "$caught" ] && [ $((caught & (1 << 14))) -ne 0 ]
}
wait_for 'handles_term || ! kill -0 "$pid" 2>/dev/null'
kill -0 "$pid" || { echo "the program ended with its standard output closed"; exit 1; }
kill -TERM "$pid"
wait_for '[ -s "$dir/status" ]'
pid=
status="$(cat "$dir/status")"
[ "$status" = 0 ] || { echo "ended with status $status"; cat "$log"; exit 1; }
echo ok
