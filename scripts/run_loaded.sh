#!/usr/bin/env bash
# Runs the whole suite under load, as a busy CI machine runs it: CTest with
# twice the processors as jobs while one busy loop per processor runs
# beside it, ROUNDS times in a row (default 3). Stops at the first round
# with a failure; each round's output goes to <build>/loaded/round<N>.log.
#
# Usage: scripts/run_loaded.sh [build folder] [rounds]
set -uo pipefail
build=$(cd "${1:-build}" && pwd)
rounds=${2:-3}
cores=$(nproc)
mkdir -p "$build/loaded"
busy=()
for _ in $(seq "$cores"); do
  (while :; do :; done) &
  busy+=($!)
done
trap 'kill "${busy[@]}" 2>/dev/null' EXIT
rc=0
for r in $(seq "$rounds"); do
  start=$(date +%s)
  (cd "$build" && ctest -j $((2 * cores)) --output-on-failure > "$build/loaded/round$r.log" 2>&1)
  rc=$?
  echo "round $r: $(grep -E 'tests passed|tests failed' "$build/loaded/round$r.log" | tail -1)," \
       "$(grep -c '\*\*\*Skipped\|Not Run' "$build/loaded/round$r.log") skipped, $(( $(date +%s) - start )) s"
  [ $rc -eq 0 ] || break
done
exit $rc
