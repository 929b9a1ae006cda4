"""Pictures of the title, help, result and loading/pause sheets.

Sizes are texture pixels (2 px per point) and are chosen against the layouts
the screens build from bounding boxes:

* title: logo <= 280 px high so that, centred at 0.85 of a 480 pt window, it
  stays on screen; icon row speaker + help + ranking + share with 10 pt gaps
  is 50 + 50 + 120 + 50 + 30 = 300 pt wide.
* result: the panel is 94 pt high: the panel must sit 15 pt above buttons
  whose top is at 370 pt on a 480 pt window, so anything taller would be
  pushed off the top; three 95 pt buttons with 10 pt gaps make 305 pt.
* pause: two 140 pt buttons with 15 pt between make 295 pt.
"""

import math
import random

from PIL import Image

from . import palette as C
from . import paint as P
from . import scenery
from . import sprites_game as G
from .paint import Canvas, mix, shade, with_alpha, rgba


# ---------------------------------------------------------------- helpers --

def paste_sprite(cv, img, cx, cy, scale=1.0, rot=0.0):
    """Composites a finished picture centred at (cx, cy) output px."""
    w, h = img.size
    big = img.convert("RGBa").resize((max(1, int(w * scale * cv.ss)), max(1, int(h * scale * cv.ss))),
                                     Image.LANCZOS)
    if rot:
        big = big.rotate(-rot, resample=Image.BICUBIC, expand=True)
    big = big.convert("RGBA")
    cv.paint_img(big, (cx * cv.ss - big.size[0] / 2.0, cy * cv.ss - big.size[1] / 2.0))


def pill_button(w, h, label, face, face_dark, text_size=None, icon=None, radius=None, depth=6):
    """A chunky 3D button: a darker base under a glossy face, label centred."""
    cv = Canvas(w, h, ss=3)
    r = radius if radius is not None else (h - depth - 8) / 2.0
    x0, y0, x1, y1 = 4, 3, w - 4, h - depth - 4
    face_m = cv.m_rrect((x0, y0, x1, y1), r)
    base_m = cv.m_rrect((x0, y0 + depth, x1, y1 + depth), r)
    both = P.union(face_m, base_m)
    cv.paint(cv.blur(cv.shift(both, 0, 2), 2), C.SHADOW)
    cv.paint(cv.dilate(both, 2.6), C.INK)
    cv.paint(base_m, shade(face_dark, -0.25))
    cv.paint(face_m, cv.vgrad([(0, shade(face, 0.25)), (0.5, face), (1, face_dark)], y0, y1))
    inner = cv.erode(face_m, 3)
    cv.paint(P.subtract(face_m, inner), with_alpha("#ffffff", 70))
    gloss = P.intersect(cv.m_rrect((x0 + 8, y0 + 3, x1 - 8, (y0 + y1) / 2.0), r * 0.8), face_m)
    cv.paint(cv.blur(gloss, 1.2), (255, 255, 255, 70))
    ty = (y0 + y1) / 2.0 + 1
    size = text_size or P.fit_text_size(label, (x1 - x0) - 30 - (h if icon else 0), (y1 - y0) * 0.62, int(h * 0.5))
    tw, _ = P.text_size(label, size)
    tx = (x0 + x1) / 2.0
    if icon is not None:
        # Clear air between the icon's outline and the label's: the same on
        # every button that has an icon.
        gap = 16 + 2.2 + max(2.0, size * 0.09)
        iw = (y1 - y0) * 0.62
        total = iw + gap + tw
        ix = tx - total / 2.0 + iw / 2.0
        tx = ix + iw / 2.0 + gap + tw / 2.0
        icon(cv, ix, ty, iw)
    P.styled_text(cv, (tx, ty), label, size, "#ffffff", shade(face_dark, -0.55), max(2.0, size * 0.09),
                  shadow=None)
    return cv


def icon_play(cv, x, y, s):
    m = cv.m_poly([(x - s * 0.3, y - s * 0.42), (x + s * 0.42, y), (x - s * 0.3, y + s * 0.42)])
    cv.paint(cv.dilate(m, 2.2), with_alpha(C.INK, 230))
    cv.paint(m, "#ffffff")


