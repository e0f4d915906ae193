#!/usr/bin/env bash
# quorvane-merge must run without Qt Widgets and Qt Gui: neither its link line
# nor the libraries the loader resolves for it may name them.
# Usage: check_merge_links.sh <quorvane-merge> <its link.txt>
set -euo pipefail
program=$1
link_line=$2
forbidden='libQt6(Widgets|Gui)|Qt6::(Widgets|Gui)'
status=0
if [ ! -x "$program" ]; then
  echo "not built: $program" >&2
  exit 1
fi
if grep -Eq "$forbidden" "$link_line"; then
  echo "$link_line links Qt Widgets or Gui:" >&2
  grep -Eo "[^ ]*(${forbidden})[^ ]*" "$link_line" >&2
  status=1
fi
libraries=$(ldd "$program")
if grep -Eq "$forbidden" <<<"$libraries"; then
  echo "$program loads Qt Widgets or Gui:" >&2
  grep -E "$forbidden" <<<"$libraries" >&2
  status=1
fi
# The check itself must see the program's libraries.
grep -q 'libc\.so' <<<"$libraries" || { echo "ldd listed nothing for $program" >&2; status=1; }
exit $status
