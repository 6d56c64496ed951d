#!/usr/bin/env bash
# Makes the pictures the image benchmarks decode and reduce, into directory $1.
# With "many-colours" as $2, only the three photographs of many colours that
# median_cut_vs_imagemagick.sh reduces (about 107k, 354k and 967k distinct
# colours; each count is printed).
set -euo pipefail
out=$1
mkdir -p "$out"
cd "$out"
many_colours() {
    local size
    for size in 408x306 816x612 1688x1266; do
        convert -seed 7 -size "$size" plasma:fractal -blur 0x2 -depth 8 "many-$size.ppm"
        echo "many-$size.ppm: $(identify -format %k "many-$size.ppm") distinct colours"
    done
}
if [[ ${2:-} == many-colours ]]; then
    many_colours
    exit 0
fi
convert -seed 11 -size 1024x768 plasma:fractal -blur 0x2 -depth 8 photo-1024x768.ppm
pnmquant 256 photo-1024x768.ppm 2>/dev/null | pamtogif 2>/dev/null > photo-1024x768-256.gif
pnmquant 256 photo-1024x768.ppm 2>/dev/null | pamtogif -interlace 2>/dev/null > photo-1024x768-256-interlaced.gif
convert -size 1600x1200 gradient:navy-gold -colors 16 ppm:- | pamtogif 2>/dev/null > gradient-1600x1200-16.gif
convert -seed 5 -size 640x480 plasma:fractal -blur 0x2 -depth 8 photo-640x480.ppm
many_colours
