#!/usr/bin/env python3
"""Draws the launcher's application icon and writes it as a Windows .ico file.

The picture: a white arrow dropping into a tray on a rounded blue square, in three sizes, 32-bit
colour with alpha, each supersampled for smooth edges. Usage: make_icon.py OUTPUT.ico
"""
import struct
import sys

SIZES = (16, 32, 48)
SAMPLES = 4  # per axis


def inside_rounded_square(x, y, margin=0.05, radius=0.2):
    lo, hi = margin, 1.0 - margin
    if not (lo <= x <= hi and lo <= y <= hi):
        return False
    cx = min(max(x, lo + radius), hi - radius)
    cy = min(max(y, lo + radius), hi - radius)
    return (x - cx) ** 2 + (y - cy) ** 2 <= radius ** 2


def inside_mark(x, y):
    # Arrow: shaft and head, pointing down.
    if 0.43 <= x <= 0.57 and 0.16 <= y <= 0.46:
        return True
    if 0.42 <= y <= 0.64:
        half = 0.20 * (0.64 - y) / 0.22
        if abs(x - 0.5) <= half:
            return True
    # Tray: floor and two walls.
    if 0.22 <= x <= 0.78 and 0.74 <= y <= 0.82:
        return True
    if (0.22 <= x <= 0.30 or 0.70 <= x <= 0.78) and 0.60 <= y <= 0.82:
        return True
    return False


def pixel(size, px, py):
    """BGRA of one pixel, top-down coordinates."""
    red = green = blue = alpha = 0.0
    for sy in range(SAMPLES):
        for sx in range(SAMPLES):
            x = (px + (sx + 0.5) / SAMPLES) / size
            y = (py + (sy + 0.5) / SAMPLES) / size
            if not inside_rounded_square(x, y):
                continue
            if inside_mark(x, y):
                r, g, b = 255, 255, 255
            else:
                r, g, b = 36 - 16 * y, 112 - 40 * y, 204 - 50 * y
            red, green, blue, alpha = red + r, green + g, blue + b, alpha + 1
    if alpha == 0:
        return bytes((0, 0, 0, 0))
    n = SAMPLES * SAMPLES
    return bytes((round(blue / alpha), round(green / alpha), round(red / alpha), round(255 * alpha / n)))


def image(size):
    """One icon image: a bottom-up 32-bit DIB followed by its (unused, all clear) AND mask."""
    header = struct.pack('<IiiHHIIiiII', 40, size, size * 2, 1, 32, 0, 0, 0, 0, 0, 0)
    rows = b''.join(b''.join(pixel(size, px, py) for px in range(size)) for py in reversed(range(size)))
    mask_stride = ((size + 31) // 32) * 4
    return header + rows + bytes(mask_stride * size)


def main():
    images = [image(size) for size in SIZES]
    directory = struct.pack('<HHH', 0, 1, len(images))
    offset = len(directory) + 16 * len(images)
    entries = b''
    for size, data in zip(SIZES, images):
        entries += struct.pack('<BBBBHHII', size % 256, size % 256, 0, 0, 1, 32, len(data), offset)
        offset += len(data)
    with open(sys.argv[1], 'wb') as out:
        out.write(directory + entries + b''.join(images))


if __name__ == '__main__':
    main()