def icon_crown(cv, x, y, s, fill=C.GOLD, edge=C.INK):
    pts = [(x - s * 0.5, y + s * 0.3), (x - s * 0.5, y - s * 0.25), (x - s * 0.22, y + s * 0.02),
           (x, y - s * 0.42), (x + s * 0.22, y + s * 0.02), (x + s * 0.5, y - s * 0.25), (x + s * 0.5, y + s * 0.3)]
    m = cv.m_poly(pts)
    for px, py in ((x - s * 0.5, y - s * 0.27), (x, y - s * 0.45), (x + s * 0.5, y - s * 0.27)):
        m = P.union(m, cv.m_circle(px, py, s * 0.09))
    cv.paint(cv.dilate(m, 2.2), edge)
    cv.paint(m, cv.vgrad([(0, shade(fill, 0.4)), (1, C.GOLD_DARK)], y - s * 0.45, y + s * 0.3))
    cv.paint(cv.m_rect((x - s * 0.5, y + s * 0.14, x + s * 0.5, y + s * 0.3)), shade(C.GOLD_DARK, -0.1))
    cv.paint(cv.m_circle(x, y + s * 0.05, s * 0.07), C.RED)


def icon_house(cv, x, y, s):
    m = P.union(cv.m_poly([(x - s * 0.5, y - s * 0.02), (x, y - s * 0.45), (x + s * 0.5, y - s * 0.02)]),
                cv.m_rect((x - s * 0.34, y - s * 0.1, x + s * 0.34, y + s * 0.42)))
    door = cv.m_rrect((x - s * 0.1, y + s * 0.1, x + s * 0.1, y + s * 0.42), s * 0.05)
    cv.paint(cv.dilate(m, 2.2), with_alpha(C.INK, 230))
    cv.paint(m, "#ffffff")
    cv.paint(door, with_alpha(C.INK, 180))


def icon_retry(cv, x, y, s):
    r = s * 0.36
    pts = []
    for k in range(0, 29):
        a = math.radians(-60 + k * 10)
        pts.append((x + r * math.cos(a), y + r * math.sin(a)))
    arc = cv.m_line(pts, s * 0.16)
    end = pts[-1]
    a = math.radians(-60 + 280)
    tx, ty = -math.sin(a), math.cos(a)
    hx, hy = end[0] + tx * s * 0.1, end[1] + ty * s * 0.1
    head = cv.m_poly([(hx + tx * s * 0.2, hy + ty * s * 0.2),
                      (end[0] + math.cos(a) * s * 0.2, end[1] + math.sin(a) * s * 0.2),
                      (end[0] - math.cos(a) * s * 0.2, end[1] - math.sin(a) * s * 0.2)])
    m = P.union(arc, head)
    cv.paint(cv.dilate(m, 2.2), with_alpha(C.INK, 230))
    cv.paint(m, "#ffffff")


def icon_share(cv, x, y, s, fill="#ffffff"):
    pts = [(x + s * 0.3, y - s * 0.32), (x - s * 0.3, y), (x + s * 0.3, y + s * 0.32)]
    lines = P.union(cv.m_line([pts[0], pts[1]], s * 0.09), cv.m_line([pts[1], pts[2]], s * 0.09))
    dots = P.union(*[cv.m_circle(px, py, s * 0.15) for px, py in pts])
    m = P.union(lines, dots)
    cv.paint(cv.dilate(m, 2.2), with_alpha(C.INK, 230))
    cv.paint(m, fill)


def icon_games(cv, x, y, s):
    """Four rounded tiles: more games."""
    t, g = s * 0.36, s * 0.1
    m = P.union(*[cv.m_rrect((x + dx, y + dy, x + dx + t, y + dy + t), t * 0.25)
                  for dx in (-t - g / 2, g / 2) for dy in (-t - g / 2, g / 2)])
    cv.paint(cv.dilate(m, 2.2), with_alpha(C.INK, 230))
    cv.paint(m, "#ffffff")


def icon_speaker(cv, x, y, s, on=True):
    body = cv.m_poly([(x - s * 0.42, y - s * 0.14), (x - s * 0.22, y - s * 0.14), (x + s * 0.04, y - s * 0.38),
                      (x + s * 0.04, y + s * 0.38), (x - s * 0.22, y + s * 0.14), (x - s * 0.42, y + s * 0.14)])
    parts = [body]
    if on:
        for k, rr in enumerate((0.2, 0.36)):
            pts = []
            for j in range(13):
                a = math.radians(-50 + j * (100 / 12.0))
                pts.append((x + s * 0.1 + s * rr * math.cos(a), y + s * rr * math.sin(a)))
            parts.append(cv.m_line(pts, s * 0.075))
        m = P.union(*parts)
        cv.paint(cv.dilate(m, 2.0), with_alpha(C.INK, 230))
        cv.paint(m, "#ffffff")
    else:
        xm = P.union(cv.m_line([(x + s * 0.16, y - s * 0.16), (x + s * 0.44, y + s * 0.16)], s * 0.09),
                     cv.m_line([(x + s * 0.16, y + s * 0.16), (x + s * 0.44, y - s * 0.16)], s * 0.09))
        m = P.union(body, xm)
        cv.paint(cv.dilate(m, 2.0), with_alpha(C.INK, 230))
        cv.paint(body, "#ffffff")
        cv.paint(xm, "#ffd0c8")


