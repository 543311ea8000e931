#!/usr/bin/env bash
# Runs every benchmark binary of a build once, as briefly as it allows (one
# iteration where the benchmark does not fix its own count), and fails when
# a benchmark reports an error or measured nothing (no iteration, or no time).
# Programs in the folder that are no benchmarks (fixtures, dump tools) are
# passed over, and so are the benchmark programs whose names match the skip
# pattern (an extended regular expression; none by default).
# A program that runs longer than BENCH_TIME_LIMIT seconds (1800 by
# default, 300 with --quick) is stopped and fails: a hang must not stall the
# run.
# --quick runs the benchmarks' quick form (it sets ZELTA_BENCH_QUICK=1, see
# bench/common/bench_quick.h): each benchmark once on a small input, few
# rounds or a short session, every program in seconds, as CI runs them. Its
# figures only show that each benchmark works; the full form (without
# --quick) gives the ones to read.
# Usage: scripts/run_benches.sh [--quick] [build folder] [filter regex] [skip regex]
set -euo pipefail
cd "$(dirname "$0")/.."
limit=${BENCH_TIME_LIMIT:-1800}
if [[ "${1:-}" == "--quick" ]]; then
  export ZELTA_BENCH_QUICK=1
  limit=${BENCH_TIME_LIMIT:-300}
  shift
fi
build=${1:-build}
filter=${2:-.}
skip=${3:-}
if [[ ! -d "$build/bench" ]]; then
  echo "run_benches: no benchmarks in $build/bench (build the 'benches' target first)" >&2
  exit 2
fi
# The GUI benchmarks start the main window; without a display they run on
# Qt's off-screen platform.
if [[ -z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}" && -z "${QT_QPA_PLATFORM:-}" ]]; then
  export QT_QPA_PLATFORM=offscreen
fi
if [[ -z "${XDG_RUNTIME_DIR:-}" ]]; then
  export XDG_RUNTIME_DIR="/tmp/runtime-$(id -un)"
  mkdir -p -m 700 "$XDG_RUNTIME_DIR"
fi
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
failed=0
ran=0
for bin in "$build"/bench/*; do
  [[ -f "$bin" && -x "$bin" ]] || continue
  name=$(basename "$bin")
  # A benchmark program calls Google Benchmark's runner.
  grep -aq -- "RunSpecifiedBenchmarks" "$bin" || continue
  if [[ -n "$skip" ]] && [[ "$name" =~ $skip ]]; then
    echo "run_benches: $name skipped"
    continue
  fi
  ran=$((ran + 1))
  json="$out/$name.json"
  start=$(date +%s)
  set +e
  timeout --kill-after=10 "$limit" "$bin" --benchmark_min_time=0.000001 --benchmark_filter="$filter" \
    --benchmark_out="$json" --benchmark_out_format=json >"$out/$name.log" 2>&1
  rc=$?
  set -e
  # A filter that selects none of this binary's benchmarks: nothing to check.
  # Without a filter, a program that has none measured nothing.
  if grep -q "Failed to match any benchmarks" "$out/$name.log"; then
    if [[ "$filter" == "." ]]; then
      echo "run_benches: $name: measured nothing (it has no benchmark)" >&2
      failed=1
    fi
    continue
  fi
  if [[ $rc -eq 124 || $rc -eq 137 ]]; then
    echo "run_benches: $name did not end within $limit s" >&2
    tail -n 20 "$out/$name.log" >&2
    failed=1
    continue
  fi
  if [[ $rc -ne 0 ]]; then
    echo "run_benches: $name exited with $rc" >&2
    tail -n 20 "$out/$name.log" >&2
    failed=1
    continue
  fi
  if ! python3 - "$json" "$name" <<'EOF'
import json, sys
path, name = sys.argv[1], sys.argv[2]
try:
    with open(path) as f:
        report = json.load(f)
except (OSError, ValueError) as e:
    print(f"run_benches: {name}: no report ({e})", file=sys.stderr)
    sys.exit(1)
bad = 0
runs = report.get("benchmarks", [])
# A program whose filter matched nothing says so and is passed over before
# this; a report without a single run measured nothing.
if not runs:
    print(f"run_benches: {name}: measured nothing (no benchmark ran)", file=sys.stderr)
    bad += 1
for b in runs:
    label = f"{name}/{b.get('name', '?')}"
    if b.get("error_occurred"):
        print(f"run_benches: {label}: error: {b.get('error_message', '')}", file=sys.stderr)
        bad += 1
    elif b.get("run_type", "iteration") == "iteration" and (
        int(b.get("iterations", 0)) <= 0 or float(b.get("real_time", 0)) <= 0
    ):
        print(f"run_benches: {label}: measured nothing", file=sys.stderr)
        bad += 1
sys.exit(1 if bad else 0)
EOF
  then
    failed=1
  fi
  echo "run_benches: $name $(( $(date +%s) - start )) s"
done
if [[ $ran -eq 0 ]]; then
  echo "run_benches: no benchmark binaries in $build/bench" >&2
  exit 2
fi
exit $failed
