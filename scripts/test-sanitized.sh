#!/usr/bin/env bash
# Builds everything a second time with AddressSanitizer and
# UndefinedBehaviorSanitizer (into build-asan/, or ASAN_BUILD_DIR) and runs
# every test there: the first undefined behaviour, memory error or leak fails
# the test. The widget tests skip the font library's known leaks
# (tests/lsan-fontconfig.supp). Expects scripts/setup.sh to have run.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${ASAN_BUILD_DIR:-build-asan}
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUORVANE_SANITIZE=ON
cmake --build "$build" -j2
export QT_QPA_PLATFORM=offscreen
ctest --test-dir "$build" --output-on-failure -j2 --timeout 900