def round_icon(size, top, bottom, draw):
    cv = G.round_button(size, top, bottom)
    draw(cv, size / 2.0, size / 2.0, size * 0.62)
    return cv.result()


# ------------------------------------------------------------------ title --

def logo():
    W, H = 600, 280
    cv = Canvas(W, H, ss=3)
    rnd = random.Random(801)
    # A kettle rider as the emblem, with a puff of steam.
    rider = G._rider(0, "jump", 0)
    # Line 1 and line 2 of the name.
    l1, l2 = "Kettle Rock", "GLIDE"
    s1 = P.fit_text_size(l1, 470, 100, 96)
    s2 = P.fit_text_size(l2, 380, 110, 118)
    c1 = (W / 2.0 + 40, 78)
    c2 = (W / 2.0 + 60, 190)
    m1 = cv.m_text(c1, l1, s1, anchor="mm")
    m2 = cv.m_text(c2, l2, s2, anchor="mm")
    both = P.union(m1, m2)
    outer = cv.dilate(both, 12)
    mid = cv.dilate(both, 7)
    cv.paint(cv.blur(cv.shift(outer, 0, 6), 4), (30, 24, 60, 120))
    cv.paint(outer, "#ffffff")
    cv.paint(mid, C.INK)
    # Depth: letters extruded downwards.
    for k in range(5, 0, -1):
        cv.paint(cv.shift(m1, 0, k), "#b4532f")
        cv.paint(cv.shift(m2, 0, k), "#1f5f9e")
    cv.paint(m1, cv.vgrad([(0, "#fff6da"), (0.45, "#ffd27a"), (1, "#ff8a3d")], c1[1] - s1 * 0.4, c1[1] + s1 * 0.4))
    cv.paint(m2, cv.vgrad([(0, "#f0fbff"), (0.45, "#8fdcff"), (1, "#2f8fd8")], c2[1] - s2 * 0.4, c2[1] + s2 * 0.4))
    # Snow lying on the top of the letters.
    for m in (m1, m2):
        top = P.subtract(m, cv.shift(m, 0, 9))
        lumpy = cv.blur(top, 1.4).point(lambda v: 255 if v > 90 else 0)
        cap = P.intersect(cv.dilate(lumpy, 1.5), cv.dilate(m, 2))
        cv.paint(cv.dilate(cap, 1.2), with_alpha(C.SNOW_3, 230))
        cv.paint(cap, "#ffffff")
    # Shine.
    for m, c in ((m1, c1), (m2, c2)):
        band = cv.m_rect((0, c[1] - 8, W, c[1] + 2))
        cv.paint(cv.blur(P.intersect(m, band), 1), (255, 255, 255, 90))
    # A water swoosh under GLIDE.
    sw = []
    for k in range(41):
        t = k / 40.0
        sw.append((150 + t * 430, 256 - math.sin(t * math.pi) * 10 + t * 6))
    sm = cv.m_line(sw, 9)
    cv.paint(cv.dilate(sm, 3), C.INK)
    cv.paint(sm, cv.hgrad([(0, C.WATER_LIGHT), (1, C.WATER_MID)], 150, 580))
    cv.paint(cv.m_line([(p[0], p[1] - 2.5) for p in sw[4:36]], 2.4), (255, 255, 255, 200))
    paste_sprite(cv, rider, 84, 192, 1.45)
    for px, py, pr, pa in ((120, 108, 16, 180), (100, 80, 12, 150), (128, 60, 9, 120)):
        cv.paint(cv.blur(cv.m_circle(px, py, pr), 3), (255, 255, 255, pa))
    for k in range(5):
        P.sparkle(cv, rnd.uniform(160, 590), rnd.uniform(14, 150), rnd.uniform(5, 9), "#ffffff", 230)
    return cv.result()


