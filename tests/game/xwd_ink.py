#!/usr/bin/env python3
"""Measures the dark text inside the dialog of an X screen dump (xwd -root).

Finds the light dialog background (the largest run of light grey), then reports the dark
pixels inside it: "COUNT LEFT TOP RIGHT BOTTOM" (the ink's bounding box), or "0" without ink.
Usage: xwd_ink.py DUMP.xwd
"""
import struct
import sys


def main():
    data = open(sys.argv[1], "rb").read()
    header = struct.unpack(">25I", data[:100])
    size, width, height = header[0], header[4], header[5]
    bits, line, colours = header[11], header[12], header[19]
    step = bits // 8
    start = size + colours * 12

    def pixel(x, y):
        at = start + y * line + x * step
        return data[at + 2], data[at + 1], data[at]  # blue, green, red in memory: red first here

    # The dialog's face: light grey, neither the black game window nor the white memo.
    def light(p):
        return all(200 <= c <= 250 for c in p) and max(p) - min(p) < 8

    cols = [x for x in range(width) if light(pixel(x, height // 2))]
    rows = [y for y in range(height) if light(pixel(width // 2, y))]
    if not cols or not rows:
        print(0)
        return
    left, right, top, bottom = min(cols), max(cols), min(rows), max(rows)
    ink = [(x, y) for y in range(top, bottom + 1) for x in range(left, right + 1) if max(pixel(x, y)) < 80]
    if not ink:
        print(0)
        return
    xs = [x for x, _ in ink]
    ys = [y for _, y in ink]
    print(len(ink), min(xs), min(ys), max(xs), max(ys))


if __name__ == "__main__":
    main()
