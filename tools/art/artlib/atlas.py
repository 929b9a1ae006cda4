"""Sprite sheets: packing, edge extrusion, PNG and XML property list output.

Frames are stored unrotated. Fully transparent borders are trimmed, down to
a 1-pixel transparent margin around what is visible: a GPU then fills fewer
pixels that show nothing, and bilinear sampling near the picture's edge reads
the same transparent neighbours as in the untrimmed frame, so the picture
does not move. The frame's source size stays the picture's size (the code
places art by bounding boxes); its source colour rect and offset say where
the kept part sits. Each frame gets a 1-pixel ring of its own edge pixels and
a further transparent pixel, so bilinear sampling at a frame's border never
reads a neighbour.
"""

import os

from PIL import Image

from . import pack as packer

PAD = 2       # pixels between a frame and its neighbours (incl. extrusion)
EXTRUDE = 1   # pixels of repeated edge around each frame
MARGIN = 1    # transparent pixels kept around the visible part when trimming


def trim_box(img):
    """The part of the picture kept in the sheet: its visible pixels' box grown
    by MARGIN (within the picture), or the whole picture when nothing shows."""
    box = img.getchannel("A").getbbox()
    if box is None:
        return (0, 0) + img.size
    l, t, r, b = box
    return (max(0, l - MARGIN), max(0, t - MARGIN), min(img.size[0], r + MARGIN), min(img.size[1], b + MARGIN))


def save_png(img, path):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    # Fixed options and no metadata chunks: the same pixels give the same bytes.
    img.save(path, format="PNG", optimize=False, compress_level=9)


def _extrude(sheet, img, x, y):
    w, h = img.size
    sheet.paste(img, (x, y))
    for e in range(1, EXTRUDE + 1):
        sheet.paste(img.crop((0, 0, w, 1)), (x, y - e))
        sheet.paste(img.crop((0, h - 1, w, h)), (x, y + h - 1 + e))
        sheet.paste(img.crop((0, 0, 1, h)), (x - e, y))
        sheet.paste(img.crop((w - 1, 0, w, h)), (x + w - 1 + e, y))
        for cx, cy, sx, sy in ((0, 0, -e, -e), (w - 1, 0, e, -e), (0, h - 1, -e, e), (w - 1, h - 1, e, e)):
            sheet.putpixel((x + cx + sx, y + cy + sy), img.getpixel((cx, cy)))


def plist_text(frames, texture_name, size):
    """frames: list of (name, x, y, w, h, (left, top, source_w, source_h)),
    already in output order: the sheet rectangle, and where it sits in the
    untrimmed picture."""
    lines = [
        '<?xml version="1.0" encoding="UTF-8"?>',
        '<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">',
        '<plist version="1.0">',
        '    <dict>',
        '        <key>frames</key>',
        '        <dict>',
    ]
    for name, x, y, w, h, (left, top, sw, sh) in frames:
        # Offset of the kept part's centre from the picture's centre, y up.
        ox = (left + w / 2) - sw / 2
        oy = sh / 2 - (top + h / 2)
        lines += [
            '            <key>%s</key>' % name,
            '            <dict>',
            '                <key>frame</key>',
            '                <string>{{%d,%d},{%d,%d}}</string>' % (x, y, w, h),
            '                <key>offset</key>',
            '                <string>{%s,%s}</string>' % (_num(ox), _num(oy)),
            '                <key>rotated</key>',
            '                <false/>',
            '                <key>sourceColorRect</key>',
            '                <string>{{%d,%d},{%d,%d}}</string>' % (left, top, w, h),
            '                <key>sourceSize</key>',
            '                <string>{%d,%d}</string>' % (sw, sh),
            '            </dict>',
        ]
    lines += [
        '        </dict>',
        '        <key>metadata</key>',
        '        <dict>',
        '            <key>format</key>',
        '            <integer>2</integer>',
        '            <key>textureFileName</key>',
        '            <string>%s</string>' % texture_name,
        '            <key>size</key>',
        '            <string>{%d,%d}</string>' % size,
        '        </dict>',
        '    </dict>',
        '</plist>',
        '',
    ]
    return "\n".join(lines)


def _num(v):
    """Half pixels as 0.5, whole ones without a fraction."""
    return ("%d" % v) if float(v).is_integer() else ("%.1f" % v)


def build_sheet(frames, png_path, plist_path, max_size=2048):
    """frames: dict name -> RGBA image. Writes the sheet; returns its info."""
    names = sorted(frames)
    boxes = {n: trim_box(frames[n]) for n in names}
    kept = {n: frames[n].crop(boxes[n]) for n in names}
    items = [(n, kept[n].size[0] + 2 * PAD, kept[n].size[1] + 2 * PAD) for n in names]
    sw, sh, placed = packer.pack(items, max_size)
    sheet = Image.new("RGBA", (sw, sh), (0, 0, 0, 0))
    out = []
    for n in names:
        img = kept[n]
        cx, cy = placed[n]
        x, y = cx + PAD, cy + PAD
        _extrude(sheet, img, x, y)
        out.append((n, x, y, img.size[0], img.size[1], (boxes[n][0], boxes[n][1]) + frames[n].size))
    save_png(sheet, png_path)
    os.makedirs(os.path.dirname(plist_path), exist_ok=True)
    with open(plist_path, "w", encoding="utf-8", newline="\n") as f:
        f.write(plist_text(out, os.path.basename(png_path), (sw, sh)))
    return {"png": png_path, "plist": plist_path, "size": (sw, sh),
            "frames": {n: (x, y, w, h) for n, x, y, w, h, _ in out}}