def title_frames():
    start = pill_button(400, 120, "START", "#ff8a4a", "#e0452e", icon=icon_play)
    ranking = pill_button(240, 80, "RANKING", C.BLUE_BTN, C.BLUE_BTN_DARK, depth=5, icon=icon_crown)
    return {
        "title_title.png": logo(),
        "title_btn_start.png": start.result(),
        "title_btn_worldranking.png": ranking.result(),
        "title_icon_twitter.png": round_icon(100, "#6fc3ff", C.BLUE_BTN_DARK, icon_share),
        "title_icon_speaker_on.png": round_icon(100, "#5fd6c8", C.TEAL_DARK, lambda cv, x, y, s: icon_speaker(cv, x, y, s, True)),
        "title_icon_speaker_off.png": round_icon(100, "#aab3c8", "#6b7390", lambda cv, x, y, s: icon_speaker(cv, x, y, s, False)),
        "title_icon_help.png": round_icon(100, "#ffd36a", "#e39a1f", icon_question),
        "title_new.png": new_badge(),
    }


def icon_question(cv, x, y, s):
    m = cv.m_text((x, y + s * 0.04), "?", s * 1.05, anchor="mm")
    cv.paint(cv.dilate(m, 2.2), with_alpha(C.INK, 230))
    cv.paint(m, "#ffffff")


def new_badge():
    W, H = 96, 56
    cv = Canvas(W, H, ss=4)
    pts = []
    for k in range(20):
        a = math.pi * 2 * k / 20
        r = 1.0 if k % 2 == 0 else 0.82
        pts.append((W / 2 + math.cos(a) * r * (W / 2 - 4), H / 2 + math.sin(a) * r * (H / 2 - 4)))
    m = cv.m_poly(pts)
    cv.paint(cv.dilate(m, 2), C.INK)
    cv.paint(m, cv.vgrad([(0, "#ff7a6a"), (1, C.RED_DARK)], 4, H - 4))
    P.styled_text(cv, (W / 2, H / 2 + 1), "NEW", 24, "#ffffff", C.RED_DARK, 1.6)
    return cv.result()


# ------------------------------------------------------------------- help --

def dim_backdrop(top, bottom, seed):
    W, H = 640, 960
    cv = Canvas(W, H, ss=1)
    rnd = random.Random(seed)
    cv.paint(cv.m_rect((0, 0, W, H)), cv.vgrad([(0, top), (1, bottom)]))
    for k in range(36):
        P.snowflake(cv, rnd.uniform(10, W - 10), rnd.uniform(10, H - 10), rnd.uniform(6, 14),
                    (255, 255, 255, rnd.randint(25, 60)), width=2)
    return cv.result()


def wrap(text, size, max_w):
    words = text.split()
    lines, cur = [], ""
    for w in words:
        t = (cur + " " + w).strip()
        if P.text_size(t, size)[0] <= max_w or not cur:
            cur = t
        else:
            lines.append(cur)
            cur = w
    if cur:
        lines.append(cur)
    return lines


def text_block(cv, x, y, text, size, colour, max_w, line_gap=1.25, align="mm"):
    for k, line in enumerate(wrap(text, size, max_w)):
        m = cv.m_text((x, y + k * size * line_gap), line, size, anchor=align)
        cv.paint(m, colour)


def finger(cv, x, y, s, pressed):
    """A mitten-shaped finger pointing down at (x, y)."""
    dy = 0 if pressed else -s * 0.25
    hand = P.union(cv.m_rrect((x - s * 0.12, y - s * 0.7 + dy, x + s * 0.12, y + dy), s * 0.12),
                   cv.m_rrect((x - s * 0.26, y - s * 1.1 + dy, x + s * 0.3, y - s * 0.45 + dy), s * 0.18))
    cv.paint(cv.dilate(hand, 2), C.INK)
    cv.paint(hand, cv.hgrad([(0, "#ffe6d4"), (1, C.SKIN_SHADE)], x - s * 0.3, x + s * 0.3))
    if pressed:
        for r, a in ((s * 0.28, 200), (s * 0.42, 120)):
            ring = P.subtract(cv.m_ellipse((x - r, y - r * 0.35, x + r, y + r * 0.35)),
                              cv.m_ellipse((x - r + 3, y - r * 0.35 + 2, x + r - 3, y + r * 0.35 - 2)))
            cv.paint(ring, with_alpha(C.BLUE_BTN, a))


