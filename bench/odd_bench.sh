#!/usr/bin/env bash
# Times quorvane-merge on input of odd shape, where the work must follow what
# the workbooks hold and not the rectangle or the number of sheets:
#   - one workbook of 5,000 / 20,000 / 100,000 empty sheets, merged onto
#     separate sheets (every sheet named, each against all the others);
#   - a tiny workbook whose used range is the whole grid (a cell at A1 and one
#     at XFD1048576), and one whose used range is 1,000 x 16,384, in every mode.
#   bash bench/odd_bench.sh [build-dir] [sheet counts...]
# With BEFORE=/path/to/another/quorvane-merge each run is timed with that
# program too (stopped after LIMIT seconds, default 300), for a before/after.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
shift || true
counts=("$@")
[ ${#counts[@]} -gt 0 ] || counts=(5000 20000 100000)
if [ ! -x /usr/bin/time ]; then
  SUDO=""; [ "$(id -u)" -eq 0 ] || SUDO="sudo"
  $SUDO apt-get install -y --no-install-recommends time >/dev/null
fi
nice cmake --build "$build" -j2 --target quorvane-merge make_odd >/dev/null
merge="$build/bin/quorvane-merge"
work=${BENCH_DIR:-/tmp/quorvane-odd-bench}
rm -rf "$work"; mkdir -p "$work"

run1() {  # label program args...
  local label=$1; shift
  local log="$work/time.log" status code=0
  /usr/bin/time -f "%e %U %S %M" -o "$log" timeout "${LIMIT:-300}" "$@" >/dev/null \
    2>"$work/err.log" || code=$?
  case $code in
    0) status=ok ;;
    124) status="stopped after ${LIMIT:-300} s" ;;
    *) status="exit $code: $(grep -v '^Command' "$work/err.log" | head -1)" ;;
  esac
  read -r wall user sys rss < <(tail -1 "$log")
  printf "%-60s %8s %8s %8s %8s MiB  %s\n" "$label" "$wall" "$user" "$sys" "$((rss / 1024))" "$status"
}

measure() {  # label args...
  local label=$1; shift
  if [ -n "${BEFORE:-}" ]; then
    run1 "before: $label" "$BEFORE" "$@"
    run1 "after:  $label" "$merge" "$@"
  else
    run1 "$label" "$merge" "$@"
  fi
}

echo "machine: $(nproc) cores, load average $(cut -d' ' -f1-3 /proc/loadavg)"
printf "%-60s %8s %8s %8s %12s\n" "run" "wall s" "user s" "sys s" "peak memory"
for n in "${counts[@]}"; do
  "$build/bench/make_odd" sheets "$work/sheets-$n.xlsx" "$n"
  measure "$n empty sheets, --separate-sheets" \
    -q --separate-sheets -o "$work/out.xlsx" "$work/sheets-$n.xlsx"
done
"$build/bench/make_odd" corners "$work/grid.xlsx" 1048576 16384
"$build/bench/make_odd" corners "$work/wide.xlsx" 1000 16384
for shape in grid wide; do
  for mode in "" "--left-to-right" "--formulas" "--left-to-right --formulas" \
    "--separate-sheets" "--separate-sheets --formulas"; do
    # shellcheck disable=SC2086
    measure "$shape ($(stat -c %s "$work/$shape.xlsx") bytes) ${mode:-(one sheet)}" \
      -q $mode -o "$work/out.xlsx" "$work/$shape.xlsx"
  done
done
