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
cmake --build "$build" -j"${JOBS:-2}" --target quorvane quorvane-merge samples
