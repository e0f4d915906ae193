#!/usr/bin/env bash
# The merge against the machine's floor, in one run. For a generated corpus
# (by default corpus (a): 50 files x 2000 rows x 10 columns) and every mode:
# the merge's wall time and the floor measured by floor_bench (the inflate of
# every source sheet part and the deflate of the merged sheet XML at the
# writer's level, on one core), taking turns for ROUNDS rounds (3 unless set),
# the best of each (both with three tries a round), and the merge's time as a
# multiple of that floor.
#   bash bench/floor.sh [build-dir] [files rows cols]
# QUORVANE_READ_AHEAD=0 in the environment measures without reading ahead;
# FLOOR_LEVEL=N takes another deflate level for the floor (an older build's).
# A build folder without CMakeCache.txt (binaries copied from another build,
# bin/quorvane-merge, bench/make_corpus and bench/floor_bench) is used as it is.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
files=${2:-50} rows=${3:-2000} cols=${4:-10}
if [ -f "$build/CMakeCache.txt" ]; then
  cmake --build "$build" -j2 --target quorvane-merge make_corpus floor_bench >/dev/null
fi
merge="$build/bin/quorvane-merge"
work=${BENCH_DIR:-/tmp/quorvane-floor}
corpus="$work/corpus-$files-$rows-$cols"
if [ ! -d "$corpus" ]; then
  mkdir -p "$corpus"
  "$build/bench/make_corpus" "$corpus" "$files" "$rows" "$cols"
fi

now() { date +%s.%N; }
printf "%-30s %8s %8s %8s %8s %10s %8s %12s\n" mode merge inflate deflate floor "merge/floor" \
  "+parse" "merge/(f+p)"
for mode in "" "--left-to-right" "--formulas" "--separate-sheets" "--separate-sheets --formulas"; do
  # The merge and the floor take turns, so that both see the machine as it
  # is (its speed drifts); the best of each counts.
  best="" sum="" floor=""
  for _ in $(seq "${ROUNDS:-3}"); do
    # The merge gets as many tries per round as floor_bench gives each of its
    # measures (three), so that neither best comes from more tries.
    for _ in 1 2 3; do
      t0=$(now)
      # shellcheck disable=SC2086
      "$merge" $mode -q -o "$work/out.xlsx" "$corpus" >/dev/null 2>&1
      t=$(echo "$(now) - $t0" | bc -l)
      if [ -z "$best" ] || [ "$(echo "$t < $best" | bc -l)" = 1 ]; then best=$t; fi
    done
    f=$("$build/bench/floor_bench" ${FLOOR_LEVEL:+--level "$FLOOR_LEVEL"} "$work/out.xlsx" \
      "$corpus"/*.xlsx)
    s=$(echo "$f" | sed -n 's/^floor \([0-9.]*\)$/\1/p')
    if [ -z "$sum" ] || [ "$(echo "$s < $sum" | bc -l)" = 1 ]; then sum=$s floor=$f; fi
  done
  inflate=$(echo "$floor" | sed -n 's/^inflate .*: \([0-9.]*\) s.*/\1/p')
  deflate=$(echo "$floor" | sed -n 's/^deflate .*: \([0-9.]*\) s.*/\1/p')
  withParse=$(echo "$floor" | sed -n 's/^floor with parse //p')
  printf "%-30s %8.3f %8.3f %8.3f %8.3f %10.2f %8.3f %12.2f\n" "${mode:-(one sheet)}" "$best" \
    "$inflate" "$deflate" "$sum" "$(echo "$best / $sum" | bc -l)" "$withParse" \
    "$(echo "$best / $withParse" | bc -l)"
done
echo "(seconds; merge: best wall time of the rounds, three tries a round; floor: inflate + deflate,"
echo " one core, the best round's floor, each round's its best of three tries;"
echo " +parse: the floor and an expat parse of the source sheet parts with handlers doing nothing)"
stat -c "merged file of the last mode: %s bytes" "$work/out.xlsx"
