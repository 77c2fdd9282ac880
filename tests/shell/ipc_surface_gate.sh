#!/bin/sh
# The first surface and the engine through the IPC driver against the local service: a fresh start shows
# onboarding and no call yet; a signed-in user who finishes onboarding enters the notch home, which starts
# the engine once; settings open as a section of the notch page; a tier given by name is refused before the
# resize runs. While the settings panel is open the notch streams the pointer's position on a timer, so those
# events are left out.
# usage: ipc_surface_gate.sh <voro-dev-service> <voro-ipc>
set -eu
. "$(dirname "$0")/../support/local_service.sh"
start_local_service "$1"

printf '%s\n' \
  '{"cmd":"get_call_state","id":1}' \
  '{"cmd":"sign_in_with_email","args":{"email":"ada@example.com","password":"pw"},"id":2}' \
  '{"wait":true}' \
  '{"cmd":"persist_auth_session","id":3}' \
  '{"wait":true}' \
  '{"cmd":"set_onboarding_step","args":{"step":5,"completed":true},"id":4}' \
  '{"cmd":"enter_app_after_auth","args":{"signedIn":true},"id":5}' \
  '{"cmd":"get_call_state","id":6}' \
  '{"cmd":"start_voro_command","id":7}' \
  '{"cmd":"start_voro_command","id":8}' \
  '{"cmd":"settings_open","id":9}' \
  '{"cmd":"settings_open","args":{"section":"team"},"id":10}' \
  '{"cmd":"notch_resize","args":{"tier":"medium","height":10},"id":11}' |
  XDG_DATA_HOME="$dir" VORO_API_URL="$url" "$2" |
  grep -v '"id":2,\|auth:\|meeting-closed\|onboarding-handoff-pending\|"step":2,\|notch-cursor' > "$dir/answers"

cat > "$dir/expected" <<'EXPECTED'
{"event":"voro://hotkey-armed","payload":false}
{"event":"voro://onboarding-step","payload":{"step":1,"completed":false}}
{"id":1,"ok":true,"value":null}
{"id":3,"ok":true,"value":null}
{"event":"voro://onboarding-step","payload":{"step":5,"completed":true}}
{"id":4,"ok":true,"value":5}
{"event":"voro://notch-tier","payload":"small"}
{"event":"voro://notch-panel","payload":false}
{"id":5,"ok":true,"value":null}
{"id":6,"ok":true,"value":null}
{"id":7,"ok":true,"value":null}
{"id":8,"ok":true,"value":null}
{"event":"voro://notch-tier","payload":"large"}
{"event":"voro://notch-panel","payload":true}
{"event":"voro://app-navigate","payload":{"section":"general"}}
{"id":9,"ok":true,"value":null}
{"event":"voro://notch-tier","payload":"large"}
{"event":"voro://notch-panel","payload":true}
{"event":"voro://app-navigate","payload":{"section":"team"}}
{"id":10,"ok":true,"value":null}
{"id":11,"ok":false,"error":"invalid args `tier` for command `notch_resize`: invalid type: string \"medium\", expected u8"}
EXPECTED
diff "$dir/expected" "$dir/answers"
