#!/usr/bin/env bash
# The writer before and after a change, in one run: the merge of corpus (a)
# (50 files x 2000 rows x 10 columns, one million cells) by both builds and by
# gnumeric's ssconvert, the merged file sizes, and host_bench's write of a
# one-million-cell workbook.
#   bash bench/writer_bench.sh BEFORE_BUILD_DIR AFTER_BUILD_DIR
# Both builds need quorvane-merge, make_corpus and host_bench. The corpus is
# made by the BEFORE build, so both merge the same files.
set -euo pipefail
before=${1:?before build dir}; after=${2:?after build dir}
work=${BENCH_DIR:-/tmp/quorvane-writer-bench}
rm -rf "$work"; mkdir -p "$work/a"
"$before/bench/make_corpus" "$work/a" 50 2000 10
t() { /usr/bin/time -f "$1 wall=%e s user=%U s sys=%S s peak=%M KiB" "${@:2}" 2>&1 >/dev/null | grep -v -e Processing -e Adding; }
for i in 1 2; do
  t "before quorvane-merge" "$before/bin/quorvane-merge" -o "$work/before.xlsx" "$work/a"
  t "after  quorvane-merge" "$after/bin/quorvane-merge" -o "$work/after.xlsx" "$work/a"
done
t "ssconvert --merge-to  " ssconvert --merge-to="$work/ss.xlsx" "$work"/a/*.xlsx
stat -c "%n %s bytes" "$work/before.xlsx" "$work/after.xlsx" "$work/ss.xlsx"
for i in 1 2; do
  echo "before host_bench:"; "$before/bench/host_bench" 100000 10 | grep -e write -e peak
  echo "after host_bench:"; "$after/bench/host_bench" 100000 10 | grep -e write -e peak
done
echo "after host_bench --settings (the merged file written with each writer setting):"
"$after/bench/host_bench" --settings "$work/after.xlsx"
