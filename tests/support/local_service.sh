# Sourced by the IPC driver scripts. Gives them a fresh temporary folder `dir`, removed at exit together with the
# local service and a `driver` process when the script starts one in the background.
dir=$(mktemp -d)
service=
driver=
cleanup() {
  [ -n "$driver" ] && kill "$driver" 2>/dev/null
  [ -n "$service" ] && kill "$service" 2>/dev/null
  rm -rf "$dir"
}
trap cleanup EXIT

# Starts the local service (the executable given) on a free port and sets `url` to its address. A loaded machine
# can take a while to start it, so it gets up to 60 s.
start_local_service() {
  : > "$dir/service.out"
  "$1" --port 0 >> "$dir/service.out" &
  service=$!
  tries=0
  until grep -q 'listening on' "$dir/service.out"; do
    tries=$((tries + 1))
    [ "$tries" -le 1200 ] || { echo "the local service did not start"; exit 1; }
    sleep 0.05
  done
  url=$(sed -n 's/.*listening on //p' "$dir/service.out")
}
