#!/usr/bin/env bash
# Makes the pictures the image benchmarks decode and reduce, into directory $1.
set -euo pipefail
out=$1
mkdir -p "$out"
cd "$out"
convert -seed 11 -size 1024x768 plasma:fractal -blur 0x2 -depth 8 photo-1024x768.ppm
pnmquant 256 photo-1024x768.ppm 2>/dev/null | pamtogif 2>/dev/null > photo-1024x768-256.gif
pnmquant 256 photo-1024x768.ppm 2>/dev/null | pamtogif -interlace 2>/dev/null > photo-1024x768-256-interlaced.gif
convert -size 1600x1200 gradient:navy-gold -colors 16 ppm:- | pamtogif 2>/dev/null > gradient-1600x1200-16.gif
convert -seed 5 -size 640x480 plasma:fractal -blur 0x2 -depth 8 photo-640x480.ppm
