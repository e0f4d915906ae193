#!/usr/bin/env bash
# Times quorvane-merge in all four modes on three generated corpora, with the
# same corpora merged by gnumeric's ssconvert as a reference.
#   bash bench/run_bench.sh [build-dir]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
if ! command -v ssconvert >/dev/null 2>&1 || [ ! -x /usr/bin/time ]; then
  SUDO=""; [ "$(id -u)" -eq 0 ] || SUDO="sudo"
  $SUDO apt-get install -y --no-install-recommends gnumeric time >/dev/null
fi
cmake --build "$build" -j2 --target quorvane-merge make_corpus >/dev/null
merge="$build/bin/quorvane-merge"
work=${BENCH_DIR:-/tmp/quorvane-bench}
rm -rf "$work"; mkdir -p "$work"

corpus() {  # name files rows cols
  mkdir -p "$work/$1"
  "$build/bench/make_corpus" "$work/$1" "$2" "$3" "$4"
}
corpus a 50 2000 10
corpus b 1000 5 6
corpus c 10 50000 10

measure() {  # label command...
  local label=$1; shift
  local log="$work/time.log"
  if /usr/bin/time -v "$@" >/dev/null 2>"$log"; then status=ok; else status="exit $?"; fi
  local wall rss
  wall=$(grep "Elapsed (wall clock)" "$log" | awk '{print $NF}')
  rss=$(grep "Maximum resident set size" "$log" | awk '{print $NF}')
  printf "%-40s %10s %10s MiB  %s\n" "$label" "$wall" "$((rss / 1024))" "$status"
}

printf "%-40s %10s %14s\n" "run" "wall" "peak memory"
for c in a b c; do
  for mode in "" "--left-to-right" "--formulas" "--separate-sheets" "--separate-sheets --formulas"; do
    # shellcheck disable=SC2086
    measure "corpus $c quorvane-merge ${mode:-(one sheet)}" "$merge" $mode -o "$work/out.xlsx" "$work/$c"
  done
  if [ "$c" != b ]; then
    measure "corpus $c ssconvert --merge-to" ssconvert --merge-to="$work/ss.xlsx" "$work/$c"/*.xlsx
  else
    measure "corpus $c ssconvert --merge-to" ssconvert --merge-to="$work/ss.xlsx" $(ls "$work/$c"/*.xlsx | head -1000)
  fi
done
