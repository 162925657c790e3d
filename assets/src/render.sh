#!/usr/bin/env bash
# Regenerates the binary images in ../images from the SVG drawings in this
# folder. The product build does not run this; the outputs are committed.
#
# Needs (Debian 12 packages):
#   librsvg2-bin  -> rsvg-convert   (SVG to PNG)
#   webp          -> cwebp          (PNG to WebP)
#   icoutils      -> icotool        (PNGs to ICO)
#   apt-get install librsvg2-bin webp icoutils
#
# Usage: bash assets/src/render.sh
set -euo pipefail

src="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
out="$src/../images"
mkdir -p "$out"

for tool in rsvg-convert cwebp icotool; do
    command -v "$tool" >/dev/null || { echo "render.sh: $tool not found" >&2; exit 1; }
done

tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT

# Sign-in backdrop, 1200x1500. Quality 90 rather than 80: at 80 the broad
# dark gradients show blocks, and 90 still gives only about 30 KB.
rsvg-convert -w 1200 -h 1500 "$src/bg.svg" -o "$tmp/bg.png"
cwebp -quiet -q 90 -m 6 "$tmp/bg.png" -o "$out/bg.webp"

# Logo, 256x256 with transparency.
rsvg-convert -w 256 -h 256 "$src/logo.svg" -o "$out/logo.png"

# Tray explanation, 400x220.
rsvg-convert -w 400 -h 220 "$src/minimal.svg" -o "$tmp/minimal.png"
cwebp -quiet -q 80 -m 6 -alpha_q 100 "$tmp/minimal.png" -o "$out/minimal.webp"

# Tray icon: one image drawn for each size the notification area shows at 100 % to 250 %
# (16, 20, 24, 32, 40 and 48 pixels) as 32-bit images with alpha, 256 stored as PNG.
tray_sizes=(16 20 24 32 40 48)
for s in "${tray_sizes[@]}" 256; do
    rsvg-convert -w "$s" -h "$s" "$src/tray_icon.svg" -o "$tmp/tray_$s.png"
done
icotool -c -b 32 -o "$out/tray_icon.ico" \
    $(for s in "${tray_sizes[@]}"; do printf '%s ' "$tmp/tray_$s.png"; done) -r "$tmp/tray_256.png"

# Program icon (the host's resource), the same sizes from the logo.
for s in 16 32 48 256; do
    rsvg-convert -w "$s" -h "$s" "$src/logo.svg" -o "$tmp/logo_$s.png"
done
icotool -c -b 32 -o "$src/../../host/resources/orvane.ico" \
    "$tmp/logo_16.png" "$tmp/logo_32.png" "$tmp/logo_48.png" -r "$tmp/logo_256.png"

ls -l "$out"
