#!/usr/bin/env python3
"""Writes the small seed files of the image and TrueType fuzz harnesses into
tests/fuzz/corpus/image and tests/fuzz/corpus/ttf: PNGs of every colour type
and bit depth the decoder converts (palette with transparency, 16-bit,
interlaced), and a tiny TrueType font with three outlined glyphs, a Unicode
character map and one kerning pair. Python's standard library only."""
import os
import struct
import zlib

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tests", "fuzz", "corpus")


def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)


def png(width, height, depth, colour, rows, extra=b"", interlace=0):
    raw = b"".join(b"\x00" + row for row in rows)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, depth, colour, 0, 0, interlace))
            + extra + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def adam7_rows(width, height, bytes_per_pixel, pixel):
    passes = [(0, 0, 8, 8), (4, 0, 8, 8), (0, 4, 4, 8), (2, 0, 4, 4), (0, 2, 2, 4), (1, 0, 2, 2), (0, 1, 1, 2)]
    rows = []
    for x0, y0, dx, dy in passes:
        xs = range(x0, width, dx)
        for y in range(y0, height, dy):
            if xs:
                rows.append(b"".join(pixel(x, y) for x in xs))
    return rows


def write_images():
    out = os.path.join(ROOT, "image")
    os.makedirs(out, exist_ok=True)
    w, h = 8, 6
    rgba = [bytes((x * 30, y * 40, 128, (x * y * 13) % 256)) for y in range(h) for x in range(w)]
    files = {
        "rgba8.png": png(w, h, 8, 6, [b"".join(rgba[y * w:(y + 1) * w]) for y in range(h)]),
        "rgb8-trns.png": png(w, h, 8, 2, [b"".join(bytes((x * 30, y * 40, 7)) for x in range(w)) for y in range(h)],
                              chunk(b"tRNS", struct.pack(">HHH", 0, 40, 7))),
        "grey16-alpha.png": png(w, h, 16, 4, [b"".join(struct.pack(">HH", x * 9000, y * 12000) for x in range(w)) for y in range(h)]),
        "palette4-trns.png": png(w, h, 4, 3, [bytes(((x % 4) << 4 | ((x + 1) % 4)) for x in range(w // 2)) for y in range(h)],
                                  chunk(b"PLTE", bytes((0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255))) + chunk(b"tRNS", b"\x00\x80")),
        "grey1.png": png(w, h, 1, 0, [bytes((0b10101010 >> (y % 2),)) for y in range(h)]),
        "rgba8-interlaced.png": png(w, h, 8, 6, adam7_rows(w, h, 4, lambda x, y: rgba[y * w + x]), interlace=1),
        "rgb16-text.png": png(2, 2, 16, 2, [b"\x12\x34" * 6, b"\xff\xee" * 6],
                               chunk(b"tEXt", b"Comment\x00seed") + chunk(b"gAMA", struct.pack(">I", 45455))),
    }
    for name, data in files.items():
        with open(os.path.join(out, name), "wb") as f:
            f.write(data)


def checksum(data):
    data += b"\x00" * (-len(data) % 4)
    return sum(struct.unpack(">%dI" % (len(data) // 4), data)) & 0xFFFFFFFF


def glyph(contours):
    """contours: lists of (x, y) on-curve points."""
    xs = [p[0] for c in contours for p in c]
    ys = [p[1] for c in contours for p in c]
    out = struct.pack(">hhhhh", len(contours), min(xs), min(ys), max(xs), max(ys))
    end = -1
    for c in contours:
        end += len(c)
        out += struct.pack(">H", end)
    out += struct.pack(">H", 0)  # no instructions
    points = [p for c in contours for p in c]
    out += bytes([1] * len(points))  # on curve, 16-bit deltas
    px = py = 0
    for x, _ in points:
        out += struct.pack(">h", x - px)
        px = x
    for _, y in points:
        out += struct.pack(">h", y - py)
        py = y
    return out + b"\x00" * (len(out) % 2)


def write_font():
    out = os.path.join(ROOT, "ttf")
    os.makedirs(out, exist_ok=True)
    upem = 1000
    glyphs = [b"",  # .notdef
              glyph([[(50, 0), (300, 700), (550, 0)]]),  # A
              glyph([[(80, 0), (80, 700), (500, 700), (500, 0)], [(180, 100), (400, 100), (400, 600), (180, 600)]]),  # B
              glyph([[(50, 700), (550, 700), (300, 0)]])]  # V
    advances = [500, 600, 580, 600]
    glyf = b"".join(glyphs)
    offsets = [0]
    for g in glyphs:
        offsets.append(offsets[-1] + len(g))
    loca = b"".join(struct.pack(">H", o // 2) for o in offsets)
    head = struct.pack(">IIIIHHQQhhhhHHhhh", 0x00010000, 0x00010000, 0, 0x5F0F3CF5, 0x000B, upem, 0, 0,
                       0, 0, 600, 700, 0, 8, 2, 0, 0)
    hhea = struct.pack(">IhhhHhhhhhhhhhhhH", 0x00010000, 800, -200, 90, max(advances), 0, 0, 550, 1, 0, 0,
                       0, 0, 0, 0, 0, len(glyphs))
    maxp = struct.pack(">IHHHHHHHHHHHHHH", 0x00010000, len(glyphs), 8, 2, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0)
    hmtx = b"".join(struct.pack(">Hh", a, 0) for a in advances)
    # cmap format 4: 'A'..'B' -> 1..2, 'V' -> 3, and the closing 0xFFFF segment.
    segs = [(0x41, 0x42, 1 - 0x41), (0x56, 0x56, 3 - 0x56), (0xFFFF, 0xFFFF, 1)]
    n = len(segs)
    sub = struct.pack(">HHHHHHH", 4, 16 + 8 * n, 0, 2 * n, 4, 1, 2 * n - 4)
    sub += b"".join(struct.pack(">H", s[1]) for s in segs) + b"\x00\x00"
    sub += b"".join(struct.pack(">H", s[0]) for s in segs)
    sub += b"".join(struct.pack(">h", s[2] if s[2] < 0x8000 else s[2] - 0x10000) for s in segs)
    sub += b"\x00\x00" * n
    cmap = struct.pack(">HHHHI", 0, 1, 3, 1, 12) + sub
    kern = struct.pack(">HHHHHHHHHHHh", 0, 1, 0, 6 + 8 + 6, 0x0001, 1, 6, 0, 0, 1, 3, -80)
    post = struct.pack(">IIhhIIIII", 0x00030000, 0, -100, 50, 0, 0, 0, 0, 0)
    tables = {b"cmap": cmap, b"glyf": glyf, b"head": head, b"hhea": hhea, b"hmtx": hmtx, b"kern": kern,
              b"loca": loca, b"maxp": maxp, b"post": post}
    tags = sorted(tables)
    offset = 12 + 16 * len(tags)
    directory, body = b"", b""
    for tag in tags:
        data = tables[tag]
        directory += struct.pack(">4sIII", tag, checksum(data), offset + len(body), len(data))
        body += data + b"\x00" * (-len(data) % 4)
    font = struct.pack(">IHHHH", 0x00010000, len(tags), 128, 3, len(tags) * 16 - 128) + directory + body
    with open(os.path.join(out, "tiny-abv-kern.ttf"), "wb") as f:
        f.write(font)


if __name__ == "__main__":
    write_images()
    write_font()
