#!/usr/bin/env bash
# The page's icons from the project's icon: make-icons.sh OUT_DIR writes
# icon.svg, icon-192.png and icon-512.png there (rsvg-convert, librsvg2-bin).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
svg=$here/../../packaging/zyntar94.svg
out=$1
mkdir -p "$out"
cp "$svg" "$out/icon.svg"
for size in 192 512; do
    rsvg-convert -w "$size" -h "$size" -o "$out/icon-$size.png" "$svg"
done
