#!/bin/sh
# The workspace's data commands through the IPC driver against the local service run on its own: signed out they
# send nothing and answer "not authenticated"; signed in, they answer the demo's records, whose loop ids are the
# path's segments as sent: encoded.
# usage: ipc_data_commands.sh <voro-dev-service> <voro-ipc>
set -eu
. "$(dirname "$0")/../support/local_service.sh"
start_local_service "$1"

printf '%s\n' \
  '{"cmd":"memory_contact_dossier","args":{"contactId":"c"},"id":1}' \
  '{"cmd":"home_draft_reply","args":{"emailId":"e","direction":"d"},"id":2}' \
  '{"cmd":"inbox_download_attachment","args":{"loopId":"l","gmailMessageId":"m","attachmentId":"a"},"id":3}' \
  '{"cmd":"open_calendar_followup","args":{"url":"https://example.com"},"id":8}' \
  '{"cmd":"current_calendar_call_signals","args":{"meetingUrl":null},"id":9}' \
  '{"wait":true}' \
  '{"cmd":"sign_in_with_email","args":{"email":"ada@example.com","password":"pw"},"id":4}' \
  '{"wait":true}' \
  '{"cmd":"inbox_loop_action","args":{"loopId":"l/1","action":"mark_done"},"id":5}' \
  '{"wait":true}' \
  '{"cmd":"inbox_mark_unread","args":{"loopId":"l 1"},"id":6}' \
  '{"cmd":"revival_insights","id":7}' \
  '{"wait":true}' |
  XDG_DATA_HOME="$dir" VORO_API_URL="$url" "$2" | grep '"id":[12356789],' | sort > "$dir/answers"

cat > "$dir/expected" <<'EXPECTED'
{"id":1,"ok":false,"error":"not authenticated"}
{"id":2,"ok":false,"error":"not authenticated"}
{"id":3,"ok":false,"error":"not authenticated"}
{"id":5,"ok":true,"value":{"ok":true,"loop_id":"l%2F1"}}
{"id":6,"ok":true,"value":{"accepted":true,"loop_id":"l%201","outbox_id":"outbox-l%201","provider_state":"succeeded"}}
{"id":7,"ok":true,"value":{"candidates":[{"contact_id":"priya-patel","contact_name":"Priya Patel","revival_reason":"Asked to reconnect after their budget cycle; it has started.","days_since_touch":46,"company_name":"Globex"}]}}
{"id":8,"ok":false,"error":"refusing to open a non-Google-Calendar URL"}
{"id":9,"ok":true,"value":{"attendeeEmails":[],"attendees":[],"meetingUrl":null,"externalCalendarEventId":null,"eventTitle":null}}
EXPECTED
diff "$dir/expected" "$dir/answers"
