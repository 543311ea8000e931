#!/usr/bin/env bash
# Starts Zelta from the build folder on the demo project.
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
exec "$build/bin/zelta" "${@:2}"
