#!/usr/bin/env python3
"""Writes the font target's seed: a whole TrueType font of a few glyphs, drawn here.

    fuzz/make-seed-font.py [OUT]   (default: fuzz/corpus/engine_FontFile/qvn-seed.ttf)

It covers what the target asks of a font: "Hi ", "A", "g" and four Arabic letters, a glyph
with a counter, one with quadratic curves, one below the baseline. The tables are the ten a
TrueType font needs (cmap format 4, glyf with long loca, head, hhea, hmtx, maxp, name, OS/2,
post), with their checksums, so the bytes are the same on every run.
"""

import math
import os
import struct
import sys

UNITS_PER_EM = 1000
ASCENT, DESCENT = 800, -200


def rect(x0, y0, x1, y1):
    return [(x0, y0, True), (x0, y1, True), (x1, y1, True), (x1, y0, True)]


def poly(*points):
    return [(x, y, True) for x, y in points]


def ring(cx, cy, r):
    """A circle of eight quadratic arcs: on-curve points every 45 degrees, a control point between."""
    out = []
    for i in range(16):
        on = i % 2 == 0
        a = math.pi / 8 * i
        rr = r if on else r / math.cos(math.pi / 8)
        out.append((round(cx + rr * math.cos(a)), round(cy + rr * math.sin(a)), on))
    return out


def area(contour):
    s = 0
    for i, (x0, y0, _) in enumerate(contour):
        x1, y1, _ = contour[(i + 1) % len(contour)]
        s += x0 * y1 - x1 * y0
    return s / 2


def oriented(contour, outer):
    """TrueType's rule: outer contours clockwise, counters counter-clockwise."""
    clockwise = area(contour) < 0
    return contour if clockwise == outer else list(reversed(contour))


# (name, code point or None, advance, [(contour, is_outer)])
GLYPHS = [
    (".notdef", None, 600, [(rect(100, 0, 500, 700), True), (rect(150, 50, 450, 650), False)]),
    ("space", 0x20, 250, []),
    ("A", 0x41, 620, [
        (poly((10, 0), (260, 700), (360, 700), (610, 0), (490, 0), (430, 180), (190, 180), (130, 0)), True),
        (poly((225, 280), (395, 280), (310, 540)), False)]),
    ("H", 0x48, 660, [
        (poly((80, 0), (80, 700), (190, 700), (190, 410), (470, 410), (470, 700), (580, 700), (580, 0),
              (470, 0), (470, 310), (190, 310), (190, 0)), True)]),
    ("g", 0x67, 560, [
        (poly((60, 120), (60, 500), (480, 500), (480, -120), (420, -200), (90, -200), (90, -100),
              (370, -100), (370, 120)), True),
        (rect(160, 210, 370, 410), False)]),
    ("i", 0x69, 260, [(rect(80, 0, 180, 500), True), (rect(80, 580, 180, 690), True)]),
    ("alef", 0x627, 240, [(poly((70, 0), (70, 720), (170, 720), (170, 0)), True)]),
    ("seen", 0x633, 900, [
        (poly((40, 0), (40, 260), (120, 260), (120, 100), (330, 100), (330, 260), (410, 260), (410, 100),
              (620, 100), (620, 260), (700, 260), (700, 100), (860, 100), (860, 0)), True)]),
    ("lam", 0x644, 520, [
        (poly((60, -180), (60, 120), (160, 120), (160, -80), (360, -80), (360, 760), (460, 760),
              (460, -180)), True)]),
    ("meem", 0x645, 480, [(ring(240, 200, 150), True), (ring(240, 200, 70), False),
                          (rect(200, -200, 280, 60), True)]),
]


def glyph_bytes(contours):
    if not contours:
        return b"", (0, 0, 0, 0), 0
    points = [p for c, _ in contours for p in c]
    xs, ys = [p[0] for p in points], [p[1] for p in points]
    box = (min(xs), min(ys), max(xs), max(ys))
    ends, n = [], 0
    for c, _ in contours:
        n += len(c)
        ends.append(n - 1)
    out = struct.pack(">hhhhh", len(contours), *box)
    out += struct.pack(">%dH" % len(ends), *ends)
    out += struct.pack(">H", 0)  # no instructions
    # Flags: on-curve bit only, so each coordinate is a signed 16-bit delta.
    out += bytes(1 if on else 0 for _, _, on in points)
    px = py = 0
    xd, yd = b"", b""
    for x, y, _ in points:
        xd += struct.pack(">h", x - px)
        yd += struct.pack(">h", y - py)
        px, py = x, y
    out += xd + yd
    return out + b"\0" * (-len(out) % 4), box, len(points)


def cmap_table(mapping):
    codes = sorted(mapping)
    segments = [(c, c, (mapping[c] - c) % 0x10000) for c in codes] + [(0xFFFF, 0xFFFF, 1)]
    n = len(segments)
    search = 2 ** int(math.log2(n))
    sub = struct.pack(">HHHHHHH", 4, 16 + 8 * n, 0, 2 * n, 2 * search, int(math.log2(search)), 2 * n - 2 * search)
    sub += struct.pack(">%dH" % n, *[e for _, e, _ in segments]) + struct.pack(">H", 0)
    sub += struct.pack(">%dH" % n, *[s for s, _, _ in segments])
    sub += struct.pack(">%dH" % n, *[d for _, _, d in segments])
    sub += struct.pack(">%dH" % n, *([0] * n))
    # Unicode BMP and Windows Unicode BMP, one subtable.
    return struct.pack(">HHHHIHHI", 0, 2, 0, 3, 20, 3, 1, 20) + sub


