#!/usr/bin/env bash
# Remakes the icons kept beside this script from packaging/tolvane.svg: the PNGs
# of the window icon (Qt's resources on every platform) and tolvane.ico for the
# Windows executable and installer. Kept in the tree so that neither build needs
# an SVG renderer; run this after changing the SVG (needs librsvg2-bin, icoutils).
set -euo pipefail
cd "$(dirname "$0")"

sides=(16 24 32 48 64 128 256)
pngs=()
for side in "${sides[@]}"; do
    rsvg-convert --width "$side" --height "$side" --output "tolvane-$side.png" ../tolvane.svg
    pngs+=("tolvane-$side.png")
done
# Windows wants the small sizes as bitmaps and the largest as PNG.
icotool --create --output tolvane.ico "${pngs[@]:0:${#pngs[@]}-1}" --raw "${pngs[-1]}"
