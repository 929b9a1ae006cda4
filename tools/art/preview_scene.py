#!/usr/bin/env python3
"""Mock-ups of the game's screens composed from the generated sheets.

    python3 tools/art/preview_scene.py OUT_DIR [--res Resources] [--height 480]

Writes game_1.png .. game_3.png (a run in each scenery), title.png,
tap_to_start.png, help.png, pause.png, loading.png and result.png. Frames are
placed with the same anchors, positions and rotations the game's layout uses,
so this shows how sizes chosen here look on screen. It is an art tool, not the
game: there is no simulation, only the opening layout of each screen.
"""

import argparse
import math
import os
import re
import sys

sys.dont_write_bytecode = True  # keep tools/art free of __pycache__
import xml.etree.ElementTree as ET

HERE = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.dirname(os.path.dirname(HERE))

try:
    from PIL import Image, ImageDraw
except ImportError:
    if os.path.exists("/usr/bin/python3") and os.path.realpath(sys.executable) != "/usr/bin/python3":
        os.execv("/usr/bin/python3", ["/usr/bin/python3"] + sys.argv)
    raise

SCALE = 2.0  # texture pixels per point


def read_plist(path):
    """Returns (texture file name, {frame name: (x, y, w, h, left, top, source_w, source_h)}):
    the frame's rectangle in the sheet and where it sits in its untrimmed picture."""
    root = ET.parse(path).getroot()
    top = root.find("dict")

    def as_dict(d):
        out = {}
        items = list(d)
        for k, v in zip(items[0::2], items[1::2]):
            out[k.text] = as_dict(v) if v.tag == "dict" else (v.text if v.tag != "false" else False)
        return out

    d = as_dict(top)
    frames = {}
    for name, fd in d["frames"].items():
        nums = [int(v) for v in re.findall(r"-?\d+", fd["frame"])]
        left, top = [int(v) for v in re.findall(r"-?\d+", fd["sourceColorRect"])][:2]
        sw, sh = [int(v) for v in re.findall(r"-?\d+", fd["sourceSize"])]
        frames[name] = tuple(nums) + (left, top, sw, sh)
    return d["metadata"]["textureFileName"], frames


class Frames:
    def __init__(self, res):
        self.res = res
        self.cache = {}
        self.where = {}
        for sub, sheet in (("images", "main_gameimage"), ("images", "main_gameimage1"), ("images", "main_gameimage2"),
                           ("images", "main_gameimage3"), ("images", "title_gameimage"), ("images", "help_gameimage"),
                           ("images", "ending_gameimage"), ("loading", "main_gameimage_loading")):
            tex, frames = read_plist(os.path.join(res, sub, sheet + ".plist"))
            img = Image.open(os.path.join(res, sub, tex)).convert("RGBA")
            for n, r in frames.items():
                self.where[n] = (img, r)

    def get(self, name):
        if name not in self.cache:
            img, (x, y, w, h, left, top, sw, sh) = self.where[name]
            whole = Image.new("RGBA", (sw, sh), (0, 0, 0, 0))
            whole.paste(img.crop((x, y, x + w, y + h)), (left, top))
            self.cache[name] = whole
        return self.cache[name]


