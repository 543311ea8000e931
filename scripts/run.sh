#!/usr/bin/env bash
# Starts Zelta from the build folder on the demo project.
set -euo pipefail
build=${1:-build}
exec "$build/bin/zelta" "${@:2}"
