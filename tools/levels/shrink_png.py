#!/usr/bin/env python3
"""Shrinks a screenshot (read as PPM on stdin) to a card picture: the centred 4:3 crop, averaged down to
440 x 330, written as a PNG.   convert SHOT.png ppm:- | shrink_png.py OUT.png"""
import struct
import sys
import zlib

W, H = 440, 330


def read_ppm(data):
    fields, pos = [], 0
    while len(fields) < 4:
        while data[pos:pos + 1].isspace():
            pos += 1
        if data[pos:pos + 1] == b"#":
            pos = data.index(b"\n", pos)
            continue
        end = pos
        while not data[end:end + 1].isspace():
            end += 1
        fields.append(data[pos:end])
        pos = end
    if fields[0] != b"P6":
        sys.exit("shrink_png: expected a binary PPM (P6)")
    return int(fields[1]), int(fields[2]), data[pos + 1:]


def main():
    w, h, px = read_ppm(sys.stdin.buffer.read())
    cw = min(w, h * 4 // 3)
    x0 = (w - cw) // 2
    rows = []
    for y in range(H):
        sy0, sy1 = y * h // H, max(y * h // H + 1, (y + 1) * h // H)
        row = bytearray([0])
        for x in range(W):
            sx0, sx1 = x0 + x * cw // W, x0 + max(x * cw // W + 1, (x + 1) * cw // W)
            acc = [0, 0, 0]
            for sy in range(sy0, sy1, 2):
                base = sy * w * 3
                for sx in range(sx0, sx1, 2):
                    i = base + sx * 3
                    acc[0] += px[i]
                    acc[1] += px[i + 1]
                    acc[2] += px[i + 2]
            n = len(range(sy0, sy1, 2)) * len(range(sx0, sx1, 2))
            row += bytes(c // n for c in acc)
        rows.append(bytes(row))

    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))

    png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", W, H, 8, 2, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(b"".join(rows), 9)) + chunk(b"IEND", b"")
    with open(sys.argv[1], "wb") as f:
        f.write(png)


if __name__ == "__main__":
    main()