def arrow(cv, pts, colour, width=5):
    m = cv.m_line(pts, width)
    (x0, y0), (x1, y1) = pts[-2], pts[-1]
    ln = math.hypot(x1 - x0, y1 - y0) or 1
    ux, uy = (x1 - x0) / ln, (y1 - y0) / ln
    head = cv.m_poly([(x1 + ux * width * 1.6, y1 + uy * width * 1.6),
                      (x1 - uy * width * 1.5, y1 + ux * width * 1.5),
                      (x1 + uy * width * 1.5, y1 - ux * width * 1.5)])
    cv.paint(P.union(m, head), colour)


def help_page():
    W, H = 560, 600
    cv = Canvas(W, H, ss=3)
    rnd = random.Random(901)
    ink = C.INK
    paper = cv.m_rrect((6, 8, W - 6, H - 8), 28)
    cv.paint(cv.blur(cv.shift(paper, 0, 5), 4), (10, 10, 30, 110))
    cv.paint(cv.dilate(paper, 3), ink)
    cv.paint(paper, cv.vgrad([(0, C.CREAM), (1, C.CREAM_2)], 8, H - 8))
    # Header band.
    head = P.intersect(paper, cv.m_rect((0, 0, W, 78)))
    cv.paint(head, cv.vgrad([(0, "#5fb4f0"), (1, C.BLUE_BTN_DARK)], 8, 78))
    cv.paint(P.intersect(paper, cv.m_rect((0, 76, W, 80))), ink)
    cap = G.snow_cap(cv, 20, W - 20, 12, 8, rnd)
    cv.paint(P.intersect(cap, paper), "#ffffff")
    P.styled_text(cv, (W / 2, 48), "HOW TO PLAY", 40, "#ffffff", C.BLUE_BTN_DARK, 3.5)
    text_c = "#3b3250"
    accent = "#d2462f"
    # 1. Hold and release.
    for k, (label, sub, pressed) in enumerate((("HOLD", "to rise", True), ("RELEASE", "to fall", False))):
        x0 = 26 + k * 258
        card = cv.m_rrect((x0, 96, x0 + 250, 262), 16)
        cv.paint(card, "#ffffff")
        cv.paint(P.subtract(cv.dilate(card, 2), card), with_alpha(C.PAPER_EDGE, 255))
        kettle = G._rider(1 + k, "jump" if pressed else "run", 0)
        paste_sprite(cv, kettle, x0 + 160, 150, 0.95)
        arrow(cv, [(x0 + 216, 192), (x0 + 216, 120)] if pressed else [(x0 + 216, 120), (x0 + 216, 192)], accent, 6)
        finger(cv, x0 + 60, 196, 62, pressed)
        m = cv.m_text((x0 + 125, 226), label, 28, anchor="mm")
        cv.paint(m, accent)
        cv.paint(cv.m_text((x0 + 125, 250), sub, 21, anchor="mm"), text_c)
    # 2. The wave: the front kettle jumps first, the others follow in turn.
    card = cv.m_rrect((26, 276, W - 26, 440), 16)
    cv.paint(card, "#ffffff")
    cv.paint(P.subtract(cv.dilate(card, 2), card), C.PAPER_EDGE)
    rail_img = G.rail(460)
    ang = 16.0
    ta = math.tan(math.radians(ang))
    x0, y0 = 50, 352
    paste_sprite(cv, rail_img, x0 + 150, y0 + 150 * ta + 2, 0.66, rot=ang)
    lifts = [0, 6, 16, 28, 40]          # back (left) .. front (right)
    for j in range(5):
        x = x0 + 22 + j * 60
        y = y0 + (x - x0) * ta - 18
        lift = lifts[j]
        img = G._rider(4 - j, "jump" if lift > 10 else "run", 0)
        paste_sprite(cv, img, x, y - lift, 0.52, rot=ang if lift < 10 else 0)
        if lift > 10:
            for k in range(3):
                cv.paint(cv.m_line([(x - 8 + k * 8, y - lift + 26), (x - 8 + k * 8, y - lift + 34)], 2),
                         with_alpha(C.WATER_MID, 200))
    # Arrow along the row: the jump travels from the front to the back.
    arrow(cv, [(300, 300), (200, 300), (96, 318)], accent, 4.5)
    text_block(cv, 430, 322, "Tap: the front kettle jumps, then each one behind follows", 20, text_c, 180, 1.22)
    cv.paint(cv.m_text((430, 420), "Keep all five on!", 20, anchor="mm"), accent)
    # 3. Gaps get wider.
    card = cv.m_rrect((26, 454, W - 26, 578), 16)
    cv.paint(card, "#ffffff")
    cv.paint(P.subtract(cv.dilate(card, 2), card), C.PAPER_EDGE)
    piece = G.rail(240).crop((0, 0, 150, 32))
    x = 40
    y = 494
    for k, gap in enumerate((22, 46, 78)):
        paste_sprite(cv, piece, x + 45, y, 0.6)
        x += 90
        mid = x + gap / 2.0
        cv.paint(cv.m_line([(x + 5, y + 14), (x + gap - 5, y + 14)], 2.4), accent)
        for sx, d in ((x + 4, 1), (x + gap - 4, -1)):
            cv.paint(cv.m_poly([(sx, y + 14), (sx + d * 6, y + 9), (sx + d * 6, y + 19)]), accent)
        x += gap
    cv.paint(cv.m_text((x + 12, y + 2), "!", 30, anchor="mm"), accent)
    text_block(cv, W / 2, 548, "Gaps get wider as you go. Don't fall in!", 20, text_c, 500)
    return cv.result()


