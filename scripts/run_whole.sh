#!/usr/bin/env bash
# Runs each test program whole, in one process, the way a developer runs
# one from the shell: a test that leaves state behind for the next one in
# its process fails here where CTest, which starts one process per test,
# cannot see it. Programs run side by side, JOBS at a time (default: the
# number of processors); each program's output goes to <build>/whole/<name>.log
# (<build>/whole-seed<seed>/ when shuffled, so that seeds can run side by side).
#
# SHUFFLE=<seed> runs each program's tests in GoogleTest's shuffled order
# of that seed (the same seed gives the same order again), so that a test
# that relies on what an earlier one left behind shows; a failing program's
# line names the seed to run it again with
#   ./<program> --gtest_shuffle --gtest_random_seed=<seed>
#
# Usage: [JOBS=n] [SHUFFLE=seed] scripts/run_whole.sh [build folder] [program name regex]
# Prints one line per program and a closing "N passed, N failed" line.
set -uo pipefail
build=${1:-build}
filter=${2:-.}
jobs=${JOBS:-$(nproc)}
build=$(cd "$build" && pwd)
shuffle=${SHUFFLE:-}
case "$shuffle" in
  '') order= ;;
  *[!0-9]* | 0 | 0*) echo "run_whole: SHUFFLE takes a seed (a number from 1 to 99999), not '$shuffle'"; exit 2 ;;
  *) order="--gtest_shuffle --gtest_random_seed=$shuffle" ;;
esac
out=$build/whole${shuffle:+-seed$shuffle}
mkdir -p "$out"
rm -f "$out"/*.log "$out"/*.rc
programs=$(cd "$build/tests" && ls | grep -E '_tests$' | grep -E "$filter")
[ -n "$programs" ] || { echo "run_whole: no test programs in $build/tests"; exit 1; }
export QT_QPA_PLATFORM=offscreen OUT="$out" TESTS="$build/tests" ORDER="$order"
# The python3 the tests are configured with (the build's test-path), as CTest runs them.
[ -d "$build/test-path" ] && export PATH="$build/test-path:$PATH"
echo "$programs" | xargs -P "$jobs" -I{} bash -c '
  (cd "$TESTS" && ./{} $ORDER > "$OUT/{}.log" 2>&1); echo $? > "$OUT/{}.rc"'
passed=0
failed=0
for p in $programs; do
  rc=$(cat "$out/$p.rc" 2>/dev/null || echo 255)
  if [ "$rc" = 0 ]; then
    passed=$((passed + 1))
  else
    failed=$((failed + 1))
    echo "run_whole: $p exited with $rc${shuffle:+ (shuffled, seed $shuffle)} (log $out/$p.log):"
    grep -E '^\[  FAILED  \] [A-Za-z]' "$out/$p.log" | sort -u | sed 's/^/  /'
  fi
done
echo "$passed passed, $failed failed"
[ "$failed" = 0 ]
