#!/bin/sh
# Registering a live call and the meeting window's commands through the IPC driver: with no stream running, the
# meeting command's own check answers first and a valid call finds no stream; signed in against the local
# service, a roster without attendees is answered without a request and a start gets the service's own answer
# (the new call, or its 404 body where the service has no such route).
# usage: ipc_call_registration.sh <voro-dev-service> <voro-ipc>
set -eu
. "$(dirname "$0")/../support/local_service.sh"
start_local_service "$1"

participant='"callId":"c","streamGeneration":1,"displayName":"Dana"'
printf '%s\n' \
  "{\"cmd\":\"meeting_call_add_participant\",\"args\":{$participant,\"contactId\":\"not-a-uuid\"},\"id\":1}" \
  '{"wait":true}' \
  "{\"cmd\":\"meeting_call_add_participant\",\"args\":{$participant,\"contactId\":\"6f9619ff-8b86-4011-b42d-00c04fc964ff\"},\"id\":2}" \
  '{"wait":true}' \
  '{"cmd":"sign_in_with_email","args":{"email":"ada@example.com","password":"pw"},"id":3}' \
  '{"wait":true}' \
  '{"cmd":"live_call_set_participants","args":{"callId":"c","names":["x"],"attendees":[]},"id":4}' \
  '{"wait":true}' \
  '{"cmd":"live_call_start","args":{"platform":"zoom"},"id":5}' \
  '{"wait":true}' |
  XDG_DATA_HOME="$dir" VORO_API_URL="$url" "$2" | grep -E '^\{"id":[1245],' > "$dir/all"

cat > "$dir/expected" <<'EXPECTED'
{"id":1,"ok":false,"error":"invalid contact_id"}
{"id":2,"ok":false,"error":"call stream scope changed"}
{"id":4,"ok":true,"value":{"participants":[]}}
EXPECTED
grep -v '^{"id":5,' "$dir/all" | diff "$dir/expected" -
grep -qE '^\{"id":5,"ok":(true,"value":\{"call":\{.*"platform":"zoom"|false,"error":"\{\\"code\\":\\"not_found\\",\\"error\\":\\"route not found: POST /v1/calls/start)' "$dir/all"
