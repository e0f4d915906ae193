#!/usr/bin/env bash
# Installs what the build needs and builds the programs (the window program, the
# command line and the sample workbooks) into build/bin; scripts/test.sh builds
# the tests as well. Configures only once: the build re-runs CMake itself when
# a CMakeLists.txt changes.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
build=${BUILD_DIR:-build}
if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo
fi
# Even a build with nothing to do takes its time (every target's checks); when no
# source of the programs changed since the last build here, there is none to do.
stamp=$build/.programs-built
if [ -f "$stamp" ] && [ -x "$build/bin/quorvane-merge" ] &&
  [ -z "$(find src tools cmake CMakeLists.txt "$build/CMakeCache.txt" -newer "$stamp" -print -quit)" ]; then
  exit 0
fi
touch "$stamp.new"  # before the build, so a change made during it is seen next time
cmake --build "$build" -j"${JOBS:-2}" --target quorvane quorvane-merge samples
mv "$stamp.new" "$stamp"
