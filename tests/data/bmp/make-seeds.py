#!/usr/bin/env python3
"""Writes the small BMP files of this folder: one per header kind, depth and compression the
reader accepts. Run it from this folder; the files are committed, so it only needs running
again when a layout is added."""
import struct


def bmp(name, width, height, bits, pixels, header=40, compression=0, palette=b"",
        colors=0, masks=None, extra=b""):
    if header == 12:
        info = struct.pack("<IHHHH", 12, width, height, 1, bits)
    else:
        info = struct.pack("<IiiHHIIiiII", header, width, height, 1, bits, compression,
                           len(pixels), 2835, 2835, colors, 0)
        if masks is not None and header >= 52:
            info += b"".join(struct.pack("<I", m) for m in masks)
        info = info.ljust(header, b"\0")
    offset = 14 + len(info) + len(extra) + len(palette)
    head = b"BM" + struct.pack("<IHHI", offset + len(pixels), 0, 0, offset)
    with open(name, "wb") as f:
        f.write(head + info + extra + palette + pixels)


def pal(n, size=4):
    out = b""
    for i in range(n):
        out += bytes([i * 37 % 256, i * 59 % 256, i * 83 % 256]) + (b"\0" if size == 4 else b"")
    return out


def rows(width, height, bits, seed=1):
    stride = (width * bits + 31) // 32 * 4
    used = (width * bits + 7) // 8
    return b"".join(bytes((seed + y * 7 + x * 13) % 256 for x in range(used)).ljust(stride, b"\0")
                    for y in range(height))


bmp("info-1bit.bmp", 9, 3, 1, rows(9, 3, 1), palette=pal(2), colors=2)
bmp("info-4bit-short-palette.bmp", 5, 4, 4, rows(5, 4, 4), palette=pal(6), colors=6)
bmp("info-8bit-topdown.bmp", 3, -4, 8, rows(3, 4, 8), palette=pal(256))
bmp("info-16bit-555.bmp", 3, 2, 16, rows(3, 2, 16))
bmp("info-24bit.bmp", 3, 3, 24, rows(3, 3, 24))
bmp("info-32bit.bmp", 2, 2, 32, rows(2, 2, 32))
bmp("info-16bit-565-bitfields.bmp", 4, 2, 16, rows(4, 2, 16), compression=3,
    extra=struct.pack("<III", 0xF800, 0x07E0, 0x001F))
bmp("info-32bit-alphabitfields.bmp", 2, 2, 32, rows(2, 2, 32), compression=6,
    extra=struct.pack("<IIII", 0xFF0000, 0xFF00, 0xFF, 0xFF000000))
bmp("v4-16bit-444-bitfields.bmp", 3, 2, 16, rows(3, 2, 16), header=108, compression=3,
    masks=(0x0F00, 0x00F0, 0x000F))
bmp("v5-32bit-bitfields-topdown.bmp", 2, -3, 32, rows(2, 3, 32), header=124, compression=3,
    masks=(0xFF000000, 0x00FF0000, 0x0000FF00))
bmp("os2-core-8bit-short-palette.bmp", 4, 2, 8, rows(4, 2, 8), header=12, palette=pal(5, 3))
bmp("os2-core-24bit.bmp", 2, 2, 24, rows(2, 2, 24), header=12)
bmp("os2-v2-4bit.bmp", 6, 2, 4, rows(6, 2, 4), header=64, palette=pal(16))
# RLE8: a run, a literal (padded), a delta, end of line, a run clipped at the edge, end.
rle8 = bytes([3, 1, 0, 3, 2, 3, 4, 0, 0, 2, 1, 1, 0, 0, 9, 5, 0, 1])
bmp("rle8.bmp", 8, 4, 8, rle8, compression=1, palette=pal(8), colors=8)
# RLE4: alternating nibbles, an odd literal, end of line, a delta, end.
rle4 = bytes([5, 0x12, 0, 3, 0x34, 0x50, 0, 0, 0, 2, 2, 1, 3, 0x67, 0, 1])
bmp("rle4.bmp", 7, 3, 4, rle4, compression=2, palette=pal(16))
