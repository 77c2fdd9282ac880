#!/bin/bash
# Runs a command on a private X server with a private session bus and accessibility bus, as a desktop session
# has them. Without the tools the test is skipped (exit 77).
set -euo pipefail
for tool in Xvfb dbus-run-session gdbus /usr/libexec/at-spi-bus-launcher; do
  command -v "$tool" >/dev/null || { echo "skipped: $tool is missing"; exit 77; }
done
if [ "${1:-}" != "--inside" ]; then
  dir=$(mktemp -d)
  trap 'kill "$xvfb" 2>/dev/null || true; rm -rf "$dir"' EXIT
  exec 3<> "$dir/display"
  Xvfb -displayfd 3 -nolisten tcp -screen 0 1024x768x24 2>/dev/null &
  xvfb=$!
  for _ in $(seq 600); do [ -s "$dir/display" ] && break; sleep 0.1; done
  status=0
  DISPLAY=":$(head -n1 "$dir/display")" dbus-run-session --dbus-daemon="$(dirname "$0")/../../scripts/bus-daemon" -- "$0" --inside "$@" || status=$?
  exit "$status"
fi
shift
/usr/libexec/at-spi-bus-launcher --launch-immediately >/dev/null 2>&1 &
launcher=$!
trap 'kill "$launcher" 2>/dev/null || true' EXIT
for _ in $(seq 600); do
  gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus \
    --method org.freedesktop.DBus.NameHasOwner org.a11y.Bus 2>/dev/null | grep -q true && break
  sleep 0.1
done
VORO_TEST_ACCESSIBILITY_BUS=1 "$@"
