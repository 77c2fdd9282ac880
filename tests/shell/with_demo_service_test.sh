#!/bin/sh
# scripts/with-demo-service: the program runs against the demo service, with its own data folder and a keyring on
# a private bus, and the service is gone once the program has exited.
# usage: with_demo_service_test.sh <with-demo-service> <voro-dev-service>
set -eu
out=$(mktemp)
trap 'rm -f "$out"' EXIT
"$1" "$2" sh -c '
  curl -sf -X POST -H "content-type: application/json" -d "{}" "$VORO_API_URL/auth/email/signin" | grep -q access_token
  curl -sf "$VORO_API_URL/v1/crm/contacts" | grep -q jane.doe@acme.example
  case "$XDG_DATA_HOME" in "$HOME"/*) echo "data folder inside HOME"; exit 1 ;; esac
  gdbus introspect --session --dest org.freedesktop.secrets --object-path /org/freedesktop/secrets >/dev/null
  echo "$VORO_API_URL"
  exit 3' > "$out" 2>&1 && { echo "the program's exit status was lost"; cat "$out"; exit 1; } || status=$?
[ "$status" -eq 3 ] || { echo "exit status $status"; cat "$out"; exit 1; }
url=$(tail -n 1 "$out")
if curl -s --max-time 2 "$url/v1/crm/contacts" >/dev/null 2>&1; then
  echo "the demo service still answers after the program exited"
  exit 1
fi
