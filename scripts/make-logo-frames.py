#!/usr/bin/env python3
"""Draws the transfer logo's 25 frames and writes them as XPM arrays to
app/images/vl_logo_frames.cpp.

The picture: a ball of six gores, teal and amber by turns, lit from the upper
left, turning about its upright axis. Over the 25 frames the gores turn by
exactly one gore pair, so the last frame leads back into the first. Corners
outside the ball are transparent ("None").

Run from the top of the source tree:  python3 scripts/make-logo-frames.py
The output depends on nothing but this script, so running it again gives the
same file.
"""
import math
import os
import sys

FRAMES = 25
SIZE = 64
GORES = 6
RADIUS = 29.5
CENTRE = (SIZE - 1) / 2.0
LIGHT = (-0.45, -0.55, 0.70)  # towards the viewer's upper left (x right, y down, z out)

# One character per colour; the grave accent is the transparent colour.
NONE = "`"
TEAL = ["#0E3B43", "#16555F", "#21717C", "#3A9099", "#6CB4B9"]
AMBER = ["#5A3308", "#80500F", "#A86F1A", "#CB9230", "#E8B965"]
OUTLINE = "#1D1D5B"
SHINE = "#F4F1E6"
AXIS = "#78706B"

PALETTE = [(NONE, "None")]
for i, c in enumerate(TEAL):
    PALETTE.append(("abcde"[i], c))
for i, c in enumerate(AMBER):
    PALETTE.append(("fghij"[i], c))
PALETTE += [("k", OUTLINE), ("l", SHINE), ("m", AXIS)]


def normalised(v):
    n = math.sqrt(sum(x * x for x in v))
    return tuple(x / n for x in v)


LIGHT = normalised(LIGHT)


def shade_level(nx, ny, nz):
    """0 (dark) .. 4 (bright) from the light falling on the surface normal."""
    d = max(0.0, nx * LIGHT[0] + ny * LIGHT[1] + nz * LIGHT[2])
    lit = 0.18 + 0.82 * d
    return min(4, int(lit * 5))


def pixel(frame, x, y):
    dx = (x - CENTRE) / RADIUS
    dy = (y - CENTRE) / RADIUS
    r2 = dx * dx + dy * dy
    if r2 > 1.0:
        return NONE
    if r2 > (1.0 - 1.6 / RADIUS) ** 2:
        return "k"
    dz = math.sqrt(1.0 - r2)
    # The pole caps show the axis the ball turns on.
    if abs(dx) < 0.11 and dz > 0.0 and dy < -0.86:
        return "m"
    if abs(dx) < 0.11 and dz > 0.0 and dy > 0.86:
        return "m"
    # Specular spot.
    hx, hy, hz = normalised((LIGHT[0], LIGHT[1], LIGHT[2] + 1.0))
    spec = dx * hx + dy * hy + dz * hz
    if spec > 0.985:
        return "l"
    turn = 2.0 * math.pi * (2.0 / GORES) * frame / FRAMES
    longitude = math.atan2(dx, dz) + turn
    gore = int(math.floor(longitude / (2.0 * math.pi / GORES))) % GORES
    level = shade_level(dx, dy, dz)
    ramp = "abcde" if gore % 2 == 0 else "fghij"
    return ramp[level]


def frame_rows(frame):
    return ["".join(pixel(frame, x, y) for x in range(SIZE)) for y in range(SIZE)]


def c_string(text):
    return '"' + text + '"'


def main():
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    out_path = os.path.join(root, "app", "images", "vl_logo_frames.cpp")
    lines = [
        "// The transfer logo's 25 frames as XPM arrays: a ball of six gores turning",
        "// about its upright axis. Written by scripts/make-logo-frames.py; change the",
        "// script and run it again rather than editing this file.",
        '#include "app/images/vl_logo_frames.h"',
        "",
        "namespace {",
        "",
    ]
    values = c_string("%d %d %d 1" % (SIZE, SIZE, len(PALETTE)))
    for k in range(FRAMES):
        lines.append("const char* const frame%02d[] = {" % k)
        lines.append("    " + values + ",")
        for ch, colour in PALETTE:
            lines.append("    " + c_string("%s c %s" % (ch, colour)) + ",")
        for row in frame_rows(k):
            lines.append("    " + c_string(row) + ",")
        lines.append("};")
        lines.append("")
    lines.append("}  // namespace")
    lines.append("")
    lines.append("const char* const* const vl_logo_frames[kVlLogoFrameCount] = {")
    for k in range(0, FRAMES, 5):
        lines.append("    " + " ".join("frame%02d," % j for j in range(k, min(FRAMES, k + 5))))
    lines.append("};")
    text = "\n".join(lines) + "\n"
    if len(sys.argv) > 1:
        out_path = sys.argv[1]
    with open(out_path, "w") as f:
        f.write(text)


if __name__ == "__main__":
    main()
