#!/usr/bin/env bash
# Screen readers read the program's pages (accessible_pages.mjs) on a private desktop with its own accessibility bus,
# in a run folder removed once the desktop and everything on it ended.
# usage: accessible-pages.sh <voro> <voro-dev-service>     (exit 77: the desktop's tools are not installed)
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
for tool in gnome-keyring-daemon secret-tool xdotool /usr/bin/python3; do
  command -v "$tool" >/dev/null || { echo "skipped: $tool is missing"; exit 77; }
done
/usr/bin/python3 -c 'import gi; gi.require_version("Atspi", "2.0")' 2>/dev/null ||
  { echo "skipped: the accessibility library's Python bindings are missing"; exit 77; }
# The program runs signed in, its call detector with it: it sees only the processes this run starts.
# shellcheck source=../support/own_processes.sh
. "$here/../support/own_processes.sh"
own_processes "${BASH_SOURCE[0]}" "$@"
run="$(mktemp -d)"
chmod 700 "$run"
# shellcheck source=../support/remove_run_folder.sh
. "$here/../support/remove_run_folder.sh"
trap 'remove_run_folder "$run"' EXIT
# The namespace's first process ends on TERM only by a trap of its own.
trap 'exit 143' TERM INT
"$here/../support/with_accessibility_bus.sh" node "$here/accessible_pages.mjs" "$1" "$2" "$run"