def help_frames():
    left = round_icon(80, "#6fc3ff", C.BLUE_BTN_DARK,
                      lambda cv, x, y, s: arrow_glyph(cv, x, y, s, -1))
    right = round_icon(80, "#6fc3ff", C.BLUE_BTN_DARK,
                       lambda cv, x, y, s: arrow_glyph(cv, x, y, s, 1))
    return {
        "help_back.png": dim_backdrop("#0b1533", "#1d2c5a", 911),
        "help_help.png": help_page(),
        "help_btn_left.png": left,
        "help_btn_right.png": right,
        "help_point.png": page_dot(),
    }


def arrow_glyph(cv, x, y, s, direction):
    d = direction
    m = cv.m_poly([(x + d * s * 0.36, y), (x - d * s * 0.18, y - s * 0.4), (x - d * s * 0.18, y + s * 0.4)])
    cv.paint(cv.dilate(m, 2), with_alpha(C.INK, 230))
    cv.paint(m, "#ffffff")


def page_dot():
    cv = Canvas(24, 24, ss=4)
    d = cv.m_circle(12, 12, 9)
    cv.paint(cv.dilate(d, 1.6), with_alpha(C.INK, 200))
    cv.paint(d, "#ffffff")
    return cv.result()


# ----------------------------------------------------------------- result --

