#!/bin/sh
# Runs a command against a real Secret Service: a private session bus with an unlocked GNOME keyring, in a
# temporary home, so nothing touches the user's own keyring. Without the daemon the test is skipped (exit 77),
# except in CI, where it must run.
set -eu
if ! command -v gnome-keyring-daemon >/dev/null 2>&1 || ! command -v dbus-run-session >/dev/null 2>&1; then
  if [ -n "${CI:-}" ]; then
    echo "gnome-keyring-daemon and dbus-run-session are needed (scripts/setup installs them)" >&2
    exit 1
  fi
  echo "skipped: no gnome-keyring-daemon or dbus-run-session"
  exit 77
fi
home="$(mktemp -d)"
trap 'rm -rf "$home"' EXIT
mkdir -m 700 "$home/run"
export HOME="$home" XDG_RUNTIME_DIR="$home/run" XDG_DATA_HOME="$home/.local/share" XDG_CONFIG_HOME="$home/.config"
unset DBUS_SESSION_BUS_ADDRESS
# The keyring password comes on standard input; --unlock creates the login keyring with it on first use. The
# daemon outlives the bus, so it is ended by the process id the bus gives for the Secret Service's name.
dbus-run-session --dbus-daemon="$(dirname "$0")/../../scripts/bus-daemon" -- sh -c '
  printf "keyring-test-password" | gnome-keyring-daemon --unlock --components=secrets --control-directory="$0" \
    >/dev/null || exit 1
  # The daemon answers on the bus a moment after --unlock returns: wait (asking nothing that would start
  # another daemon) until the default collection is there and unlocked.
  tries=0
  until gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus \
        --method org.freedesktop.DBus.NameHasOwner org.freedesktop.secrets | grep -q true &&
      gdbus call --session --dest org.freedesktop.secrets --object-path /org/freedesktop/secrets/aliases/default \
        --method org.freedesktop.DBus.Properties.Get org.freedesktop.Secret.Collection Locked 2>/dev/null |
      grep -q false; do
    tries=$((tries + 1))
    [ "$tries" -le 1200 ] || { echo "the keyring did not unlock" >&2; exit 1; }
    sleep 0.05
  done
  keyring=$(gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus \
    --method org.freedesktop.DBus.GetConnectionUnixProcessID org.freedesktop.secrets |
    sed -n "s/.*uint32 \([0-9]*\).*/\1/p")
  trap "kill $keyring 2>/dev/null" EXIT
  "$@"' "$home/run" "$@"
