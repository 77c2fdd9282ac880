# shellcheck shell=bash
# Sourced first by a desktop script that runs the program signed in. own_processes SCRIPT ARGS...: runs SCRIPT again
# in a process namespace and a /proc of its own, so the program under test sees only the processes the run starts:
# a meeting program running elsewhere on the machine (a call its developer is in, a copy of the suite) starts no
# call in it, while its call detector reads a real /proc as it does for users. Root makes the namespace directly;
# anyone else through a user namespace that keeps their own user id. The script's clean-up still runs: the
# namespace's first process gets SIGTERM when the run is stopped. Returns only inside the namespace, or on a machine
# that allows none (some containers), which runs among the machine's processes and says so.
own_processes() {
  [ -z "${VORO_OWN_PROCESSES:-}" ] || return 0
  export VORO_OWN_PROCESSES=1
  local own=(--pid --fork --mount-proc --kill-child=TERM)
  [ "$(id -u)" -eq 0 ] || own=(--user --map-current-user "${own[@]}")
  if unshare "${own[@]}" true 2>/dev/null; then
    exec unshare "${own[@]}" "$@"
  fi
  echo "$(basename "$1"): no process namespace here; the program sees the machine's processes" >&2
}
