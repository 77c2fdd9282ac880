#!/bin/sh
# The pending action through the IPC driver: nothing to confirm at start, an inbox compose shows its preview, a
# cancel drops it (answering null, as the draft needed confirmation), and nothing is left to confirm after it; a
# calendar draft needs a start with an offset; without a session the scheduling lists are empty and checking
# replies is refused for the team's flag.
# usage: ipc_act.sh <voro-ipc>
set -eu
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
printf '%s\n' \
  '{"cmd":"voro_act_confirm","id":1}' \
  '{"wait":true}' \
  '{"cmd":"voro_inbox_compose_email","id":2}' \
  '{"cmd":"voro_act_cancel","id":3}' \
  '{"cmd":"voro_act_confirm","id":4}' \
  '{"wait":true}' \
  '{"cmd":"voro_act_calendar_draft","args":{"draft":{"title":"Sync","startIso":"2026-03-02T15:00:00","durationMinutes":30}},"id":5}' \
  '{"cmd":"voro_act_calendar_draft","args":{"draft":{"title":"Sync","startIso":"2026-03-02T15:00:00-05:00","durationMinutes":30}},"id":6}' \
  '{"cmd":"scheduling_list_waiting","id":7}' \
  '{"wait":true}' \
  '{"cmd":"voro_scheduling_check_replies","id":8}' \
  '{"wait":true}' |
  XDG_DATA_HOME="$dir" TZ=UTC "$1" | grep '"id"' > "$dir/answers"

cat > "$dir/expected" <<'EXPECTED'
{"id":1,"ok":false,"error":{"message":"no pending action","retainConfirmation":false}}
{"id":2,"ok":true,"value":{"summary":"Compose email — edit and confirm to send","steps":["Send email via your connected Gmail"],"risk_level":"high","email":{"action":"composio_gmail_send","to":"","subject":"","body":"Hi,\n\n\nBest,","editable_recipient":true},"calendars":[],"calendar_delete":null,"calendar_update":null,"calendar_attendees":null,"scheduling_proposal":null,"scheduling_reply":null,"drive":null}}
{"id":3,"ok":true,"value":null}
{"id":4,"ok":false,"error":{"message":"no pending action","retainConfirmation":false}}
{"id":5,"ok":false,"error":"Choose a valid event start time."}
{"id":6,"ok":true,"value":{"summary":"Create Sync","steps":["Create Sync"],"risk_level":"high","email":null,"calendars":[{"action":"composio_calendar_create_event","title":"Sync","start_iso":"2026-03-02T15:00:00-05:00","duration_minutes":30,"attendees":[],"add_meet":false,"tz_label":"UTC"}],"calendar_delete":null,"calendar_update":null,"calendar_attendees":null,"scheduling_proposal":null,"scheduling_reply":null,"drive":null,"tz_label":"UTC"}}
{"id":7,"ok":true,"value":[]}
{"id":8,"ok":false,"error":"feature `scheduling_act` is not enabled for this team"}
EXPECTED
diff "$dir/expected" "$dir/answers"
# The audit log was created for the user alone, and the unconfirmed draft left no line in it.
[ "$(stat -c %a "$dir/com.voro.app/audit.jsonl")" = 600 ]
[ ! -s "$dir/com.voro.app/audit.jsonl" ]
