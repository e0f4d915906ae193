#!/usr/bin/env bash
# Builds the programs (installing what the build needs) and starts the window
# program; arguments are passed on to it (files to list at start).
set -euo pipefail
caller=$PWD  # files on the command line are relative to where the script was called
cd "$(dirname "$0")/.."
bash scripts/build.sh
build=$(realpath "${BUILD_DIR:-build}")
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
cd "$caller"
exec "$build/bin/quorvane" "$@"
