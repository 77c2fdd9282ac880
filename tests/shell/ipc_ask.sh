#!/bin/sh
# Questions through the IPC driver against the local service: after the e-mail sign-in a CRM question is answered
# and the hold-to-talk stub transcribes its fixed buffer; after the sign-out the same question asks the user to sign
# in (whatever the rest of the sign-out answers).
# usage: ipc_ask.sh <voro-dev-service> <voro-ipc>
set -eu
. "$(dirname "$0")/../support/local_service.sh"
start_local_service "$1"

printf '%s\n' \
  '{"cmd":"sign_in_with_email","args":{"email":"ada@example.com","password":"pw"},"id":1}' \
  '{"wait":true}' \
  '{"cmd":"voro_ask_crm","args":{"question":"hello"},"id":2}' \
  '{"wait":true}' \
  '{"cmd":"voro_flow_hold","id":3}' \
  '{"cmd":"sign_out","id":4}' \
  '{"wait":true}' \
  '{"cmd":"voro_ask_crm","args":{"question":"hello"},"id":5}' \
  '{"wait":true}' |
  env -u DISPLAY XDG_DATA_HOME="$dir" VORO_API_URL="$url" "$2" | grep '"id":[235]' > "$dir/answers"

cat > "$dir/expected" <<'EXPECTED'
{"id":2,"ok":true,"value":{"content":"Here is what I found about \"hello\".","guide":null}}
{"id":3,"ok":true,"value":"[local whisper stub] 22 bytes transcribed"}
{"id":5,"ok":false,"error":{"message":"Sign in to continue.","code":"not_authenticated","retryable":false}}
EXPECTED
diff "$dir/expected" "$dir/answers"
