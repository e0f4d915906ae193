#!/usr/bin/env bash
# Renders the program icon (packaging/icons/quorvane.svg) to the PNG sizes the
# desktop's icon theme uses; run it after changing the SVG and commit the PNGs.
set -euo pipefail
cd "$(dirname "$0")/../packaging/icons"
command -v rsvg-convert >/dev/null || { echo "rsvg-convert missing: apt-get install librsvg2-bin" >&2; exit 1; }
for size in 16 32 48 64 128 256; do
  rsvg-convert -w "$size" -h "$size" quorvane.svg -o "quorvane-$size.png"
done
