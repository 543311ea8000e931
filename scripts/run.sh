#!/usr/bin/env bash
# Starts Zelta from the build folder on the demo project (or on the
# arguments given after the build folder).
set -euo pipefail
build=${1:-build}
# Without a display the program still starts, on Qt's off-screen platform.
if [[ -z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}" && -z "${QT_QPA_PLATFORM:-}" ]]; then
  export QT_QPA_PLATFORM=offscreen
fi
# A session without a login manager has no runtime folder; give Qt the one
# it would fall back to, so it starts without a warning.
if [[ -z "${XDG_RUNTIME_DIR:-}" ]]; then
  export XDG_RUNTIME_DIR="/tmp/runtime-$(id -un)"
  mkdir -p -m 700 "$XDG_RUNTIME_DIR"
fi
# The demo project, written by the build beside the firmware fixtures, unless
# the caller names what to open.
args=("${@:2}")
if [[ ${#args[@]} -eq 0 && -f "$build/firmware/demo.vxdebug" ]]; then
  args=("$build/firmware/demo.vxdebug")
fi
exec "$build/bin/zelta" "${args[@]}"
