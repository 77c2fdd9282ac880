#!/usr/bin/env bash
# What the builds and the test suites write into web/ leaves the sources' sum alone, so a program run after a test
# run does not rebuild the interface; a change to a source or the lockfile does change it.
#   web_sources_sum_test.sh <scripts/web-sources-sum>
set -euo pipefail
sum_script="$1"
web="$(mktemp -d)"
trap 'rm -rf "$web"' EXIT
printf 'node_modules/\n.svelte-kit/\nbuild/\ntest-results/\nplaywright-report/\nbuild-harness/\n' > "$web/.gitignore"
mkdir -p "$web/src/routes"
echo '<p>hello</p>' > "$web/src/routes/+page.svelte"
echo '{}' > "$web/package-lock.json"
before="$("$sum_script" "$web")"

failed=0
expect() {  # expect same|different <what> <command...>
  local want="$1" what="$2"; shift 2
  "$@"
  local now; now="$("$sum_script" "$web")"
  if { [ "$want" = same ] && [ "$now" != "$before" ]; } || { [ "$want" = different ] && [ "$now" = "$before" ]; }; then
    echo "FAILED: $what should leave the sum $want" >&2
    failed=1
  fi
  before="$now"
}
for written in build-harness/index.html build/index.html .svelte-kit/types/x.d.ts test-results/run/trace.zip \
               playwright-report/index.html node_modules/.vite/vitest/results.json; do
  expect same "writing web/$written" sh -c 'mkdir -p "$(dirname "$1")" && echo x > "$1"' _ "$web/$written"
done
expect different "editing a source" sh -c 'echo "<p>bye</p>" > "$1"' _ "$web/src/routes/+page.svelte"
expect different "a new source" sh -c 'echo "x" > "$1"' _ "$web/src/routes/new.ts"
expect different "changing the lockfile" sh -c 'echo "{ }" > "$1"' _ "$web/package-lock.json"
exit "$failed"