class Screen:
    """A window of W x H points drawn at 2 px per point; y grows upwards."""

    def __init__(self, w=320, h=480, bg=(0, 0, 0, 255)):
        self.w, self.h = w, h
        self.img = Image.new("RGBA", (int(w * SCALE), int(h * SCALE)), bg)

    def size_pt(self, img, sx=1.0, sy=1.0):
        return img.size[0] / SCALE * sx, img.size[1] / SCALE * sy

    def bbox(self, img, pos, anchor=(0.5, 0.5), rot=0.0, sx=1.0, sy=1.0):
        """Axis-aligned box (left, bottom, right, top) in points."""
        w, h = self.size_pt(img, sx, sy)
        a = math.radians(rot)
        xs, ys = [], []
        for cx in (0, w):
            for cy in (0, h):
                lx, ly = cx - anchor[0] * w, cy - anchor[1] * h
                # Clockwise rotation in a y-up frame.
                xs.append(pos[0] + lx * math.cos(a) + ly * math.sin(a))
                ys.append(pos[1] - lx * math.sin(a) + ly * math.cos(a))
        return min(xs), min(ys), max(xs), max(ys)

    def draw(self, img, pos, anchor=(0.5, 0.5), rot=0.0, sx=1.0, sy=1.0, opacity=255, tint=None):
        if opacity <= 0:
            return
        src = img
        if tint is not None:
            r, g, b = [c / 255.0 for c in tint]
            ch = src.split()
            src = Image.merge("RGBA", (ch[0].point(lambda v: int(v * r)), ch[1].point(lambda v: int(v * g)),
                                       ch[2].point(lambda v: int(v * b)), ch[3]))
        if opacity < 255:
            a = src.getchannel("A").point(lambda v: v * opacity // 255)
            src = src.copy()
            src.putalpha(a)
        w, h = src.size
        # Anchor position in canvas pixels (y down).
        Ax, Ay = pos[0] * SCALE, (self.h - pos[1]) * SCALE
        t = math.radians(rot)
        c, s = math.cos(t), math.sin(t)
        a_ = c / sx
        b_ = s / sx
        d_ = -s / sy
        e_ = c / sy
        ox, oy = anchor[0] * w, (1 - anchor[1]) * h
        cc = -(a_ * Ax + b_ * Ay) + ox
        ff = -(d_ * Ax + e_ * Ay) + oy
        pre = src.convert("RGBa")
        out = pre.transform(self.img.size, Image.AFFINE, (a_, b_, cc, d_, e_, ff), resample=Image.BICUBIC)
        self.img = Image.alpha_composite(self.img, out.convert("RGBA"))

    def rect(self, x, y, w, h, colour):
        layer = Image.new("RGBA", self.img.size, (0, 0, 0, 0))
        ImageDraw.Draw(layer).rectangle((x * SCALE, (self.h - y - h) * SCALE, (x + w) * SCALE, (self.h - y) * SCALE),
                                        fill=colour)
        self.img = Image.alpha_composite(self.img, layer)

    def text(self, fnt, text, pos, anchor=(0.5, 0.5)):
        fnt.draw(self, text, pos, anchor)


class BitmapFont:
    def __init__(self, path):
        self.chars = {}
        d = os.path.dirname(path)
        for line in open(path, encoding="utf-8"):
            kv = dict(re.findall(r'(\w+)=("[^"]*"|\S+)', line))
            if line.startswith("common"):
                self.line_h = int(kv["lineHeight"])
                self.base = int(kv["base"])
            elif line.startswith("page"):
                self.page = Image.open(os.path.join(d, kv["file"].strip('"'))).convert("RGBA")
            elif line.startswith("char "):
                self.chars[chr(int(kv["id"]))] = {k: int(v) for k, v in kv.items()}

    def render(self, text):
        width = 0
        for ch in text:
            width += self.chars[ch]["xadvance"]
        # Glyphs may start left of the pen (outline); keep a margin and crop
        # back to the advance box the way a label's content size is measured.
        m = 32
        img = Image.new("RGBA", (max(1, width) + 2 * m, self.line_h + 2 * m), (0, 0, 0, 0))
        x = 0
        for ch in text:
            c = self.chars[ch]
            g = self.page.crop((c["x"], c["y"], c["x"] + c["width"], c["y"] + c["height"]))
            img.alpha_composite(g, (m + x + c["xoffset"], m + c["yoffset"]))
            x += c["xadvance"]
        return img.crop((m, m, m + max(1, width), m + self.line_h))

    def draw(self, scr, text, pos, anchor=(0.5, 0.5)):
        scr.draw(self.render(text), pos, anchor)


def scenery(scr, F, n):
    W, H = scr.w, scr.h
    back = F.get("main_back_%d_1.png" % n)
    scr.draw(back, (W / 2, H / 2), sy=H / (back.size[1] / SCALE))
    ground = F.get("main_ground_%d.png" % n)
    gw, gh = scr.size_pt(ground)
    ground_top = gh
    far = F.get("main_back_%d_2.png" % n)
    fw, _ = scr.size_pt(far)
    for i in range(3):
        scr.draw(far, (i * fw - 37, ground_top), anchor=(0, 0))
    for i in range(3):
        scr.draw(ground, (W / 2 + i * gw - 80, 0), anchor=(0.5, 0))
    if n <= 2:
        c1 = F.get("main_cloud_1.png" if n == 1 else "main_cloud_3.png")
        c2 = F.get("main_cloud_2.png" if n == 1 else "main_cloud_3.png")
        scr.draw(c1, (scr.size_pt(c1)[0] / 2, H - H / 6))
        scr.draw(c2, (W - scr.size_pt(c2)[0] / 2, H / 2 + H / 6))
    near = F.get("main_back_%d_3.png" % n)
    nw, _ = scr.size_pt(near)
    for i in range(3):
        scr.draw(near, (W / 2 + i * nw - 130, ground_top - 10), anchor=(0.5, 0))
    x_right = None
    for k in range(3):
        p = F.get("main_object_1_%d.png" % (k + 1))
        pw, ph = scr.size_pt(p)
        if x_right is None:
            x = W / 2 - 60
        else:
            x = x_right + W / 2 + pw / 2 - 60
        scr.draw(p, (x, ph / 1.5))
        x_right = x + pw / 2


def track(scr, F, types, gap, speed_offset=0.0):
    W, H = scr.w, scr.h
    x, y = 0.0, H / 2 + H / 5
    rails = []
    wf = F.get("main_effect_waterfall_1.png")
    for i, t in enumerate(types):
        img = F.get("main_rail_%d.png" % t)
        length = img.size[0] / SCALE
        rx, ry = x - 6, y + 3
        rails.append((img, (rx, ry), length))
        x = rx + (length + gap) * 0.8660254
        y = ry - (length + gap) * 0.5
    for img, (rx, ry), length in rails:
        box = scr.bbox(img, (rx, ry), (0, 0.5), 30)
        wbox = scr.bbox(wf, (0, 0), (0, 1), 30)
        wbw = wbox[2] - wbox[0]
        scr.draw(wf, (rx + (box[2] - box[0]) - wbw / 45, box[1] + wbw / 40), anchor=(0, 1), rot=30)
    return rails


def riders(scr, F, rails, lifts=(0, 0, 0, 0, 0), title=False):
    img0, pos0, _ = rails[0]
    R = scr.bbox(img0, pos0, (0, 0.5), 30)
    spray = F.get("main_effect_spray_1.png")
    for j in range(5):
        idx = j + 1
        lift = lifts[j]
        frame = "main_player%d_%s.png" % (idx, "jump_1" if lift else "run_1")
        p = F.get(frame)
        px = R[0] + (4 - j) * 27.7128
        py = R[3] - (4 - j) * 16 + lift
        rot = 30 if not lift else 10
        scr.draw(p, (px, py), anchor=(0, 0), rot=rot)
        if not lift:
            # Spray in the rider's own frame: top-left at (w/30, w/6).
            bw = scr.bbox(p, (0, 0), (0, 0), 30)
            w = bw[2] - bw[0]
            lx, ly = w / 30, w / 6
            a = math.radians(30)
            sx = px + lx * math.cos(a) + ly * math.sin(a)
            sy = py - lx * math.sin(a) + ly * math.cos(a)
            scr.draw(spray, (sx, sy), anchor=(0, 1), rot=30)


def draw_rails(scr, rails):
    for img, pos, _ in rails:
        scr.draw(img, pos, anchor=(0, 0.5), rot=30)


def trees(scr, F, n):
    for k in range(5):
        t = F.get("main_tree_%d_%d.png" % (n, k % 2 + 1))
        s = 1.1 if n == 1 else 1.0
        w = t.size[0] / SCALE * s
        scr.draw(t, (k * w * 0.8660254, scr.h / 5 - k * w / 1.4 * 0.5), sx=s, sy=s)


def smoke(scr, F):
    sm = F.get("main_effect_smoke.png")
    _, h = scr.size_pt(sm)
    for k in range(3):
        for l in range(3):
            scr.draw(sm, ((scr.w - 50) * k - 40, scr.h - 40 - (h - 100) * l), anchor=(0, 1), opacity=120)


def hud(scr, F, font, score="128m"):
    W, H = scr.w, scr.h
    fr = F.get("main_frame_distance.png")
    fw, fh = scr.size_pt(fr)
    scr.draw(fr, (W - 10, H - 0.65 * fh), anchor=(1, 0.5))
    box = scr.bbox(fr, (W - 10, H - 0.65 * fh), (1, 0.5))
    lab = font.render(score)
    lh = lab.size[1] / SCALE
    scr.draw(lab, ((box[0] + box[2]) / 2, box[1] + 0.85 * lh))
    scr.draw(F.get("main_frame_pause.png"), (30, (box[1] + box[3]) / 2))


def game(F, res, n, h, out):
    scr = Screen(320, h)
    scenery(scr, F, n)
    rails = track(scr, F, [5, 1, 3, 2, 1], 320 / 30 * 10)
    riders(scr, F, rails, lifts=(0, 0, 0, 0, 0) if n != 2 else (0, 0, 0, 30, 18))
    draw_rails(scr, rails)
    trees(scr, F, n)
    smoke(scr, F)
    hud(scr, F, BitmapFont(os.path.join(res, "fonts", "main_font_score-export.fnt")),
        {1: "128m", 2: "452m", 3: "1034m"}[n])
    scr.img.save(os.path.join(out, "game_%d.png" % n))
    return scr


def title(F, h, out, save=True):
    scr = Screen(320, h)
    scenery(scr, F, 1)
    rails = track(scr, F, [5, 3, 3, 3, 3], 110)
    riders(scr, F, rails)
    draw_rails(scr, rails)
    trees(scr, F, 1)
    W, H = scr.w, scr.h
    scr.draw(F.get("title_title.png"), (0.5 * W, 0.85 * H))
    scr.draw(F.get("title_btn_start.png"), (0.5 * W, 0.3 * H))
    names = ["title_icon_speaker_on.png", "title_icon_help.png", "title_btn_worldranking.png", "title_icon_twitter.png"]
    ims = [F.get(n) for n in names]
    widths = [scr.size_pt(i)[0] for i in ims]
    total = sum(widths) + 10 * (len(ims) - 1)
    x = 0.5 * W - total / 2
    for im, w in zip(ims, widths):
        scr.draw(im, (x + w / 2, 0.185 * H))
        x += w + 10
    if save:
        scr.img.save(os.path.join(out, "title.png"))
    return scr


def tap_to_start(F, res, h, out):
    scr = Screen(320, h)
    scenery(scr, F, 1)
    rails = track(scr, F, [5, 1, 3, 2, 1], 320 / 30 * 10)
    riders(scr, F, rails)
    draw_rails(scr, rails)
    trees(scr, F, 1)
    smoke(scr, F)
    hud(scr, F, BitmapFont(os.path.join(res, "fonts", "main_font_score-export.fnt")), "0m")
    scr.rect(0, 0, 320, h, (0, 0, 0, 128))
    hp = F.get("help_help.png")
    scr.draw(hp, (160, h / 2))
    top = scr.bbox(hp, (160, h / 2))[3]
    scr.draw(F.get("main_taptostart.png"), (160, top), anchor=(0.5, 0))
    scr.img.save(os.path.join(out, "tap_to_start.png"))


def help_screen(F, h, out):
    scr = title(F, h, out, save=False)
    scr.draw(F.get("help_back.png"), (160, h / 2), sy=h / 480.0, opacity=180)
    scr.draw(F.get("help_help.png"), (160, h / 2))
    scr.img.save(os.path.join(out, "help.png"))


def pause(F, res, h, out):
    scr = Screen(320, h)
    scenery(scr, F, 2)
    rails = track(scr, F, [5, 1, 3, 2, 1], 320 / 30 * 10)
    riders(scr, F, rails)
    draw_rails(scr, rails)
    trees(scr, F, 2)
    hud(scr, F, BitmapFont(os.path.join(res, "fonts", "main_font_score-export.fnt")), "412m")
    scr.rect(0, 0, 320, h, (0, 0, 0, 128))
    bt, bg, mg = F.get("main_btn_backtitle.png"), F.get("main_btn_backgame.png"), F.get("main_btn_quorvalent.png")
    w1, w2 = scr.size_pt(bt)[0], scr.size_pt(bg)[0]
    total = w1 + w2 + 15
    x0 = 160 - total / 2
    y = 0.3 * h
    scr.draw(bt, (x0 + w1 / 2, y))
    scr.draw(bg, (x0 + w1 + 15 + w2 / 2, y))
    scr.draw(mg, (160, y - scr.size_pt(mg)[1] - 10))
    scr.img.save(os.path.join(out, "pause.png"))


def loading(F, h, out):
    scr = title(F, h, out, save=False)
    scr.rect(0, 0, 320, h, (0, 0, 0, 208))
    cx, cy = 160, 0.3 * h
    e, f = F.get("loading_gage_empty.png"), F.get("loading_gage_full.png")
    scr.draw(e, (cx, cy))
    G = scr.bbox(e, (cx, cy))
    part = f.crop((0, 0, int(f.size[0] * 0.6), f.size[1]))
    scr.draw(part, (G[0], cy), anchor=(0, 0.5))
    b = F.get("loading_btn_gamestart.png")
    bw, bh = scr.size_pt(b)
    scr.draw(b, (G[2] - 0.5 * bw, cy - 1.3 * bh), tint=(166, 166, 166))
    t = F.get("loading_text.png")
    scr.draw(t, (G[0] + (G[2] - bw) * 0.5 - G[0] * 0.5, cy - 1.3 * bh))
    scr.img.save(os.path.join(out, "loading.png"))


def result(F, res, h, out, android=False, score="1234", best="1234"):
    scr = Screen(320, h)
    W, H = scr.w, scr.h
    back = F.get("ending_back.png")
    scr.draw(back, (W / 2, H / 2), sy=H / 480.0)
    iphone4s = abs(h / 320.0 - 1.5) < 1e-6
    bscale = 0.9 if iphone4s else 1.0
    names = ["ending_btn_title.png", "ending_btn_retry.png", "ending_btn_twitter.png"]
    ims = [F.get(n) for n in names]
    ws = [scr.size_pt(i)[0] * bscale for i in ims]
    my = 297 if android else 330
    total = sum(ws) + 20
    x = W / 2 - total / 2
    for im, w in zip(ims, ws):
        scr.draw(im, (x + w / 2, my), anchor=(0.5, 0), sx=bscale, sy=bscale)
        x += w + 10
    btop = my + scr.size_pt(ims[1])[1] * bscale
    panel = F.get("ending_detailback.png")
    pw, ph = scr.size_pt(panel)
    py = H - 90 - ph / 2
    if py - ph / 2 < btop:
        py = btop + 15 + ph / 2
    scr.draw(panel, (W / 2, py))
    pr = scr.bbox(panel, (W / 2, py))
    sr = min(1.0, 1.0 / (h / 568.0)) if h > 568 else h / 568.0
    fscore = BitmapFont(os.path.join(res, "fonts", "ending_font_score-export.fnt"))
    fbest = BitmapFont(os.path.join(res, "fonts", "ending_font_best-export.fnt"))
    digits = fscore.render(score)
    unit = fscore.render("m")
    dw, dh = digits.size[0] / SCALE, digits.size[1] / SCALE
    uw = unit.size[0] / SCALE
    y0 = (pr[1] + pr[3]) / 2 - 7.5 * sr
    cx0 = W / 2 - (dw + uw) / 2
    scr.draw(digits, (cx0, y0), anchor=(0, 0.15))
    scr.draw(unit, (cx0 + dw + 2.5, y0 + dh / 2), anchor=(0, 0.65))
    icon = F.get("ending_best.png")
    iy = pr[1] + 12.5 * sr + scr.size_pt(icon)[1] / 2
    scr.draw(icon, (W / 2, iy), anchor=(1, 0.5))
    scr.draw(fbest.render(best + "m"), (W / 2 + 5, iy + 1.5), anchor=(0, 0.5))
    scr.draw(F.get("ending_newrecord.png"), (pr[2] - 10, pr[3] - 6.5), anchor=(1, 1))
    scr.img.save(os.path.join(out, "result%s.png" % ("_android" if android else "")))


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("out")
    ap.add_argument("--res", default=os.path.join(REPO, "Resources"))
    ap.add_argument("--height", type=float, default=480)
    a = ap.parse_args()
    os.makedirs(a.out, exist_ok=True)
    F = Frames(a.res)
    for n in (1, 2, 3):
        game(F, a.res, n, a.height, a.out)
    title(F, a.height, a.out)
    tap_to_start(F, a.res, a.height, a.out)
    help_screen(F, a.height, a.out)
    pause(F, a.res, a.height, a.out)
    loading(F, a.height, a.out)
    result(F, a.res, a.height, a.out)
    result(F, a.res, a.height, a.out, android=True)
    print("mock-ups written to", a.out)


if __name__ == "__main__":
    main()
