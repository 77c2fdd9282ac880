#!/bin/sh
# An e-mail sign-in through the IPC driver against the local service run on its own: the sign-in crosses the
# account boundary, moves onboarding on and answers the signed-in status; persisting it announces the sign-in. A
# browser sign-in after it ends at once: the driver has no desktop to open a browser in.
# usage: ipc_email_sign_in.sh <voro-dev-service> <voro-ipc> <test user id> <test team id>
set -eu
. "$(dirname "$0")/../support/local_service.sh"
start_local_service "$1"

printf '%s\n' \
  '{"cmd":"sign_in_with_email","args":{"email":"ada@example.com","password":"pw"},"id":1}' \
  '{"wait":true}' \
  '{"cmd":"persist_auth_session","id":2}' \
  '{"wait":true}' \
  '{"cmd":"sign_in_via_browser","id":3}' |
  XDG_DATA_HOME="$dir" VORO_API_URL="$url" "$2" > "$dir/answers"

# The first surface of a start without a stored session is onboarding.
cat > "$dir/expected" <<EXPECTED
{"event":"voro://hotkey-armed","payload":false}
{"event":"voro://onboarding-step","payload":{"step":1,"completed":false}}
{"event":"voro://meeting-closed","payload":null}
{"event":"auth:account-boundary","payload":null}
{"event":"voro://onboarding-step","payload":{"step":2,"completed":false}}
{"id":1,"ok":true,"value":{"signed_in":true,"has_account":true,"user_id":"$3","team_id":"$4"}}
{"event":"auth:signed-in","payload":null}
{"id":2,"ok":true,"value":null}
{"id":3,"ok":false,"error":"open browser: no desktop session to open a browser in"}
EXPECTED
diff "$dir/expected" "$dir/answers"
