#!/bin/sh
# A live call through the IPC driver against the local service: after the e-mail sign-in the stream starts and
# takes audio, the meeting is prepared and ended from its window (closed, then the end asked for), and the stream
# stops without an ended event.
# usage: ipc_live_call.sh <voro-dev-service> <voro-ipc>
set -eu
. "$(dirname "$0")/../support/local_service.sh"
start_local_service "$1"

call=6f1c2b9e-4d1a-4c53-9a8e-1f2b3c4d5e6f
target="\"callId\":\"$call\",\"streamGeneration\":1"
audio=$(head -c 3200 /dev/zero | base64 -w0)
printf '%s\n' \
  '{"cmd":"sign_in_with_email","args":{"email":"ada@example.com","password":"pw"},"id":1}' \
  '{"wait":true}' \
  '{"cmd":"live_call_stream_status","id":2}' \
  "{\"cmd\":\"live_call_stream_start\",\"args\":{\"callId\":\"$call\"},\"id\":3}" \
  '{"wait":true}' \
  "{\"cmd\":\"live_call_stream_send_audio\",\"args\":{$target,\"audioBase64\":\"$audio\"},\"id\":4}" \
  '{"wait":true}' \
  "{\"cmd\":\"meeting_prepare\",\"args\":{$target,\"platform\":\"zoom\",\"customerCaptureUnavailable\":false},\"id\":5}" \
  "{\"cmd\":\"meeting_request_end\",\"args\":{$target},\"id\":6}" \
  '{"cmd":"meeting_get_context","id":7}' \
  "{\"cmd\":\"live_call_stream_stop\",\"args\":{$target},\"id\":8}" \
  '{"cmd":"live_call_stream_status","id":9}' |
  XDG_DATA_HOME="$dir" VORO_API_URL="$url" "$2" | sed -n '/"id":1,/,$p' > "$dir/answers"

idle='{"active":false,"call_id":null,"stream_generation":null,"processing_enabled":false,"signals_enabled":false}'
empty='{"call_id":null,"stream_generation":null,"platform":null,"contact_name":null,"started_at_ms":null,"title":null,"customer_capture_unavailable":false,"customer_capture_degraded":false}'
cat > "$dir/expected" <<EXPECTED
{"id":2,"ok":true,"value":$idle}
{"id":3,"ok":true,"value":{"active":true,"call_id":"$call","stream_generation":1,"processing_enabled":true,"signals_enabled":false}}
{"id":4,"ok":true,"value":null}
{"event":"voro://meeting-context","payload":{"call_id":"$call","stream_generation":1,"platform":"zoom","contact_name":null,"started_at_ms":null,"title":null,"customer_capture_unavailable":false,"customer_capture_degraded":false}}
{"id":5,"ok":true,"value":null}
{"event":"voro://meeting-closed","payload":null}
{"event":"voro://meeting-end-requested","payload":{"call_id":"$call","stream_generation":1}}
{"id":6,"ok":true,"value":null}
{"id":7,"ok":true,"value":$empty}
{"id":8,"ok":true,"value":null}
{"id":9,"ok":true,"value":$idle}
EXPECTED
# The service reports the lanes' transcription ready as the stream opens, and speaks its scripted lines (two
# segments and a note batch) once the audio reaches it; when those events land among the answers depends on
# timing (even a stop's answer can overtake a line the stream was delivering), so they are left out.
spoken='"event":"voro://(transcript-segment|live-note-batch|live-note-status)"'
sed 1d "$dir/answers" | grep -v '"event":"voro://call-audio-status"' | grep -Ev "$spoken" | diff "$dir/expected" -
