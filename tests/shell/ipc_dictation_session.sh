#!/bin/bash
# A dictation session through the IPC driver on its fake desktop (nothing in front, no accessibility, a clipboard
# of its own): beginning twice answers one session, the text is left on the clipboard because no application was
# known, and the delivered session can no longer be cancelled; then GIPHY media and a voice note.
# usage: ipc_dictation_session.sh <voro-ipc>
set -euo pipefail
dir=$(mktemp -d)
coproc DRIVER { XDG_DATA_HOME="$dir" "$1"; }
trap 'kill "$DRIVER_PID" 2>/dev/null || true; rm -rf "$dir"' EXIT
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

session_of() { sed -nE 's/^\{"id":[0-9]+,"ok":true,"value":\{"sessionId":"([0-9a-f-]{36})",.*"needsAccessibility":true\}\}$/\1/p' <<< "$1"; }
first="$(session_of "$(ask '{"cmd":"voro_dictation_begin","args":{},"id":1}' 1)")"
second="$(session_of "$(ask '{"cmd":"voro_dictation_begin","args":{},"id":2}' 2)")"
[ -n "$first" ] && [ "$first" = "$second" ] || { echo "begin answered '$first' then '$second'"; exit 1; }
expect "$(ask "{\"cmd\":\"voro_dictation_deliver\",\"args\":{\"sessionId\":\"$first\",\"text\":\" hi \"},\"id\":3}" 3)" \
  '{"id":3,"ok":true,"value":{"delivery":"clipboard","reason":"target_changed","appKind":"generic","pasteKey":"ctrl_v"}}'
expect "$(ask "{\"cmd\":\"voro_dictation_cancel\",\"args\":{\"sessionId\":\"$first\"},\"id\":4}" 4)" \
  '{"id":4,"ok":true,"value":false}'
# A media URL outside GIPHY is refused and the session keeps running; a voice note goes to the clipboard as text
# alone (inline is not allowed here, so its audio is never decoded).
third="$(session_of "$(ask '{"cmd":"voro_dictation_begin","args":{},"id":5}' 5)")"
expect "$(ask "{\"cmd\":\"voro_dictation_deliver_media\",\"args\":{\"sessionId\":\"$third\",\"leadingText\":\"\",\"contentUrl\":\"http://media.giphy.com/a.gif\",\"sourceUrl\":\"\",\"altText\":\"\"},\"id\":6}" 6)" \
  '{"id":6,"ok":false,"error":"Voro refused a media URL outside GIPHY"}'
expect "$(ask "{\"cmd\":\"voro_dictation_deliver_voice_note\",\"args\":{\"sessionId\":\"$third\",\"audioBase64\":\"!!\",\"contentType\":\"audio/webm\",\"transcript\":\"hi\"},\"id\":7}" 7)" \
  '{"id":7,"ok":true,"value":{"delivery":"clipboard","reason":"target_changed","appKind":"generic","pasteKey":"ctrl_v"}}'
echo ok
