#!/bin/sh
# Finishing onboarding through the IPC driver against the local service: the finish announces the step and a new
# day-view hand-off; a second run (the same data folder, signed in again) acknowledges it by its id between
# spaces, after which it is gone, recorded as seen, and a second finish makes none; a reset starts over.
# usage: ipc_onboarding_handoff.sh <voro-dev-service> <voro-ipc>
set -eu
. "$(dirname "$0")/../support/local_service.sh"
start_local_service "$1"
sign_in='{"cmd":"sign_in_with_email","args":{"email":"ada@example.com","password":"pw"},"id":1}'

# Every start without a stored session opens onboarding: the shortcuts are released and the step announced.
first_surface='{"event":"voro://hotkey-armed","payload":false}
{"event":"voro://onboarding-step","payload":{"step":1,"completed":false}}'

printf '%s\n' "$sign_in" '{"wait":true}' \
  '{"cmd":"set_onboarding_step","args":{"step":5,"completed":true,"handoffRequiresExplicitDismiss":true},"id":2}' \
  '{"cmd":"onboarding_handoff_peek","id":3}' |
  XDG_DATA_HOME="$dir" VORO_API_URL="$url" "$2" | grep -v '"id":1,\|auth:account-boundary\|voro://meeting-closed' > "$dir/first"

handoff=$(sed -n 's/^{"id":3,"ok":true,"value":\(.*\)}$/\1/p' "$dir/first")
id=$(printf '%s' "$handoff" | sed -n 's/^{"id":"\([0-9a-f-]*\)".*/\1/p')
printf '%s\n' "$id" | grep -Eq '^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$' ||
  { echo "not a version-4 id: $id"; cat "$dir/first"; exit 1; }
printf '%s\n' "$handoff" | grep -q '"requiresExplicitDismiss":true}$' || { echo "hand-off: $handoff"; exit 1; }
cat > "$dir/expected" <<EXPECTED
$first_surface
{"event":"voro://onboarding-step","payload":{"step":2,"completed":false}}
{"event":"voro://onboarding-step","payload":{"step":5,"completed":true}}
{"event":"voro://onboarding-handoff-pending","payload":$handoff}
{"id":2,"ok":true,"value":5}
{"id":3,"ok":true,"value":$handoff}
EXPECTED
diff "$dir/expected" "$dir/first"

printf '%s\n' "$sign_in" '{"wait":true}' \
  "{\"cmd\":\"onboarding_handoff_ack\",\"args\":{\"handoffId\":\" $id  \"},\"id\":4}" \
  '{"cmd":"onboarding_handoff_peek","id":5}' \
  '{"cmd":"set_onboarding_step","args":{"step":5,"completed":true},"id":6}' |
  XDG_DATA_HOME="$dir" VORO_API_URL="$url" "$2" | grep -v '"id":1,\|auth:account-boundary\|voro://meeting-closed' > "$dir/second"
grep -q "\"seen_notch_handoffs\": {\$" "$dir/com.voro.app/onboarding.json"
grep -q ": \"$id\"\$" "$dir/com.voro.app/onboarding.json" || { cat "$dir/com.voro.app/onboarding.json"; exit 1; }
printf '%s\n' "$sign_in" '{"wait":true}' '{"cmd":"reset_onboarding","id":7}' |
  XDG_DATA_HOME="$dir" VORO_API_URL="$url" "$2" | grep -v '"id":1,\|auth:account-boundary\|voro://meeting-closed' >> "$dir/second"
cat > "$dir/expected" <<EXPECTED
$first_surface
{"id":4,"ok":true,"value":null}
{"id":5,"ok":true,"value":null}
{"event":"voro://onboarding-step","payload":{"step":5,"completed":true}}
{"id":6,"ok":true,"value":5}
$first_surface
{"event":"voro://onboarding-step","payload":{"step":1,"completed":false}}
{"id":7,"ok":true,"value":null}
EXPECTED
diff "$dir/expected" "$dir/second"