def ending_back():
    """Evening at the hot spring: the riders soak while the sky glows."""
    W, H = 640, 960
    cv = Canvas(W, H, ss=2)
    rnd = random.Random(1001)
    cv.paint(cv.m_rect((0, 0, W, H)), cv.vgrad([(0, "#2d2f6e"), (0.3, "#6b4a8e"), (0.55, "#d86f8a"),
                                                (0.72, "#ffb07a"), (1, "#ffd9a0")]))
    for k in range(60):
        cv.paint(cv.m_circle(rnd.uniform(0, W), rnd.uniform(0, 300), rnd.choice((0.8, 1.1, 1.5))),
                 (255, 250, 235, rnd.randint(90, 220)))
    cv.paint(cv.m_rect((0, 0, W, H)), cv.rgrad((470, 140), 170, [(0, (255, 240, 210, 120)), (1, (255, 240, 210, 0))]))
    cv.paint(cv.m_circle(470, 140, 36), "#fff3cf")
    scenery.mountains(cv, rnd, 1000, 560, 640, 4, ("#8a5a90", "#ffd0c0", "#6a4478"), snow_depth=50)
    scenery.mountains(cv, rnd, 1000, 640, 700, 5, ("#5e3f75", "#f2a9b0", "#4a3262"), snow_depth=40)
    # Snow field and the pool.
    field = cv.m_rect((0, 720, W, H))
    cv.paint(field, cv.vgrad([(0, "#ffe0d8"), (1, "#e2b4c6")], 720, H))
    pool = cv.m_ellipse((40, 760, 600, 930))
    cv.paint(cv.dilate(pool, 4), "#a06a8e")
    cv.paint(pool, cv.vgrad([(0, "#ffc6a0"), (0.4, "#7fd6e0"), (1, "#2f8fb5")], 760, 930))
    for k in range(8):
        y = 790 + k * 16
        x = rnd.uniform(80, 420)
        cv.paint(P.intersect(cv.m_line([(x, y), (x + rnd.uniform(40, 110), y)], 2), pool), (255, 255, 255, 130))
    # Kettles soaking.
    for j, (x, y) in enumerate(((150, 830), (230, 855), (320, 840), (410, 860), (495, 830))):
        img = G._rider(j, "rest", 0)
        paste_sprite(cv, img, x, y, 1.0)
        ripple = P.subtract(cv.m_ellipse((x - 40, y + 18, x + 40, y + 34)), cv.m_ellipse((x - 34, y + 20, x + 34, y + 32)))
        cv.paint(ripple, (255, 255, 255, 150))
        front = P.intersect(cv.blur(cv.m_ellipse((x - 46, y + 24, x + 46, y + 50)), 2), pool)
        cv.paint(front, cv.vgrad([(0, (110, 205, 225, 235)), (1, (70, 170, 205, 235))], y + 24, y + 50))
        cv.paint(P.intersect(cv.m_line([(x - 30, y + 27), (x + 30, y + 27)], 1.6), front), (255, 255, 255, 170))
    # Rocks around the pool with snow.
    for k in range(16):
        a = math.pi * (0.95 + 1.1 * k / 15.0)
        rx = 320 + math.cos(a) * 300
        ry = 850 + math.sin(a) * 96
        rr = rnd.uniform(16, 26)
        m = cv.m_ellipse((rx - rr * 1.3, ry - rr * 0.8, rx + rr * 1.3, ry + rr * 0.7))
        cv.paint(cv.dilate(m, 2), "#4a3262")
        cv.paint(m, cv.vgrad([(0, "#a98aa8"), (1, "#6a4f78")], ry - rr, ry + rr))
        cv.paint(P.intersect(m, cv.m_ellipse((rx - rr * 1.2, ry - rr * 1.1, rx + rr * 1.1, ry - rr * 0.2))), "#ffe8e0")
    for sx in (140, 260, 380, 500):
        scenery.steam_plume(cv, sx, 800, 220, (255, 240, 235), 130, rnd, width=26)
    # Snowy pines framing the pool (the sunset trees of the game).
    for x, y, k, sc in ((18, 640, 1, 1.15), (622, 650, 2, 1.05)):
        paste_sprite(cv, scenery.big_tree(2, k), x, y, sc)
    return cv.result()


def detail_panel():
    W, H = 560, 188
    cv = Canvas(W, H, ss=3)
    rnd = random.Random(1002)
    panel = cv.m_rrect((6, 8, W - 6, H - 8), 26)
    cv.paint(cv.blur(cv.shift(panel, 0, 5), 4), (20, 10, 40, 120))
    cv.paint(cv.dilate(panel, 3), C.INK)
    cv.paint(panel, cv.vgrad([(0, "#fffaf0"), (1, "#f4e2c4")], 8, H - 8))
    inner = cv.m_rrect((18, 20, W - 18, H - 20), 18)
    cv.paint(P.subtract(inner, cv.erode(inner, 2)), with_alpha(C.PAPER_EDGE, 255))
    # A faint divider between the run's score and the best row.
    cv.paint(cv.m_rect((60, 112, W - 60, 114)), with_alpha(C.PAPER_EDGE, 200))
    cap = G.snow_cap(cv, 24, W - 24, 12, 8, rnd)
    cv.paint(cv.dilate(cap, 1.2), with_alpha(C.SNOW_3, 220))
    cv.paint(cap, "#ffffff")
    for x in (36, W - 36):
        P.snowflake(cv, x, 62, 12, with_alpha("#9fc4e8", 200), width=2.4)
    return cv.result()


def best_icon():
    S = 56
    cv = Canvas(S, S, ss=4)
    disc = cv.m_circle(S / 2, S / 2, S / 2 - 4)
    cv.paint(cv.dilate(disc, 2), C.INK)
    cv.paint(disc, cv.vgrad([(0, "#ffe27a"), (1, C.GOLD_DARK)], 4, S - 4))
    cv.paint(P.subtract(disc, cv.erode(disc, 3)), (255, 255, 255, 110))
    icon_crown(cv, S / 2, S / 2 - 5, 24, fill="#fff2b0")
    P.styled_text(cv, (S / 2, S / 2 + 13), "BEST", 12, "#ffffff", "#8a4f10", 1.4)
    return cv.result()