def name_table():
    names = [(1, "Qvn Seed"), (2, "Regular"), (3, "Qvn Seed Regular 1.000"), (4, "Qvn Seed Regular"),
             (5, "Version 1.000"), (6, "QvnSeed-Regular")]
    records, strings = b"", b""
    for name_id, text in names:
        data = text.encode("utf-16-be")
        records += struct.pack(">HHHHHH", 3, 1, 0x409, name_id, len(data), len(strings))
        strings += data
    return struct.pack(">HHH", 0, len(names), 6 + 12 * len(names)) + records + strings


def checksum(data):
    data += b"\0" * (-len(data) % 4)
    return sum(struct.unpack(">%dI" % (len(data) // 4), data)) & 0xFFFFFFFF


def build():
    glyf, loca, hmtx = b"", [], b""
    boxes, rsbs = [], []  # of the glyphs with outlines
    max_points = max_contours = 0
    for _, _, advance, contours in GLYPHS:
        contours = [(oriented(c, outer), outer) for c, outer in contours]
        data, box, points = glyph_bytes(contours)
        loca.append(len(glyf))
        glyf += data
        if contours:
            boxes.append(box)
            rsbs.append(advance - box[2])
        max_points, max_contours = max(max_points, points), max(max_contours, len(contours))
        hmtx += struct.pack(">Hh", advance, box[0])
    loca.append(len(glyf))
    count = len(GLYPHS)
    bbox = (min(b[0] for b in boxes), min(b[1] for b in boxes), max(b[2] for b in boxes), max(b[3] for b in boxes))
    advances = [g[2] for g in GLYPHS]
    mapping = {cp: gid for gid, (_, cp, _, _) in enumerate(GLYPHS) if cp is not None}

    tables = {}
    # 2001-01-01 in seconds since 1904, so the bytes do not change between runs.
    stamp = 3061152000
    tables[b"head"] = struct.pack(">IIIIHHqqhhhhHHhhh", 0x00010000, 0x00010000, 0, 0x5F0F3CF5, 0x000B,
                                  UNITS_PER_EM, stamp, stamp, *bbox, 0, 8, 2, 1, 0)
    tables[b"hhea"] = struct.pack(">IhhhHhhhhhh4hhH", 0x00010000, ASCENT, DESCENT, 0, max(advances),
                                  bbox[0], min(rsbs), bbox[2], 1, 0, 0, 0, 0, 0, 0, 0, count)
    tables[b"maxp"] = struct.pack(">IHHHHHHHHHHHHHH", 0x00010000, count, max_points, max_contours, 0, 0, 2,
                                  0, 0, 0, 0, 0, 0, 0, 0)
    tables[b"hmtx"] = hmtx
    tables[b"loca"] = struct.pack(">%dI" % len(loca), *loca)
    tables[b"glyf"] = glyf
    tables[b"cmap"] = cmap_table(mapping)
    tables[b"name"] = name_table()
    inked = [a for a in advances if a]
    tables[b"OS/2"] = struct.pack(
        ">HhHHHhhhhhhhhhhh10sIIII4sHHHhhhHHIIhhHHH",
        4, round(sum(inked) / len(inked)), 400, 5, 0,  # version, average width, regular, medium, installable
        650, 600, 0, 75, 650, 600, 0, 350, 50, 260, 0,  # sub- and superscript, strikeout, no class
        bytes(10),  # panose: any
        1 << 0 | 1 << 13, 0, 0, 0,  # Unicode ranges: Basic Latin, Arabic
        b"QVN ", 0x40, min(mapping), max(mapping),  # regular
        ASCENT, DESCENT, 0, ASCENT, -DESCENT,
        1 << 0 | 1 << 6, 0,  # code pages: Latin 1, Arabic
        500, 700, 0, 0x20, 2)  # x height, cap height, default and break characters, context
    tables[b"post"] = struct.pack(">IIhhIIIII", 0x00030000, 0, -100, 50, 0, 0, 0, 0, 0)

    tags = sorted(tables)
    n = len(tags)
    search = 2 ** int(math.log2(n))
    font = struct.pack(">IHHHH", 0x00010000, n, search * 16, int(math.log2(search)), n * 16 - search * 16)
    offset = 12 + 16 * n
    directory, body = b"", b""
    for tag in tags:
        data = tables[tag]
        directory += struct.pack(">4sIII", tag, checksum(data), offset + len(body), len(data))
        body += data + b"\0" * (-len(data) % 4)
    font += directory + body
    head = offset + body.index(tables[b"head"])  # the head table's place in the file
    adjustment = (0xB1B0AFBA - checksum(font)) & 0xFFFFFFFF
    return font[:head + 8] + struct.pack(">I", adjustment) + font[head + 12:]


def main():
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(root, "fuzz/corpus/engine_FontFile/qvn-seed.ttf")
    with open(out, "wb") as f:
        f.write(build())


if __name__ == "__main__":
    main()
