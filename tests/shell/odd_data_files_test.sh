#!/bin/bash
# The program started with something else in the place of every file it opens in its data folder (a link to a file
# outside, a dangling link, a FIFO, a folder, a file it may not read, a second name of a file outside): it starts,
# says why the log file took no records, ends with status 0 on SIGTERM, and nothing outside the folder is created
# or changed.
# usage: odd_data_files_test.sh <voro>
set -euo pipefail
dir="$(mktemp -d)"
pid=
cleanup() {
  [ -n "$pid" ] && kill -KILL "$pid" 2>/dev/null
  rm -rf "$dir"
}
trap cleanup EXIT
unset DISPLAY WAYLAND_DISPLAY
export VORO_API_URL="http://127.0.0.1:9"

waited=0
wait_for() {
  waited=0
  until eval "$1"; do
    waited=$((waited + 1))
    [ "$waited" -le 600 ] || { echo "timed out waiting for: $1"; exit 1; }
    sleep 0.1
  done
}
handles_term() {
  caught="$(sed -n 's/^SigCgt:[[:space:]]*/0x/p' "/proc/$pid/status" 2>/dev/null)" || return 1
  [ -n "$caught" ] && [ $((caught & (1 << 14))) -ne 0 ]
}

for kind in link dangling fifo folder unreadable hardlink; do
  run="$dir/$kind"
  mkdir -p "$run/outside" "$run/data/com.voro.app" "$run/data/Voro"
  echo "the user's own file" > "$run/outside/target"
  chmod 644 "$run/outside/target"
  before="$(stat -c '%a %s %Y' "$run/outside/target")"
  for file in com.voro.app/voro.log com.voro.app/audit.jsonl com.voro.app/preferences.json \
              com.voro.app/updater.json com.voro.app/onboarding.json com.voro.app/device_id Voro/context.db; do
    place="$run/data/$file"
    case "$kind" in
      link) ln -s "$run/outside/target" "$place" ;;
      dangling) ln -s "$run/outside/missing" "$place" ;;
      fifo) mkfifo "$place" ;;
      folder) mkdir "$place" ;;
      unreadable) : > "$place"; chmod 000 "$place" ;;
      hardlink) ln "$run/outside/target" "$place" ;;
    esac
  done

  XDG_DATA_HOME="$run/data" XDG_CONFIG_HOME="$run/config" "$1" > "$run/stdout" 2> "$run/stderr" &
  pid=$!
  wait_for '[ -s "$run/stdout" ] || ! kill -0 "$pid" 2>/dev/null'
  wait_for 'handles_term || ! kill -0 "$pid" 2>/dev/null'
  kill -0 "$pid" 2>/dev/null || { echo "$kind: the program ended on its own"; cat "$run/stderr"; exit 1; }
  kill -TERM "$pid"
  wait_for '! kill -0 "$pid" 2>/dev/null'
  status=0
  wait "$pid" || status=$?
  pid=
  [ "$status" = 0 ] || { echo "$kind: ended with status $status"; cat "$run/stderr"; exit 1; }

  [ "$(stat -c '%a %s %Y' "$run/outside/target")" = "$before" ] || { echo "$kind: the file outside changed"; exit 1; }
  [ "$(ls "$run/outside")" = target ] || { echo "$kind: a file was created outside"; ls "$run/outside"; exit 1; }
  # The superuser may write a file whatever its mode: for it, that file is an ordinary one.
  if [ "$kind" != unreadable ] || [ "$(id -u)" != 0 ]; then
    grep -q "voro.log: .*; log records go to standard error" "$run/stderr" ||
      { echo "$kind: no reason for the log file on standard error"; cat "$run/stderr"; exit 1; }
  fi
done
echo ok
