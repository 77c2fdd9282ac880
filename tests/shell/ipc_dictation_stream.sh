#!/bin/bash
# Live dictation through the IPC driver against the local service run on its own: after an e-mail sign-in, a
# stream starts, takes a 2,048-byte chunk, finishes with the service's transcript, and a cancel answers null. A
# stream still open when the input ends is ended before the driver exits, which it does cleanly.
# usage: ipc_dictation_stream.sh <voro-dev-service> <voro-ipc>
set -euo pipefail
. "$(dirname "$0")/../support/local_service.sh"
start_local_service "$1"

coproc DRIVER { XDG_DATA_HOME="$dir" VORO_API_URL="$url" "$2"; }
driver=$DRIVER_PID
# Sends one request and prints the answer carrying its id (events in between are skipped).
ask() {
  echo "$1" >&"${DRIVER[1]}"
  local line
  while IFS= read -r -t 60 line <&"${DRIVER[0]}"; do
    case "$line" in "{\"id\":$2,"*) echo "$line"; return 0 ;; esac
  done
  echo "no answer to $1"
  exit 1
}
expect() {
  [ "$1" = "$2" ] || { echo "expected: $2"; echo "got:      $1"; exit 1; }
}

ask '{"cmd":"sign_in_with_email","args":{"email":"ada@example.com","password":"pw"},"id":1}' 1 > /dev/null
started="$(ask '{"cmd":"voro_dictation_stream_start","args":{"sampleRateHz":16000},"id":2}' 2)"
session="$(sed -nE 's/^\{"id":2,"ok":true,"value":\{"sessionId":"([0-9a-f-]{36})"\}\}$/\1/p' <<< "$started")"
[ -n "$session" ] || { echo "start answered: $started"; exit 1; }
chunk="$(head -c 2048 /dev/zero | base64 -w0)"
expect "$(ask "{\"cmd\":\"voro_dictation_stream_send_audio\",\"args\":{\"sessionId\":\"$session\",\"audioBase64\":\"$chunk\"},\"id\":3}" 3)" \
  '{"id":3,"ok":true,"value":null}'
expect "$(ask "{\"cmd\":\"voro_dictation_stream_finish\",\"args\":{\"sessionId\":\"$session\"},\"id\":4}" 4)" \
  '{"id":4,"ok":true,"value":{"text":"hello from the local voro service","path":"cloud"}}'
expect "$(ask '{"cmd":"voro_dictation_stream_cancel","args":{},"id":5}' 5)" '{"id":5,"ok":true,"value":null}'
started="$(ask '{"cmd":"voro_dictation_stream_start","args":{"sampleRateHz":16000},"id":6}' 6)"
case "$started" in *'"sessionId"'*) ;; *) echo "start answered: $started"; exit 1 ;; esac
exec {DRIVER[1]}>&-
status=0
wait "$driver" || status=$?
driver=
expect "exit status $status" "exit status 0"
echo ok
