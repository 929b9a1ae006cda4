#!/usr/bin/env python3
"""Writes one PNG showing every frame of every sheet, labelled, plus the
bitmap fonts, for reviewing the art at a glance.

    python3 tools/art/contact_sheet.py OUT.png [--res Resources] [--scale 0.5]

Frames are read back through the sheets' property lists (so the sheet layout
is checked too) and drawn on a checkerboard at ``--scale`` (texture pixels to
contact-sheet pixels); the label gives the frame name and its size in points.
"""

import argparse
import os
import sys

sys.dont_write_bytecode = True  # keep tools/art free of __pycache__

HERE = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.dirname(os.path.dirname(HERE))

try:
    from PIL import Image, ImageDraw, ImageFont
except ImportError:
    if os.path.exists("/usr/bin/python3") and os.path.realpath(sys.executable) != "/usr/bin/python3":
        os.execv("/usr/bin/python3", ["/usr/bin/python3"] + sys.argv)
    raise

sys.path.insert(0, HERE)
from preview_scene import BitmapFont, read_plist  # noqa: E402

SHEETS = [
    ("images", "main_gameimage"), ("images", "main_gameimage1"), ("images", "main_gameimage2"),
    ("images", "main_gameimage3"), ("images", "title_gameimage"), ("images", "help_gameimage"),
    ("images", "ending_gameimage"), ("loading", "main_gameimage_loading"),
]
FONTS = ["main_font_score-export", "ending_font_score-export", "ending_font_best-export"]
FONT_PATH = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"
WIDTH = 2600


def checker(w, h, a=(92, 98, 116), b=(108, 114, 132), cell=12):
    img = Image.new("RGB", (w, h), a)
    d = ImageDraw.Draw(img)
    for y in range(0, h, cell):
        for x in range((y // cell) % 2 * cell, w, cell * 2):
            d.rectangle((x, y, x + cell - 1, y + cell - 1), fill=b)
    return img.convert("RGBA")


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("out")
    ap.add_argument("--res", default=os.path.join(REPO, "Resources"))
    ap.add_argument("--scale", type=float, default=0.5)
    a = ap.parse_args()
    label_font = ImageFont.truetype(FONT_PATH, 15)
    head_font = ImageFont.truetype(FONT_PATH, 26)
    blocks = []  # (image) per section
    pad = 14
    for sub, sheet in SHEETS:
        tex, frames = read_plist(os.path.join(a.res, sub, sheet + ".plist"))
        page = Image.open(os.path.join(a.res, sub, tex)).convert("RGBA")
        cells = []
        for name in sorted(frames):
            x, y, w, h, left, top, w0, h0 = frames[name]
            img = Image.new("RGBA", (w0, h0), (0, 0, 0, 0))  # the whole picture, as the game shows it
            img.paste(page.crop((x, y, x + w, y + h)), (left, top))
            w, h = w0, h0
            s = a.scale
            img = img.resize((max(1, int(w * s)), max(1, int(h * s))), Image.LANCZOS)
            cells.append((name, (w / 2.0, h / 2.0), img))
        # Shelf layout of the cells.
        rows, row, rx, rh = [], [], 0, 0
        for name, pt, img in cells:
            cw = max(img.size[0], int(label_font.getlength(name)) + 4) + pad
            ch = img.size[1] + 40 + pad
            if rx + cw > WIDTH and row:
                rows.append((row, rh))
                row, rx, rh = [], 0, 0
            row.append((name, pt, img, rx))
            rx += cw
            rh = max(rh, ch)
        if row:
            rows.append((row, rh))
        height = 50 + sum(h for _, h in rows)
        block = checker(WIDTH, height)
        d = ImageDraw.Draw(block)
        d.rectangle((0, 0, WIDTH, 42), fill=(40, 36, 64, 255))
        d.text((12, 6), "%s/%s.plist  (%s, %d x %d px, %d frames)" % (sub, sheet, tex, page.size[0], page.size[1],
                                                                        len(frames)),
               font=head_font, fill=(255, 255, 255, 255))
        y = 50
        for row, rh in rows:
            for name, pt, img, x in row:
                block.alpha_composite(img, (x + pad // 2, y))
                d.rectangle((x + pad // 2 - 1, y - 1, x + pad // 2 + img.size[0], y + img.size[1]),
                            outline=(255, 255, 255, 60))
                d.text((x + pad // 2, y + img.size[1] + 3), name, font=label_font, fill=(255, 255, 255, 255))
                d.text((x + pad // 2, y + img.size[1] + 20), "%g x %g pt" % pt, font=label_font,
                       fill=(200, 210, 230, 255))
            y += rh
        blocks.append(block)
    # Fonts: every glyph as a sample string.
    fblock = checker(WIDTH, 60 + 130 * len(FONTS))
    d = ImageDraw.Draw(fblock)
    d.rectangle((0, 0, WIDTH, 42), fill=(40, 36, 64, 255))
    d.text((12, 6), "fonts/*.fnt", font=head_font, fill=(255, 255, 255, 255))
    y = 56
    for stem in FONTS:
        bf = BitmapFont(os.path.join(a.res, "fonts", stem + ".fnt"))
        sample = bf.render("0123456789m-1234m")
        fblock.alpha_composite(sample, (16, y))
        d.text((40 + sample.size[0], y + 10), "%s.fnt (line %d px)" % (stem, bf.line_h), font=label_font,
               fill=(255, 255, 255, 255))
        y += max(sample.size[1], 60) + 20
    blocks.append(fblock)
    total_h = sum(b.size[1] for b in blocks) + 10 * len(blocks)
    out = Image.new("RGBA", (WIDTH, total_h), (30, 28, 44, 255))
    y = 0
    for b in blocks:
        out.paste(b, (0, y))
        y += b.size[1] + 10
    out.convert("RGB").save(a.out)
    print("contact sheet: %s (%d x %d)" % (a.out, out.size[0], out.size[1]))


if __name__ == "__main__":
    main()
