#!/usr/bin/env bash
# Starts Zelta from the build folder on the demo project.
set -euo pipefail
build=${1:-build}
# Without a display the program still starts, on Qt's off-screen platform.
if [[ -z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}" && -z "${QT_QPA_PLATFORM:-}" ]]; then
  export QT_QPA_PLATFORM=offscreen
fi
exec "$build/bin/zelta" "${@:2}"
