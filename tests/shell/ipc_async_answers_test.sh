#!/bin/sh
# Many asynchronous answers through the IPC driver: each is printed once, whole, on a line of its own.
# usage: ipc_async_answers_test.sh <voro-ipc>
set -eu
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
count=2000
# An event name off the allow-list is refused on the runtime, after the request line has been read.
i=1
while [ "$i" -le "$count" ]; do
  echo "{\"cmd\":\"product_event\",\"args\":{\"args\":{\"name\":\"x\",\"surface\":\"y\"}},\"id\":$i}"
  i=$((i + 1))
done > "$dir/requests"
# Events (the first surface's) are left aside.
"$1" < "$dir/requests" | grep -v '^{"event":' > "$dir/answers"

# Every line is the one answer, and every id from 1 to $count appears exactly once.
bad=$(grep -cvE '^\{"id":[0-9]+,"ok":false,"error":"event name is not allowlisted"\}$' "$dir/answers" || true)
[ "$bad" -eq 0 ] || { echo "$bad lines are not one whole answer:"; grep -vE '^\{"id":[0-9]+,' "$dir/answers" | head; exit 1; }
sed -E 's/^\{"id":([0-9]+),.*/\1/' "$dir/answers" | sort -n > "$dir/ids"
seq 1 "$count" > "$dir/expected"
cmp -s "$dir/ids" "$dir/expected" || { echo "the answers' ids are not 1..$count once each"; exit 1; }
echo ok
