#!/bin/bash
# Dictation into another program on a private X server and accessibility bus: voro-ipc --real-input probes the
# focused GTK entry over AT-SPI, pastes the text with Ctrl+V through XTest, and puts the earlier clipboard back.
# usage: tests/support/with_accessibility_bus.sh ipc_dictation_into_entry.sh <voro-ipc> <voro-entry-window>
#        (exit 77: the desktop tools are missing)
set -euo pipefail
command -v xdotool >/dev/null || { echo "skipped: xdotool is missing"; exit 77; }
dir=$(mktemp -d)
pids=()
trap 'for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done; rm -rf "$dir"' EXIT
wait_for() {
  local what="$1"; shift
  for _ in $(seq 600); do "$@" && return 0; sleep 0.1; done
  echo "$what did not come"; exit 1
}

"$2" "Notes" "the earlier clipboard" > "$dir/entry" &
entry=$!
pids+=("$entry")
wait_for "the entry window" grep -q ready "$dir/entry"
xdotool search --sync --name '^Notes$' windowfocus --sync >/dev/null

coproc DRIVER { XDG_DATA_HOME="$dir" "$1" --real-input; }
pids+=("$DRIVER_PID")
ask() {
  echo "$1" >&"${DRIVER[1]}"
  local line
  while IFS= read -r -t 60 line <&"${DRIVER[0]}"; do
    case "$line" in "{\"id\":$2,"*) echo "$line"; return 0 ;; esac
  done
  echo "no answer to $1"; exit 1
}
expect() {
  [ "$1" = "$2" ] || { echo "expected: $2"; echo "got:      $1"; exit 1; }
}

begun="$(ask '{"cmd":"voro_dictation_begin","args":{},"id":1}' 1)"
session="$(sed -nE 's/^\{"id":1,"ok":true,"value":\{"sessionId":"([0-9a-f-]{36})",.*/\1/p' <<< "$begun")"
[ -n "$session" ] || { echo "begin answered: $begun"; exit 1; }
expect "$(ask "{\"cmd\":\"voro_dictation_target\",\"args\":{\"sessionId\":\"$session\"},\"id\":2}" 2)" \
  '{"id":2,"ok":true,"value":{"canPaste":true,"appName":"Voro-entry-window","bundleId":"voro-entry-window","appKind":"generic"}}'
expect "$(ask "{\"cmd\":\"voro_dictation_deliver\",\"args\":{\"sessionId\":\"$session\",\"text\":\" hello from dictation \"},\"id\":3}" 3)" \
  '{"id":3,"ok":true,"value":{"delivery":"inline","reason":null,"appKind":"generic","pasteKey":"ctrl_v"}}'
kill -TERM "$entry"
wait_for "the entry's report" grep -q '^clipboard:' "$dir/entry"
expect "$(grep '^entry:' "$dir/entry")" "entry: hello from dictation"
expect "$(grep '^clipboard:' "$dir/entry")" "clipboard: the earlier clipboard"
echo ok
