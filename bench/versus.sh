#!/usr/bin/env bash
# Every merge mode against `ssconvert --merge-to` on the same corpus, runs
# interleaved (round after round, each program in turn) so that both meet the
# same load; prints each one's best wall time of the rounds and how many times
# faster than ssconvert the merge is.
#   bash bench/versus.sh [build-dir] [rounds] [files rows cols]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
rounds=${2:-3}
files=${3:-50} rows=${4:-2000} cols=${5:-10}
command -v ssconvert >/dev/null || { echo "versus.sh: ssconvert is not installed (gnumeric)" >&2; exit 2; }
if [ -f "$build/CMakeCache.txt" ]; then
  cmake --build "$build" -j2 --target quorvane-merge make_corpus >/dev/null
fi
merge=$(realpath "$build/bin/quorvane-merge")
work=${BENCH_DIR:-/tmp/quorvane-floor}
corpus="$work/corpus-$files-$rows-$cols"
if [ ! -d "$corpus" ]; then
  mkdir -p "$corpus"
  "$build/bench/make_corpus" "$corpus" "$files" "$rows" "$cols"
fi
modes=("" "--left-to-right" "--formulas" "--separate-sheets" "--separate-sheets --formulas")
declare -A best
now() { date +%s.%N; }
keep() {  # name seconds
  if [ -z "${best[$1]:-}" ] || [ "$(echo "$2 < ${best[$1]}" | bc -l)" = 1 ]; then best[$1]=$2; fi
}
cd "$corpus"
for _ in $(seq "$rounds"); do
  for mode in "${modes[@]}"; do
    t0=$(now)
    # shellcheck disable=SC2086
    "$merge" $mode -q -o "$work/versus.xlsx" ./*.xlsx >/dev/null 2>&1
    keep "m:$mode" "$(echo "$(now) - $t0" | bc -l)"
  done
  rm -f "$work/versus-ss.xlsx"
  t0=$(now)
  ssconvert --merge-to="$work/versus-ss.xlsx" ./*.xlsx >/dev/null 2>&1
  keep ssconvert "$(echo "$(now) - $t0" | bc -l)"
done
printf "%-30s %8s %12s\n" mode merge "ssconvert/merge"
for mode in "${modes[@]}"; do
  printf "%-30s %8.3f %12.2f\n" "${mode:-(one sheet)}" "${best[m:$mode]}" \
    "$(echo "${best[ssconvert]} / ${best[m:$mode]}" | bc -l)"
done
printf "%-30s %8.3f\n" "ssconvert --merge-to" "${best[ssconvert]}"
echo "(seconds, best wall time of $rounds interleaved rounds)"
