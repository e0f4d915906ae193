#!/usr/bin/env bash
# How a merge into separate sheets grows with the number of files: 1,000,
# 2,000 and 5,000 small workbooks (5 rows x 6 columns each, like corpus (b)),
# each merged twice; prints the best wall time, the time per file and the
# peak memory. Linear growth shows as a steady time per file.
#   bash bench/many_files.sh [build-dir] [counts...]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
shift || true
counts=("$@")
[ ${#counts[@]} -gt 0 ] || counts=(1000 2000 5000)
if [ -f "$build/CMakeCache.txt" ]; then
  cmake --build "$build" -j2 --target quorvane-merge make_corpus >/dev/null
fi
work=${BENCH_DIR:-/tmp/quorvane-many}
mkdir -p "$work"
printf "%8s %10s %14s %12s\n" files "wall (s)" "per file (ms)" "peak (MiB)"
for n in "${counts[@]}"; do
  dir="$work/files-$n"
  if [ ! -d "$dir" ]; then
    mkdir -p "$dir"
    "$build/bench/make_corpus" "$dir" "$n" 5 6
  fi
  best="" peak=0
  for _ in 1 2; do
    /usr/bin/time -f "%e %M" -o "$work/time.txt" \
      "$build/bin/quorvane-merge" --separate-sheets -q -o "$work/out.xlsx" "$dir" >/dev/null 2>&1
    read -r t m <"$work/time.txt"
    if [ -z "$best" ] || [ "$(echo "$t < $best" | bc -l)" = 1 ]; then best=$t; fi
    [ "$m" -gt "$peak" ] && peak=$m
  done
  printf "%8d %10.2f %14.2f %12d\n" "$n" "$best" "$(echo "$best * 1000 / $n" | bc -l)" \
    "$((peak / 1024))"
done
