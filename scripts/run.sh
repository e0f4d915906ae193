#!/usr/bin/env bash
# Builds the programs (installing what the build needs) and starts the window program.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh
build=${BUILD_DIR:-build}
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  cat >&2 <<MSG
No display found: the window program needs a desktop session.
- Over SSH, connect with X forwarding (ssh -X) and run this script again, or
- start it under a virtual display: xvfb-run -a $build/bin/quorvane
- to merge workbooks without a window, use the command-line program:
    $build/bin/quorvane-merge --help
MSG
  exit 1
fi
exec "$build/bin/quorvane" "$@"
