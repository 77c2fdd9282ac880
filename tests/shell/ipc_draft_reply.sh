#!/bin/sh
# A draft reply for a named e-mail thread through the IPC driver against the local service, with the background
# engine started (it opens the screen context the draft reads): before sign-in the
# draft ends in the notch with "not authenticated" (and, on this screenless session without accessibility, the
# one prompt of the run); after the e-mail sign-in the service's draft is shown in the notch.
# usage: ipc_draft_reply.sh <voro-dev-service> <voro-ipc>
set -eu
. "$(dirname "$0")/../support/local_service.sh"
start_local_service "$1"

draft='{"cmd":"voro_draft_reply","args":{"forceNotch":true,"steerThreadSubject":"Renewal"},"id":ID}'
printf '%s\n' \
  '{"cmd":"start_voro_command","id":0}' \
  "$(echo "$draft" | sed 's/ID/1/')" \
  '{"wait":true}' \
  '{"cmd":"sign_in_with_email","args":{"email":"ada@example.com","password":"pw"},"id":2}' \
  '{"wait":true}' \
  "$(echo "$draft" | sed 's/ID/3/')" \
  '{"wait":true}' |
  env -u DISPLAY XDG_DATA_HOME="$dir" VORO_API_URL="$url" "$2" | grep '"id":[13],\|voro://draft-reply' > "$dir/answers"

loading='{"event":"voro://draft-reply","payload":{"body":"","loading":true,"delivery":"notch"}}'
drafted='{"body":"Thanks for the note — I will send the renewal quote today.","loading":false,"sources":[{"label":"Screen","kind":"context"}],"delivery":"notch"}'
cat > "$dir/expected" <<EXPECTED
$loading
{"event":"voro://draft-reply","payload":{"body":"","loading":false,"error":"not authenticated","sources":[{"label":"Screen","kind":"context"}],"delivery":"notch","permission_prompt":{"needs_accessibility":true,"needs_screen_recording":true}}}
{"id":1,"ok":false,"error":"not authenticated"}
$loading
{"event":"voro://draft-reply","payload":$drafted}
{"id":3,"ok":true,"value":$drafted}
EXPECTED
diff "$dir/expected" "$dir/answers"
