#!/usr/bin/env python3
"""Compares two PNG frames of the same size.

    pngdiff.py A.png B.png [DIFF.png]

Prints the mean absolute difference per channel (0..255) and the share of pixels whose largest
channel difference exceeds 32; exits 1 when the frames differ beyond the tolerance the golden
test states (mean > 2.0 or share > 1 %). DIFF.png, when given, shows the difference amplified
four times, so a reviewer can see where two frames part.
"""
import struct
import sys
import zlib

MEAN_LIMIT = 2.0
SHARE_LIMIT = 0.01


def read_png(path):
    data = open(path, 'rb').read()
    if data[:8] != b'\x89PNG\r\n\x1a\n':
        raise SystemExit('%s: not a PNG file' % path)
    pos, idat = 8, b''
    width = height = 0
    bpp = 3
    while pos < len(data):
        n, kind = struct.unpack('>I4s', data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + n]
        pos += 12 + n
        if kind == b'IHDR':
            width, height, depth, colour = struct.unpack('>IIBB', body[:10])
            if depth != 8 or colour not in (2, 6):
                raise SystemExit('%s: only 8-bit RGB or RGBA frames are compared' % path)
            bpp = 3 if colour == 2 else 4
        elif kind == b'IDAT':
            idat += body
    raw = zlib.decompress(idat)
    stride = width * bpp
    rows, prev, i = [], bytearray(stride), 0
    for _ in range(height):
        kind, line = raw[i], bytearray(raw[i + 1:i + 1 + stride])
        i += 1 + stride
        for x in range(stride):
            a = line[x - bpp] if x >= bpp else 0
            b = prev[x]
            c = prev[x - bpp] if x >= bpp else 0
            if kind == 1:
                line[x] = (line[x] + a) & 255
            elif kind == 2:
                line[x] = (line[x] + b) & 255
            elif kind == 3:
                line[x] = (line[x] + (a + b) // 2) & 255
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[x] = (line[x] + (a if pa <= pb and pa <= pc else (b if pb <= pc else c))) & 255
        rows.append(bytes(line))
        prev = line
    # RGB only: the framebuffer's alpha is not part of the picture.
    return width, height, [bytes(r[x] for x in range(len(r)) if x % bpp < 3) for r in rows]


def write_png(path, width, height, rows):
    raw = b''.join(b'\x00' + r for r in rows)

    def chunk(kind, body):
        return struct.pack('>I', len(body)) + kind + body + struct.pack('>I', zlib.crc32(kind + body) & 0xffffffff)

    with open(path, 'wb') as f:
        f.write(b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', width, height, 8, 2, 0, 0, 0)) +
                chunk(b'IDAT', zlib.compress(raw, 6)) + chunk(b'IEND', b''))


def main():
    if len(sys.argv) not in (3, 4):
        raise SystemExit(__doc__)
    wa, ha, a = read_png(sys.argv[1])
    wb, hb, b = read_png(sys.argv[2])
    if (wa, ha) != (wb, hb):
        print('sizes differ: %dx%d and %dx%d' % (wa, ha, wb, hb))
        return 1
    total, far, diff_rows = 0, 0, []
    for ra, rb in zip(a, b):
        d = bytes(abs(x - y) for x, y in zip(ra, rb))
        total += sum(d)
        far += sum(1 for p in range(0, len(d), 3) if max(d[p:p + 3]) > 32)
        diff_rows.append(bytes(min(255, v * 4) for v in d))
    mean = total / (wa * ha * 3)
    share = far / (wa * ha)
    print('mean difference %.3f, pixels beyond 32: %.3f %%' % (mean, share * 100))
    if len(sys.argv) == 4:
        write_png(sys.argv[3], wa, ha, diff_rows)
    return 0 if mean <= MEAN_LIMIT and share <= SHARE_LIMIT else 1


if __name__ == '__main__':
    sys.exit(main())
