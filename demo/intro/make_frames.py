#!/usr/bin/env python3
"""Draws the intro show's pictures as 8-bit palette PNGs (standard library only).

  make_frames.py OUTDIR

Writes OUTDIR/road0001.png ... (a road running towards a sunset, 24 frames)
and OUTDIR/title.png (the sunset alone). make-intro.sh turns them into
INTRO.FLI and TITLE.LBM with mkfli and mklbm.
"""
import os
import struct
import sys
import zlib

W, H = 320, 200
HORIZON = 90


def write_png(path, pixels, palette):
    def chunk(tag, data):
        return (struct.pack(">I", len(data)) + tag + data +
                struct.pack(">I", zlib.crc32(tag + data) & 0xFFFFFFFF))
    raw = b"".join(b"\0" + bytes(pixels[y * W:(y + 1) * W]) for y in range(H))
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n")
        f.write(chunk(b"IHDR", struct.pack(">IIBBBBB", W, H, 8, 3, 0, 0, 0)))
        f.write(chunk(b"PLTE", bytes(palette)))
        f.write(chunk(b"IDAT", zlib.compress(raw, 9)))
        f.write(chunk(b"IEND", b""))


def palette():
    pal = []
    for i in range(64):   # 0-63: sky, deep blue to orange
        t = i / 63
        pal += [int(40 + 215 * t), int(20 + 120 * t), int(120 - 90 * t)]
    for i in range(64):   # 64-127: ground greens
        t = i / 63
        pal += [int(20 + 40 * t), int(60 + 100 * t), int(20 + 30 * t)]
    for i in range(64):   # 128-191: road greys
        t = i / 63
        pal += [int(50 + 90 * t)] * 3
    for i in range(64):   # 192-255: sun and stripes, yellow to white
        t = i / 63
        pal += [255, int(200 + 55 * t), int(60 + 195 * t)]
    return pal


def sky(pixels):
    for y in range(HORIZON):
        c = min(63, y * 64 // HORIZON)
        pixels[y * W:(y + 1) * W] = [c] * W
    # the sun, sitting on the horizon
    for y in range(HORIZON - 40, HORIZON):
        for x in range(120, 200):
            if (x - 160) ** 2 + (y - HORIZON) ** 2 * 2 < 1600:
                pixels[y * W + x] = 192 + min(63, (HORIZON - y) * 2)
    # mountains
    for x in range(W):
        top = HORIZON - 12 - int(10 * abs(((x * 7) % 80) - 40) / 40)
        for y in range(top, HORIZON):
            pixels[y * W + x] = 64


def road(pixels, frame):
    for y in range(HORIZON, H):
        depth = y - HORIZON + 1
        half = 8 + depth * 150 // (H - HORIZON)
        grass = 70 + ((1000 // depth + frame * 3) // 6 % 2) * 10
        stripe = (2000 // depth + frame * 8) // 25 % 2 == 0
        for x in range(W):
            dx = abs(x - W // 2)
            if dx > half:
                c = grass
            elif dx > half - max(1, depth // 12):
                c = 250  # road edge
            elif stripe and dx < max(1, depth // 20):
                c = 255  # centre line
            else:
                c = 140 + depth // 8
            pixels[y * W + x] = c


def main():
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    pal = palette()
    base = [0] * (W * H)
    sky(base)
    title = list(base)
    road(title, 0)
    write_png(os.path.join(out, "title.png"), title, pal)
    for f in range(24):
        px = list(base)
        road(px, f)
        write_png(os.path.join(out, "road%04d.png" % (f + 1)), px, pal)


if __name__ == "__main__":
    main()
