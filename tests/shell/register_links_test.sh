#!/bin/bash
# The desktop entry that setup writes for `voro:` links starts the program with the link, through GIO for any path
# and through plain xdg-open (no desktop's own opener) for a path without reserved characters.
# usage: register_links_test.sh <scripts/register-links>
set -euo pipefail
register="$1"
dir="$(mktemp -d)"
trap 'rm -rf "$dir"' EXIT
export XDG_DATA_HOME="$dir/data" XDG_CONFIG_HOME="$dir/config" XDG_DATA_DIRS="$dir/none"
unset XDG_CURRENT_DESKTOP DESKTOP_SESSION GNOME_DESKTOP_SESSION_ID KDE_FULL_SESSION BROWSER
# xdg-open looks up scheme handlers only when it sees a display; the stand-in program needs none.
export DISPLAY="${DISPLAY:-:0}"

# A stand-in program at $1 that writes the link it was started with next to itself.
install_program() {
  mkdir -p "$(dirname "$1")"
  printf '#!/bin/sh\nprintf "%%s" "$1" > "$(dirname "$0")/link"\n' > "$1"
  chmod +x "$1"
}
wait_for_link() {
  local tries=0
  until [ -f "$1" ]; do
    tries=$((tries + 1))
    [ "$tries" -le 600 ] || { echo "the program was not started for $1"; exit 1; }
    sleep 0.1
  done
  [ "$(cat "$1")" = "$2" ] || { echo "started with '$(cat "$1")', not '$2'"; exit 1; }
  rm -f "$1"
}
entry="$XDG_DATA_HOME/applications/com.voro.app.desktop"

plain="$dir/plain/voro"
install_program "$plain"
"$register" "$plain"
grep -qxF "Exec=$plain %u" "$entry" || { echo "a plain path is written unquoted:"; cat "$entry"; exit 1; }
desktop-file-validate "$entry"
gio launch "$entry" "voro://join?code=1"
wait_for_link "$dir/plain/link" "voro://join?code=1"
xdg-open "voro://join?code=2"
wait_for_link "$dir/plain/link" "voro://join?code=2"

odd="$dir/with space \"quote\" \$HOME \`tick\` back\\slash/voro"
install_program "$odd"
"$register" "$odd"
desktop-file-validate "$entry"
gio launch "$entry" "voro://join?code=3"
wait_for_link "$(dirname "$odd")/link" "voro://join?code=3"
echo "ok"
