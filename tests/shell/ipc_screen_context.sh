#!/bin/bash
# Screen context through the IPC driver, each run with a fresh data folder and the background engine started (the
# screen context opens with it, never before). Without a display the user's pause and resume answer "paused" and
# "capturing", the history is empty and nothing is called degraded; on a private X server with a black screen the
# grab succeeds, and a grab that succeeds is the answer however dark the screen: nothing is called degraded there
# either.
# usage: ipc_screen_context.sh <voro-ipc>     (exit 77: Xvfb is missing)
set -euo pipefail
command -v Xvfb >/dev/null || { echo "skipped: Xvfb is missing"; exit 77; }
dir=$(mktemp -d)
xvfb=
trap '[ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null; rm -rf "$dir"' EXIT

# The answers and the degraded events of one run, in the order the driver printed them.
run_driver() {
  local data
  data=$(mktemp -d "$dir/data.XXXXXX")
  printf '%s\n' \
    '{"cmd":"start_voro_command","id":0}' \
    '{"cmd":"set_capture_paused","args":{"paused":true},"id":1}' \
    '{"cmd":"get_context_history","args":{"limit":0},"id":2}' \
    '{"cmd":"set_capture_paused","args":{"paused":false},"id":3}' \
    '{"cmd":"voro_context_debug","id":4}' |
    XDG_DATA_HOME="$data" "$1" | grep '"id":\|voro://context-degraded' || true
}

(unset DISPLAY; run_driver "$1") > "$dir/answers"
cat > "$dir/expected" <<'EXPECTED'
{"id":0,"ok":true,"value":null}
{"id":1,"ok":true,"value":"paused"}
{"id":2,"ok":true,"value":[]}
{"id":3,"ok":true,"value":"capturing"}
{"id":4,"ok":true,"value":{"degraded":false,"capture_count":0,"recent":[]}}
EXPECTED
diff "$dir/expected" "$dir/answers"

# -br: the root window, and so the whole screen, is black. -noreset: the driver's connections are short and it keeps
# none open, so without it the server resets each time the last one closes and refuses connections meanwhile; a
# desktop session never does that under a running program.
exec 3<> "$dir/display"
Xvfb -displayfd 3 -nolisten tcp -br -noreset -screen 0 1024x768x24 2>/dev/null &
xvfb=$!
for _ in $(seq 600); do [ -s "$dir/display" ] && break; sleep 0.1; done
[ -s "$dir/display" ] || { echo "Xvfb did not start"; exit 1; }
DISPLAY=":$(head -n1 "$dir/display")" run_driver "$1" > "$dir/answers"
diff "$dir/expected" "$dir/answers"
echo ok
