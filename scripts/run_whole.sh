#!/usr/bin/env bash
# Runs each test program whole, in one process, the way a developer runs
# one from the shell: a test that leaves state behind for the next one in
# its process fails here where CTest, which starts one process per test,
# cannot see it. Programs run side by side, JOBS at a time (default: the
# number of processors); each program's output goes to <build>/whole/<name>.log.
#
# Usage: scripts/run_whole.sh [build folder] [program name regex]
# Prints one line per program and a closing "N passed, N failed" line.
set -uo pipefail
build=${1:-build}
filter=${2:-.}
jobs=${JOBS:-$(nproc)}
build=$(cd "$build" && pwd)
out=$build/whole
mkdir -p "$out"
rm -f "$out"/*.log "$out"/*.rc
programs=$(cd "$build/tests" && ls | grep -E '_tests$' | grep -E "$filter")
[ -n "$programs" ] || { echo "run_whole: no test programs in $build/tests"; exit 1; }
export QT_QPA_PLATFORM=offscreen OUT="$out" TESTS="$build/tests"
# The python3 the tests are configured with (the build's test-path), as CTest runs them.
[ -d "$build/test-path" ] && export PATH="$build/test-path:$PATH"
echo "$programs" | xargs -P "$jobs" -I{} bash -c '
  (cd "$TESTS" && ./{} > "$OUT/{}.log" 2>&1); echo $? > "$OUT/{}.rc"'
passed=0
failed=0
for p in $programs; do
  rc=$(cat "$out/$p.rc" 2>/dev/null || echo 255)
  if [ "$rc" = 0 ]; then
    passed=$((passed + 1))
  else
    failed=$((failed + 1))
    echo "run_whole: $p exited with $rc (log $out/$p.log):"
    grep -E '^\[  FAILED  \] [A-Za-z]' "$out/$p.log" | sort -u | sed 's/^/  /'
  fi
done
echo "$passed passed, $failed failed"
[ "$failed" = 0 ]
