#!/usr/bin/env bash
# clang-tidy (.clang-tidy) on the C++ sources a change touches.
#   scripts/tidy-changed.sh [BUILD_DIR] [BASE]
# BUILD_DIR: a configured build with compile_commands.json (default: build).
# BASE: the commit the change is measured from (default: HEAD~1, the last commit).
# Every finding is printed; the status is 1 when a check listed under
# WarningsAsErrors fires.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
base=${2:-HEAD~1}
command -v clang-tidy >/dev/null || { echo "clang-tidy not found (apt-get install clang-tidy)" >&2; exit 2; }
[ -f "$build/compile_commands.json" ] || { echo "no $build/compile_commands.json: configure first" >&2; exit 2; }
if ! git rev-parse -q --verify "$base^{commit}" >/dev/null; then
  echo "tidy: no commit $base to compare with: nothing to check"
  exit 0
fi
# The changed sources that the build compiles (the fuzz target is clang's own build).
mapfile -t files < <(git diff --name-only --diff-filter=AMR "$base" -- '*.cpp' |
  while read -r f; do grep -q "\"file\": \"$PWD/$f\"" "$build/compile_commands.json" && echo "$f"; done)
if [ ${#files[@]} -eq 0 ]; then
  echo "tidy: no C++ source changed since $base"
  exit 0
fi
echo "tidy: ${#files[@]} files changed since $base"
printf '%s\0' "${files[@]}" | xargs -0 -n 4 -P 2 clang-tidy -p "$build" --quiet
