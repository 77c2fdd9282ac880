# Sourced by the desktop scripts. remove_run_folder DIR: removes a run's folder once the ended program's web and
# network processes, which outlive it for a moment and may still be writing their caches there, let it go; tries
# for up to 10 s, so a slow machine does not turn a clean-up into a failed test.
remove_run_folder() {
  local tries=0
  until rm -rf "$1" 2>/dev/null; do
    tries=$((tries + 1))
    [ "$tries" -le 50 ] || { echo "could not remove $1" >&2; return 0; }
    sleep 0.2
  done
}