def new_record():
    W, H = 156, 64
    cv = Canvas(W, H, ss=3)
    stamp = Canvas(W, H, ss=3)
    m = stamp.m_rrect((10, 10, W - 10, H - 10), 12)
    stamp.paint(stamp.dilate(m, 2.5), "#ffffff")
    stamp.paint(m, cv.vgrad([(0, "#ff6a5a"), (1, C.RED_DARK)], 10, H - 10))
    stamp.paint(P.subtract(stamp.erode(m, 3), stamp.erode(m, 5)), (255, 255, 255, 200))
    P.styled_text(stamp, (W / 2, H / 2 + 1), "NEW RECORD!", 19, "#ffffff", C.RED_DARK, 1.4)
    img = stamp.img.rotate(8, resample=Image.BICUBIC, center=(W * 1.5, H * 1.5))
    cv.paint_img(img)
    return cv.result()


def ending_frames():
    b = dict(text_size=24, depth=5)
    return {
        "ending_back.png": ending_back(),
        "ending_detailback.png": detail_panel(),
        "ending_best.png": best_icon(),
        "ending_newrecord.png": new_record(),
        "ending_btn_title.png": pill_button(190, 88, "TITLE", "#5fb4f0", C.BLUE_BTN_DARK, icon=icon_house, **b).result(),
        "ending_btn_retry.png": pill_button(190, 88, "RETRY", "#ff8a4a", "#e0452e", icon=icon_retry, **b).result(),
        "ending_btn_twitter.png": pill_button(190, 88, "SHARE", "#5fd6c8", C.TEAL_DARK, icon=icon_share, **b).result(),
    }


# ---------------------------------------------------------- loading/pause --

def gauge(full):
    W, H = 440, 48
    cv = Canvas(W, H, ss=4)
    track = cv.m_rrect((4, 6, W - 4, H - 6), (H - 12) / 2.0)
    cv.paint(cv.dilate(track, 2.4), C.INK)
    if full:
        cv.paint(track, cv.vgrad([(0, "#c8f4ff"), (0.45, C.WATER), (1, C.WATER_DEEP)], 6, H - 6))
        # Bubbles and a glossy stripe.
        rnd = random.Random(1101)
        for k in range(18):
            x = rnd.uniform(14, W - 14)
            y = rnd.uniform(16, H - 14)
            cv.paint(P.intersect(cv.m_circle(x, y, rnd.uniform(1.5, 3.5)), track), (255, 255, 255, 150))
        cv.paint(P.intersect(cv.m_rrect((14, 10, W - 14, 20), 5), track), (255, 255, 255, 110))
    else:
        cv.paint(track, cv.vgrad([(0, "#2a2846"), (1, "#4a4870")], 6, H - 6))
        cv.paint(P.intersect(cv.m_rect((0, 6, W, 14)), track), (0, 0, 0, 60))
    return cv.result()


def loading_text():
    # 100 pt wide: it shares a line with the start button left of it.
    W, H = 200, 40
    cv = Canvas(W, H, ss=3)
    P.styled_text(cv, (W / 2, H / 2), "NOW LOADING...", 20, "#ffffff", C.INK, 2.5)
    return cv.result()


def loading_frames():
    b = dict(depth=5)
    # The pause buttons are one family (icon + label): one text size, the
    # one at which the longest label fits beside its icon on the 280 px face.
    face_h = 88 - 5 - 7
    pause_text = P.fit_text_size("BACK TO GAME", 272 - 32 - face_h * 0.62 - 22, face_h * 0.62, 26)
    return {
        "loading_gage_empty.png": gauge(False),
        "loading_gage_full.png": gauge(True),
        "loading_btn_gamestart.png": pill_button(240, 80, "START", "#ff8a4a", "#e0452e", icon=icon_play, **b).result(),
        "loading_text.png": loading_text(),
        "main_btn_backgame.png": pill_button(280, 88, "BACK TO GAME", "#ff8a4a", "#e0452e", icon=icon_play,
                                             text_size=pause_text, **b).result(),
        "main_btn_backtitle.png": pill_button(280, 88, "TITLE", "#5fb4f0", C.BLUE_BTN_DARK, icon=icon_house,
                                              text_size=pause_text, **b).result(),
        "main_btn_quorvalent.png": pill_button(280, 88, "MORE GAMES", "#5fd6c8", C.TEAL_DARK, icon=icon_games,
                                               text_size=pause_text, **b).result(),
    }
