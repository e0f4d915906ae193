#!/usr/bin/env bash
# Checks that every C++ source of the tree is formatted as .clang-format says.
#   scripts/check-format.sh          lists the files that differ; status 1 if any
#   scripts/check-format.sh --fix    formats them in place
# CLANG_FORMAT selects the program (default: clang-format, Debian's clang-format 14).
set -euo pipefail
cd "$(dirname "$0")/.."
fix=0
case "${1:-}" in
  --fix) fix=1 ;;
  "") ;;
  *) echo "usage: $0 [--fix]" >&2; exit 2 ;;
esac
format=${CLANG_FORMAT:-clang-format}
command -v "$format" >/dev/null || { echo "$format not found (apt-get install clang-format)" >&2; exit 2; }

mapfile -d '' files < <(find src tests tools bench -type f \( -name '*.cpp' -o -name '*.h' \) -print0 | sort -z)
if [ "$fix" -eq 1 ]; then
  "$format" -i --style=file "${files[@]}"
  echo "formatted ${#files[@]} files"
  exit 0
fi
differ=()
for f in "${files[@]}"; do
  if ! "$format" --style=file --dry-run --Werror "$f" >/dev/null 2>&1; then
    differ+=("$f")
  fi
done
if [ ${#differ[@]} -gt 0 ]; then
  printf '%s\n' "${differ[@]}" >&2
  echo "${#differ[@]} of ${#files[@]} files are not formatted; run scripts/check-format.sh --fix" >&2
  exit 1
fi
echo "all ${#files[@]} files formatted"
