"""Scenery of the three sets: 1 morning snow, 2 sunset, 3 night with lanterns.

Layout on a 640 x 960 px screen, measured from the bottom edge:

* ground strip ``main_ground_N``: 640 x GROUND_H, at the bottom;
* far strip ``main_back_N_2``: 640 x FAR_H, standing on the ground's top;
* near strip ``main_back_N_3``: 640 x NEAR_H, its bottom 20 px below the
  ground's top (10 pt in the code);
* backdrop ``main_back_N_1``: 640 x 960, static behind everything.

Strips repeat side by side. Their content is periodic with a period of
STRIP_PERIOD px and the frame is one pixel wider, so a frame's last column is
a copy of its first: three copies in a row show no seam whether they abut or
overlap by the couple of pixels the scrolling wrap leaves.
"""

import math
import random

from PIL import Image

from . import palette as C
from . import paint as P
from .paint import Canvas, mix, shade, with_alpha, rgba

STRIP_W = 640
STRIP_PERIOD = STRIP_W - 1
GROUND_H = 140
FAR_H = 360
NEAR_H = 200

THEMES = {
    1: dict(
        name="morning snow",
        sky=[(0, "#6aaee6"), (0.42, "#a6d2f3"), (0.72, "#dcefff"), (1, "#f7fbff")],
        sun=((468, 196), 40, "#fffbe6", (255, 244, 200, 120)),
        mount_far=("#bccde8", "#f4f8ff", "#a3b7da"),
        mount_near=("#98b0d8", "#eef4fd", "#7f98c6"),
        haze=(245, 250, 255, 150),
        hill_back=("#bfd1ea", "#f2f7fd", "#a2b8dc"),
        pine_far=("#6f8fbd", "#e9f1fb"),
        hill_front=("#eaf1fa", "#ffffff", "#bfd0e8"),
        windows="#ffd27a",
        roof=("#7a5a6a", "#f4f8ff"),
        snow=("#f6f9fd", "#d3e0f0", "#b4c6e0"),
        stream=("#8fe3ec", "#3fb4cf", "#2a8fb5"),
        rock=("#8f95ad", "#6b708a", "#f3f7fc"),
        bush=("#3f7c67", "#27584d", "#f6f9fd"),
        fence=("#c9a66b", "#8d6a3e"),
        tree=("#3c7f66", "#245646", "#173c35", "#ffffff", "#c9d9ec", "#6b4a3a"),
        steam=(255, 255, 255),
        cloud=None,
        stars=0,
        flakes=110,
        outline="#4f5f88",
    ),
    2: dict(
        name="sunset",
        sky=[(0, "#3f3477"), (0.3, "#91508d"), (0.55, "#e5697a"), (0.76, "#ffa865"), (1, "#ffe0a0")],
        sun=((300, 440), 70, "#fff2bf", (255, 190, 120, 150)),
        mount_far=("#9a5f92", "#ffc7b6", "#7c4a80"),
        mount_near=("#70467f", "#f5a8a6", "#573a6e"),
        haze=(255, 196, 160, 120),
        hill_back=("#a9688f", "#ffb59a", "#874f80"),
        pine_far=("#5f3a6d", "#ffb8a2"),
        hill_front=("#e3a3ab", "#ffd4c0", "#b27397"),
        windows="#ffe08a",
        roof=("#5a3454", "#ffd0c0"),
        snow=("#ffe2d6", "#e6b2c0", "#c48aa8"),
        stream=("#ffc59a", "#ef8f8f", "#b0607f"),
        rock=("#8a6283", "#654568", "#ffd4c4"),
        bush=("#5a3f6a", "#40304f", "#ffc9b8"),
        fence=("#b07f6a", "#6e4450"),
        tree=("#4d4f73", "#363a5c", "#262846", "#ffd8c8", "#d49aae", "#5a3a3a"),
        steam=(255, 236, 228),
        cloud=None,
        stars=0,
        flakes=0,
        outline="#4a2f5a",
    ),
    3: dict(
        name="night with lanterns",
        sky=[(0, "#08102b"), (0.35, "#152352"), (0.7, "#263c78"), (1, "#3a5490")],
        sun=((476, 186), 46, "#fff6d6", (200, 220, 255, 90)),
        mount_far=("#2d3d76", "#9fb2e2", "#23306a"),
        mount_near=("#22305f", "#7f95cc", "#1a2552"),
        haze=(70, 95, 160, 90),
        hill_back=("#26366c", "#5e78b4", "#1c2a5c"),
        pine_far=("#15204a", "#6f86c0"),
        hill_front=("#4a64a2", "#8ea6da", "#334b86"),
        windows="#ffc65a",
        roof=("#2a2a4a", "#9fb2e2"),
        snow=("#6f88c2", "#4a629e", "#354c86"),
        stream=("#6fe0e6", "#2a9fbf", "#1e6a96"),
        rock=("#3c4670", "#2b3358", "#9fb3e0"),
        bush=("#1d3350", "#142438", "#8fa6d8"),
        fence=("#6e5a6a", "#443848"),
        # Indigo like the night's hills and far pines: a green would read as daylight.
        tree=("#34508e", "#243a72", "#18275a", "#a9bfea", "#6f88c2", "#3a2a3a"),
        steam=(226, 236, 255),
        cloud=None,
        stars=140,
        flakes=0,
        outline="#0d1530",
    ),
}


# ------------------------------------------------------------------ strips --

class Strip:
    """A canvas three periods wide; draw everything through ``each``."""

    def __init__(self, h, ss=2):
        self.h = h
        self.cv = Canvas(STRIP_PERIOD * 3, h, ss=ss)

    def offsets(self):
        return (0, STRIP_PERIOD, STRIP_PERIOD * 2)

    def ridge(self, base, terms):
        """Periodic ridge: base + sum of a*sin(2*pi*k*x/P + phase); (x, y) list."""
        pts = []
        x = 0.0
        total = STRIP_PERIOD * 3
        while x <= total:
            y = base
            for a, k, ph in terms:
                y += a * math.sin(2 * math.pi * k * x / STRIP_PERIOD + ph)
            pts.append((x, y))
            x += 3
        return pts

    def ridge_y(self, base, terms, x):
        y = base
        for a, k, ph in terms:
            y += a * math.sin(2 * math.pi * k * x / STRIP_PERIOD + ph)
        return y

    def fill_below(self, ridge):
        total = STRIP_PERIOD * 3
        return self.cv.m_poly(ridge + [(total, self.h + 2), (0, self.h + 2)])

    def result(self):
        full = self.cv.result()
        tile = full.crop((STRIP_PERIOD, 0, STRIP_PERIOD * 2, self.h))
        out = Image.new("RGBA", (STRIP_W, self.h))
        out.paste(tile, (0, 0))
        out.paste(tile.crop((0, 0, 1, self.h)), (STRIP_PERIOD, 0))
        return out


def pine_shape(cv, x, base, h, w, tiers=4):
    """Mask of a stylised conifer whose foot is at (x, base)."""
    parts = []
    for t in range(tiers):
        top = base - h + t * h * 0.2
        bot = base - h * 0.18 - (tiers - 1 - t) * h * 0.16
        half = w * (0.35 + 0.65 * (t + 1) / tiers) / 2
        parts.append(cv.m_poly([(x, top), (x + half, bot), (x - half, bot)]))
    parts.append(cv.m_rect((x - w * 0.06, base - h * 0.2, x + w * 0.06, base)))
    return P.union(*parts)


def pine_snow(cv, x, base, h, w, tiers=4):
    """Snow caps lying on each tier of ``pine_shape``."""
    parts = []
    for t in range(tiers):
        top = base - h + t * h * 0.2
        bot = base - h * 0.18 - (tiers - 1 - t) * h * 0.16
        half = w * (0.35 + 0.65 * (t + 1) / tiers) / 2
        hh = (bot - top)
        parts.append(cv.m_poly([(x, top), (x + half * 0.42, top + hh * 0.42),
                                (x + half * 0.1, top + hh * 0.36), (x - half * 0.2, top + hh * 0.46),
                                (x - half * 0.45, top + hh * 0.45)]))
    return P.union(*parts)


def steam_plume(cv, x, y, height, colour, alpha, rnd, width=14):
    m = cv.mask()
    for k in range(7):
        t = k / 6.0
        P.circle(m, (x + math.sin(t * 4 + x) * width * 0.5) * cv.ss, (y - t * height) * cv.ss,
                 (width * (0.5 + t * 0.8)) * cv.ss)
    m = cv.blur(m, width * 0.6)
    grad = cv.lgrad((0, y), (0, y - height * 1.1), [(0, with_alpha(colour, alpha)), (1, with_alpha(colour, 0))])
    cv.paint(m, grad)


def small_hut(cv, x, base, w, th, rnd):
    """Tiny distant hut with a snowy roof and a lit window."""
    wall_c = shade(th["hill_front"][2], -0.35)
    h = w * 0.55
    body = cv.m_rect((x - w / 2, base - h, x + w / 2, base))
    cv.paint(body, wall_c)
    roof = cv.m_poly([(x - w * 0.66, base - h + 1), (x, base - h - w * 0.42), (x + w * 0.66, base - h + 1)])
    cv.paint(roof, th["roof"][0])
    snow = cv.m_poly([(x - w * 0.66, base - h + 1), (x, base - h - w * 0.42), (x + w * 0.66, base - h + 1),
                      (x + w * 0.5, base - h - 1.5), (x, base - h - w * 0.3), (x - w * 0.5, base - h - 1.5)])
    cv.paint(snow, th["roof"][1])
    win = cv.m_rect((x - w * 0.18, base - h * 0.72, x + w * 0.12, base - h * 0.3))
    cv.paint(cv.blur(win, 3), with_alpha(th["windows"], 150))
    cv.paint(win, th["windows"])


def far_strip(n):
    th = THEMES[n]
    st = Strip(FAR_H, ss=2)
    cv = st.cv
    rnd = random.Random(200 + n)
    # Back hills with a forest of small pines on the ridge.
    back_terms = [(26, 1, 0.4 + n), (14, 2, 1.7 + n), (9, 5, 0.2 * n), (4, 9, 2.0)]
    back = st.ridge(150, back_terms)
    bm = st.fill_below(back)
    hb, hb_rim, hb_shade = th["hill_back"]
    cv.paint(bm, cv.vgrad([(0, hb), (1, hb_shade)], 90, FAR_H))
    rim = P.subtract(bm, cv.shift(bm, 0, 5))
    cv.paint(cv.blur(rim, 1), with_alpha(hb_rim, 220))
    pine_c, pine_snow_c = th["pine_far"]
    xs = []
    x = 4.0
    while x < STRIP_PERIOD - 4:
        xs.append((x, rnd.uniform(16, 34), rnd.uniform(0.0, 8.0)))
        x += rnd.uniform(7, 16)
    forest = cv.mask()
    snowm = cv.mask()
    for off in st.offsets():
        for px, ph, dy in xs:
            base = st.ridge_y(150, back_terms, px) + 10 + dy
            forest = P.union(forest, pine_shape(cv, px + off, base, ph, ph * 0.55, 3))
            snowm = P.union(snowm, pine_snow(cv, px + off, base, ph, ph * 0.55, 3))
    cv.paint(forest, pine_c)
    cv.paint(P.intersect(snowm, forest), with_alpha(pine_snow_c, 200))
    # Steam rising from springs hidden behind the front hill.
    steam_x = [rnd.uniform(0, STRIP_PERIOD) for _ in range(3)]
    for off in st.offsets():
        for sx in steam_x:
            steam_plume(cv, sx + off, 250, 140, th["steam"], 150, rnd, width=16)
    # Front snowy hill with a few huts and lit windows.
    front_terms = [(18, 1, 2.1 + n), (10, 3, 0.9), (5, 6, 1.3 * n)]
    front = st.ridge(262, front_terms)
    fm = st.fill_below(front)
    hf, hf_lit, hf_shade = th["hill_front"]
    cv.paint(fm, cv.vgrad([(0, hf_lit), (0.25, hf), (1, hf_shade)], 230, FAR_H))
    # Soft shading dips along the slope.
    for off in st.offsets():
        for k in range(4):
            cx = (k + 0.5) * STRIP_PERIOD / 4 + off + 30
            sm = cv.m_ellipse((cx - 70, 300 - 8, cx + 70, 300 + 30))
            cv.paint(P.intersect(cv.blur(sm, 12), fm), with_alpha(hf_shade, 120))
    huts = [(rnd.uniform(40, STRIP_PERIOD - 40), rnd.uniform(14, 22)) for _ in range(3)]
    for off in st.offsets():
        for hx, hw in huts:
            base = st.ridge_y(262, front_terms, hx) + 14
            small_hut(cv, hx + off, base, hw, th, rnd)
    # Foot of the hills fades into the valley haze.
    cv.paint(fm, cv.vgrad([(0, with_alpha(th["haze"], 0)), (0.7, with_alpha(th["haze"], 0)),
                           (1, with_alpha(th["haze"], 140))], 0, FAR_H))
    return st.result()


def ground_strip(n):
    th = THEMES[n]
    st = Strip(GROUND_H, ss=2)
    cv = st.cv
    rnd = random.Random(300 + n)
    total = STRIP_PERIOD * 3
    s_top, s_mid, s_shade = th["snow"]
    cv.paint(cv.m_rect((0, 0, total, GROUND_H)), cv.vgrad([(0, s_top), (1, s_mid)]))
    # Undulating blue shadows in the snow.
    for off in st.offsets():
        for k in range(5):
            cx = k * STRIP_PERIOD / 5 + 40 + off
            m = cv.m_ellipse((cx - 80, 10, cx + 80, 44))
            cv.paint(cv.blur(m, 10), with_alpha(s_shade, 90))
    # A hot-spring stream winding along the valley floor.
    top_terms = [(5, 2, 0.3), (3, 5, 1.1 + n)]
    bot_terms = [(5, 2, 0.9), (3, 4, 2.2 + n)]
    top = st.ridge(62, top_terms)
    bot = st.ridge(92, bot_terms)
    stream = cv.m_poly(top + bot[::-1])
    sl, sm_, sd = th["stream"]
    cv.paint(cv.dilate(stream, 3), with_alpha(s_shade, 230))
    cv.paint(stream, cv.vgrad([(0, sl), (0.5, sm_), (1, sd)], 55, 98))
    # Ripples on the water.
    for off in st.offsets():
        for k in range(10):
            rx = rnd.uniform(0, STRIP_PERIOD) + off
            ry = rnd.uniform(70, 86)
            cv.paint(P.intersect(cv.m_line([(rx, ry), (rx + rnd.uniform(12, 26), ry)], 1.4), stream),
                     with_alpha("#ffffff", 150))
    rnd2 = random.Random(310 + n)
    rocks = [(rnd2.uniform(0, STRIP_PERIOD), rnd2.choice((58, 95)) + rnd2.uniform(-3, 3), rnd2.uniform(6, 12))
             for _ in range(9)]
    rl, rm, rs = th["rock"]
    for off in st.offsets():
        for rx, ry, rr in rocks:
            m = cv.m_ellipse((rx + off - rr * 1.3, ry - rr * 0.8, rx + off + rr * 1.3, ry + rr * 0.6))
            cv.paint(cv.dilate(m, 1.2), with_alpha(th["outline"], 150))
            cv.paint(m, cv.vgrad([(0, rl), (1, rm)], ry - rr, ry + rr))
            cap = P.intersect(m, cv.m_ellipse((rx + off - rr * 1.2, ry - rr * 1.1, rx + off + rr * 1.1, ry - rr * 0.1)))
            cv.paint(cap, rs)
    # Steam wisps over the warm water.
    steam_x = [rnd2.uniform(0, STRIP_PERIOD) for _ in range(4)]
    for off in st.offsets():
        for sx in steam_x:
            steam_plume(cv, sx + off, 80, 70, th["steam"], 110, rnd2, width=12)
    # Sparkles in the snow.
    for off in st.offsets():
        for k in range(24):
            x = rnd2.uniform(0, STRIP_PERIOD) + off
            y = rnd2.choice((rnd2.uniform(6, 50), rnd2.uniform(104, 136)))
            P.sparkle(cv, x, y, rnd2.uniform(1.5, 3.2), "#ffffff", rnd2.randint(120, 230))
    return st.result()


def bush_mask(cv, x, base, w, h, rnd):
    m = cv.mask()
    n = 4
    for k in range(n):
        t = (k + 0.5) / n
        r = h * (0.42 + 0.25 * math.sin(t * math.pi))
        cx = x - w / 2 + t * w
        P.circle(m, cx * cv.ss, (base - r * 0.9) * cv.ss, r * cv.ss)
    P.rect(m, tuple(v * cv.ss for v in (x - w / 2, base - h * 0.4, x + w / 2, base)))
    return m


def near_strip(n):
    th = THEMES[n]
    st = Strip(NEAR_H, ss=2)
    cv = st.cv
    rnd = random.Random(400 + n)
    total = STRIP_PERIOD * 3
    s_top, s_mid, s_shade = th["snow"]
    outline = th["outline"]
    # Wooden fence behind the shrubs: spaced posts with snow on each top.
    fx0 = rnd.uniform(60, 120)
    fence_len = 230
    f_light, f_dark = th["fence"]
    for off in st.offsets():
        x0 = fx0 + off
        rails_m = cv.mask()
        for yy in (NEAR_H - 104, NEAR_H - 66):
            rails_m = P.union(rails_m, cv.m_rrect((x0 - 6, yy, x0 + fence_len + 6, yy + 8), 3))
        cv.paint(cv.dilate(rails_m, 1.4), with_alpha(outline, 230))
        cv.paint(rails_m, cv.vgrad([(0, f_light), (1, f_dark)], NEAR_H - 104, NEAR_H - 58))
        posts = cv.mask()
        tops = cv.mask()
        k = 0
        px = x0
        while px < x0 + fence_len:
            ph = 104 + (k % 2) * 8
            top = NEAR_H - 24 - ph
            P.union(posts, posts)
            posts = P.union(posts, cv.m_poly([(px, NEAR_H - 20), (px, top + 5), (px + 5, top), (px + 10, top + 5),
                                             (px + 10, NEAR_H - 20)]))
            tops = P.union(tops, cv.m_ellipse((px - 2.5, top - 4, px + 12.5, top + 7)))
            px += 19
            k += 1
        cv.paint(cv.dilate(posts, 1.5), with_alpha(outline, 230))
        cv.paint(posts, cv.hgrad([(0, f_light), (1, f_dark)], x0, x0 + fence_len))
        # Each post lit on its left side.
        lit = P.intersect(posts, P.subtract(posts, cv.shift(posts, 3, 0)))
        cv.paint(lit, with_alpha("#ffffff", 60))
        cv.paint(cv.dilate(tops, 0.8), with_alpha(s_shade, 220))
        cv.paint(tops, s_top)
    # Lanterns on posts at night, glowing in the snow.
    if n == 3:
        lantern_x = [rnd.uniform(0, STRIP_PERIOD) for _ in range(1)] + [fx0 + fence_len + 80, fx0 + fence_len + 260]
        for off in st.offsets():
            xs = [fx0 - 30 + off, fx0 + fence_len + 90 + off]
            # A rope of paper lanterns strung between two poles.
            pole_h = 150
            for px in xs:
                pole = cv.m_rrect((px - 3, NEAR_H - 20 - pole_h, px + 3, NEAR_H - 10), 2)
                cv.paint(cv.dilate(pole, 1.2), outline)
                cv.paint(pole, "#5a4050")
            a, b = xs
            rope = []
            for k in range(41):
                t = k / 40.0
                rope.append((a + (b - a) * t, NEAR_H - 20 - pole_h + 6 + math.sin(t * math.pi) * 26))
            cv.paint(cv.m_line(rope, 1.6), "#2a2030")
            for k in range(1, 8):
                t = k / 8.0
                lx = a + (b - a) * t
                ly = NEAR_H - 20 - pole_h + 6 + math.sin(t * math.pi) * 26 + 12
                glow = cv.m_circle(lx, ly, 26)
                cv.paint(cv.blur(glow, 10), (255, 170, 80, 70))
                body = cv.m_ellipse((lx - 8, ly - 10, lx + 8, ly + 10))
                cv.paint(cv.dilate(body, 1.2), "#4a1a20")
                cv.paint(body, cv.rgrad((lx - 2, ly - 3), 12, [(0, "#ffe9a8"), (0.5, "#ff8a4a"), (1, "#c8363a")]))
                for yy in (-5, 0, 5):
                    cv.paint(P.intersect(body, cv.m_line([(lx - 9, ly + yy), (lx + 9, ly + yy)], 0.8)),
                             with_alpha("#8a2a2a", 120))
                cv.paint(cv.m_rect((lx - 4, ly - 12, lx + 4, ly - 9)), "#2a2030")
                cv.paint(cv.m_rect((lx - 4, ly + 9, lx + 4, ly + 12)), "#2a2030")
    # Shrubs and rocks with snow on top.
    b_c, b_dark, b_snow = th["bush"]
    shrubs = []
    x = 10.0
    while x < STRIP_PERIOD:
        shrubs.append((x, rnd.uniform(50, 90), rnd.uniform(40, 70)))
        x += rnd.uniform(60, 110)
    for off in st.offsets():
        for sx, sw, sh in shrubs:
            base = NEAR_H - 26
            m = bush_mask(cv, sx + off, base, sw, sh, rnd)
            cv.paint(cv.dilate(m, 1.6), with_alpha(outline, 230))
            cv.paint(m, cv.vgrad([(0, b_c), (1, b_dark)], base - sh, base))
            cap_y = base - sh * 0.78
            pts = [(sx + off - sw, base - sh * 2), (sx + off + sw, base - sh * 2), (sx + off + sw, cap_y)]
            steps = 16
            for k in range(steps + 1):
                u = 1 - k / float(steps)
                x = sx + off - sw / 2 + sw * u
                pts.append((x, cap_y + abs(math.sin(u * math.pi * 2.5 + sx)) * 7))
            pts.append((sx + off - sw, cap_y))
            snow = P.intersect(m, cv.m_poly(pts))
            snow = P.union(snow, P.intersect(m, P.subtract(m, cv.shift(m, 0, 6))))
            cv.paint(P.intersect(cv.dilate(snow, 1.0), m), with_alpha(s_shade, 200))
            cv.paint(cv.blur(snow, 0.6), b_snow)
    # Snow bank along the bottom; its foot merges with the ground strip.
    bank_terms = [(5, 3, 0.5 + n), (3, 7, 1.9), (2, 11, 0.3)]
    bank = st.ridge(NEAR_H - 34, bank_terms)
    bm = st.fill_below(bank)
    cv.paint(cv.dilate(bm, 1.4), with_alpha(s_shade, 200))
    cv.paint(bm, cv.vgrad([(0, s_top), (1, s_top)], NEAR_H - 40, NEAR_H))
    cv.paint(P.subtract(bm, cv.shift(bm, 0, 6)), with_alpha("#ffffff", 130 if n != 3 else 70))
    # Small rocks poking through the bank.
    rl, rm, rs = th["rock"]
    rocks = [(rnd.uniform(0, STRIP_PERIOD), rnd.uniform(8, 14)) for _ in range(4)]
    for off in st.offsets():
        for rx, rr in rocks:
            ry = NEAR_H - 28
            m = cv.m_ellipse((rx + off - rr * 1.4, ry - rr, rx + off + rr * 1.4, ry + rr * 0.6))
            cv.paint(cv.dilate(m, 1.3), with_alpha(outline, 200))
            cv.paint(m, cv.vgrad([(0, rl), (1, rm)], ry - rr, ry + rr))
            cv.paint(P.intersect(m, cv.m_ellipse((rx + off - rr * 1.3, ry - rr * 1.2, rx + off + rr * 1.2, ry - rr * 0.2))), rs)
    return st.result()


# --------------------------------------------------------------- backdrops --

def mountains(cv, rnd, base_y, peak_lo, peak_hi, n_peaks, colours, width=640, snow_depth=50):
    body_c, snow_c, shade_c = colours
    pts = [(-40, base_y)]
    peaks = []
    x = -40.0
    step = (width + 80) / n_peaks
    for k in range(n_peaks):
        px = x + step * (0.5 + rnd.uniform(-0.2, 0.2))
        py = rnd.uniform(peak_lo, peak_hi)
        vx = x + step
        vy = py + rnd.uniform(50, 110)
        pts += [(px, py), (vx, vy)]
        peaks.append((px, py))
        x += step
    pts += [(width + 40, base_y), (width + 40, 2000), (-40, 2000)]
    m = cv.m_poly(pts)
    cv.paint(m, cv.vgrad([(0, body_c), (1, shade(body_c, -0.15))], peak_lo, base_y))
    # Shadowed faces on the left of each peak (light from the upper right):
    # a triangle from the peak to the valley before it, fading downwards.
    for k, (px, py) in enumerate(peaks):
        lx, ly = pts[2 * k]
        foot_y = max(ly, py + 160)
        face = cv.m_poly([(px, py), (lx, ly), (lx + (px - lx) * 0.2, foot_y + 80), (px + 6, foot_y + 40)])
        fade = cv.lgrad((0, py), (0, foot_y + 80), [(0, (255, 255, 255, 255)), (0.6, (255, 255, 255, 200)),
                                                     (1, (255, 255, 255, 0))]).getchannel("A")
        cv.paint(P.intersect(P.intersect(face, m), fade), with_alpha(shade_c, 150))
    # Snow caps with a ragged lower edge.
    snow = cv.mask()
    for px, py in peaks:
        d = snow_depth * rnd.uniform(0.8, 1.2)
        cap = [(px, py - 2)]
        cap.append((px + d * 0.75, py + d))
        for j in range(5):
            t = 1 - (j + 1) / 6.0
            cap.append((px - d * 0.75 + d * 1.5 * t, py + d * (0.55 + 0.45 * ((j % 2) * 0.6 + 0.2))))
        cap.append((px - d * 0.75, py + d))
        snow = P.union(snow, cv.m_poly(cap))
    snow = P.intersect(snow, m)
    cv.paint(snow, snow_c)
    return m


def backdrop(n):
    th = THEMES[n]
    W, H = 640, 960
    cv = Canvas(W, H, ss=2)
    rnd = random.Random(100 + n)
    cv.paint(cv.m_rect((0, 0, W, H)), cv.vgrad(th["sky"]))
    (sx, sy), sr, sun_c, glow_c = th["sun"]
    if th["stars"]:
        for k in range(th["stars"]):
            x = rnd.uniform(0, W)
            y = rnd.uniform(0, H * 0.62) ** 1.0
            r = rnd.choice((0.8, 1.0, 1.2, 1.6))
            a = rnd.randint(90, 240)
            cv.paint(cv.m_circle(x, y, r), (255, 250, 235, a))
        for k in range(10):
            P.sparkle(cv, rnd.uniform(10, W - 10), rnd.uniform(10, H * 0.5), rnd.uniform(4, 7), "#fff8e0", 220)
    # Sun or moon with its halo.
    cv.paint(cv.m_rect((0, 0, W, H)), cv.rgrad((sx, sy), sr * 5, [(0, glow_c), (1, with_alpha(glow_c, 0))]))
    disc = cv.m_circle(sx, sy, sr)
    cv.paint(cv.blur(disc, 4), with_alpha(sun_c, 200))
    cv.paint(disc, sun_c)
    if n == 3:
        # Moon craters.
        for cx, cy, cr in ((-12, -10, 9), (14, 6, 7), (-4, 18, 5), (18, -16, 4)):
            cv.paint(cv.m_circle(sx + cx, sy + cy, cr), (214, 206, 180, 90))
    if n == 2:
        # Long thin clouds across the glow.
        for k in range(6):
            y = rnd.uniform(380, 620)
            x = rnd.uniform(-100, W)
            ln = rnd.uniform(160, 320)
            m = cv.m_rrect((x, y, x + ln, y + rnd.uniform(6, 12)), 6)
            cv.paint(cv.blur(m, 2), (255, 160, 150, 150))
            cv.paint(cv.blur(P.intersect(m, cv.shift(m, 0, 3)), 1), (255, 220, 190, 120))
        # A few birds heading home.
        for k in range(5):
            bx, by = 150 + k * 22 + rnd.uniform(-6, 6), 300 + rnd.uniform(-20, 20)
            cv.paint(cv.m_line([(bx - 6, by - 3), (bx, by), (bx + 6, by - 3)], 1.6), (70, 40, 80, 200))
    # Two ranges of distant mountains, the lower one nearer and darker.
    mountains(cv, rnd, 980, 360, 470, 4, th["mount_far"], snow_depth=60)
    cv.paint(cv.m_rect((0, 0, W, H)), cv.vgrad([(0, with_alpha(th["haze"], 0)), (0.45, with_alpha(th["haze"], 0)),
                                                (1, with_alpha(th["haze"], 160))]))
    mountains(cv, rnd, 980, 480, 570, 5, th["mount_near"], snow_depth=45)
    cv.paint(cv.m_rect((0, 500, W, H)), cv.vgrad([(0, with_alpha(th["haze"], 0)), (0.6, with_alpha(th["haze"], 0)),
                                                  (1, with_alpha(th["haze"], 200))]))
    if th["flakes"]:
        for k in range(th["flakes"]):
            x = rnd.uniform(0, W)
            y = rnd.uniform(0, H)
            r = rnd.uniform(1.2, 3.4)
            cv.paint(cv.blur(cv.m_circle(x, y, r), 0.6), (255, 255, 255, rnd.randint(150, 230)))
        for k in range(8):
            P.snowflake(cv, rnd.uniform(20, W - 20), rnd.uniform(20, 420), rnd.uniform(5, 8), (255, 255, 255, 200))
    img = cv.result()
    return img.convert("RGBA")


# ------------------------------------------------------------------ trees --

def big_tree(n, variant):
    """Foreground tree, 180 x 400 px; variant 1 a slender pine, 2 a broad fir."""
    th = THEMES[n]
    W, H = 180, 400
    cv = Canvas(W, H, ss=3)
    c_light, c_mid, c_dark, snow_c, snow_shade, trunk_c = th["tree"]
    outline = th["outline"]
    rnd = random.Random(500 + n * 10 + variant)
    cx = W / 2
    trunk = cv.m_rrect((cx - 11, 300, cx + 11, 396), 4)
    tiers = 5 if variant == 1 else 4
    tier_masks = []
    top_y = 12
    bottom_y = 330 if variant == 1 else 340
    for t in range(tiers):
        u = t / (tiers - 1)
        ty = top_y + (bottom_y - top_y - 90) * (u ** 0.9)
        by = ty + (95 if variant == 1 else 120)
        half = (30 + 55 * u) if variant == 1 else (42 + 44 * u)
        if variant == 1:
            pts = [(cx, ty), (cx + half * 0.55, by - 30), (cx + half * 0.45, by - 28), (cx + half, by),
                   (cx + half * 0.3, by - 6), (cx, by + 2), (cx - half * 0.35, by - 6), (cx - half, by),
                   (cx - half * 0.5, by - 28), (cx - half * 0.6, by - 30)]
            m = cv.m_poly(pts)
        else:
            m = cv.m_poly([(cx, ty), (cx + half, by - 10), (cx - half, by - 10)])
            m = P.union(m, cv.m_ellipse((cx - half, by - 30, cx + half, by + 6)))
        tier_masks.append((m, ty, by, half))
    silhouette = P.union(trunk, *[m for m, _, _, _ in tier_masks])
    cv.paint(cv.dilate(silhouette, 2.4), outline)
    cv.paint(trunk, cv.hgrad([(0, shade(trunk_c, 0.15)), (1, shade(trunk_c, -0.3))], cx - 11, cx + 11))
    # Tiers from the bottom up so each upper tier overlaps the one below.
    for m, ty, by, half in reversed(tier_masks):
        cv.paint(cv.dilate(m, 1.4), with_alpha(outline, 160))
        cv.paint(m, cv.hgrad([(0, c_dark), (0.45, c_mid), (1, c_light)], cx - half, cx + half))
        # Needle texture: short strokes.
        for k in range(int(half / 4)):
            x = cx + rnd.uniform(-half * 0.9, half * 0.9)
            y = rnd.uniform(ty + (by - ty) * 0.35, by - 4)
            cv.paint(P.intersect(m, cv.m_line([(x, y), (x + rnd.uniform(-4, 4), y + 7)], 1.2)), with_alpha(c_dark, 140))
        # Snow resting on the tier: a scalloped cap and a rim along the slopes.
        cap_y = ty + (by - ty) * 0.56
        scallop = [(cx + half + 6, ty - 6), (cx + half + 6, cap_y)]
        steps = 24
        for k in range(steps + 1):
            u = 1 - k / float(steps)
            x = cx - half + 2 * half * u
            bump = abs(math.sin(u * math.pi * 3.5 + t))
            drip = 7 if (k % 7 == 3) else 0
            scallop.append((x, cap_y + bump * 7 + drip * bump))
        scallop.append((cx - half - 6, cap_y))
        scallop.append((cx - half - 6, ty - 6))
        snow = P.intersect(m, cv.m_poly(scallop))
        rim = P.intersect(m, P.subtract(m, cv.shift(m, 0, 7)))
        snow = P.union(snow, rim)
        cv.paint(P.intersect(cv.dilate(snow, 1.0), m), with_alpha(snow_shade, 230))
        cv.paint(snow, cv.vgrad([(0, snow_c), (0.8, snow_c), (1, snow_shade)], ty, cap_y + 10))
    if n == 3 and variant == 2:
        # A paper lantern hanging from a lower branch.
        lx, ly = cx + 38, 300
        cv.paint(cv.m_line([(lx, ly - 26), (lx, ly - 12)], 1.5), "#2a2030")
        cv.paint(cv.blur(cv.m_circle(lx, ly, 34), 14), (255, 170, 80, 110))
        body = cv.m_ellipse((lx - 11, ly - 14, lx + 11, ly + 14))
        cv.paint(cv.dilate(body, 1.3), "#4a1a20")
        cv.paint(body, cv.rgrad((lx - 3, ly - 4), 16, [(0, "#fff0b8"), (0.5, "#ff8a4a"), (1, "#c8363a")]))
        for yy in (-6, 0, 6):
            cv.paint(P.intersect(body, cv.m_line([(lx - 12, ly + yy), (lx + 12, ly + yy)], 0.9)), with_alpha("#8a2a2a", 140))
        cv.paint(cv.m_rect((lx - 5, ly - 16, lx + 5, ly - 12)), "#2a2030")
        cv.paint(cv.m_rect((lx - 5, ly + 12, lx + 5, ly + 16)), "#2a2030")
    # Snow mound at the foot of the trunk.
    mound = cv.m_ellipse((cx - 44, 378, cx + 44, 402))
    cv.paint(P.intersect(mound, cv.m_rect((0, 0, W, H - 1))), snow_c)
    if n == 1:
        # Sparkles of morning light.
        for k in range(6):
            P.sparkle(cv, rnd.uniform(40, 140), rnd.uniform(40, 320), rnd.uniform(3, 5), "#ffffff", 230)
    return cv.result()


# ----------------------------------------------------------------- clouds --

def cloud(kind):
    """240 x 120 px; kinds 1 and 2 are morning clouds, 3 the sunset cloud."""
    W, H = 240, 120
    cv = Canvas(W, H, ss=3)
    rnd = random.Random(600 + kind)
    if kind == 3:
        top_c, bot_c, edge_c = "#ffe4c8", "#e78fa4", "#a9577e"
    else:
        top_c, bot_c, edge_c = "#ffffff", "#cddbf0", "#8fa5cc"
    m = cv.mask()
    lobes = [(60, 70, 30), (100, 52, 38), (146, 58, 34), (184, 74, 26), (36, 84, 20), (120, 82, 30)] if kind != 2 else \
        [(54, 76, 24), (92, 60, 32), (136, 48, 36), (178, 66, 28), (206, 84, 18), (120, 84, 28)]
    for x, y, r in lobes:
        r2 = r + rnd.uniform(-2, 2)
        P.circle(m, x * cv.ss, y * cv.ss, r2 * cv.ss)
    P.rrect(m, tuple(v * cv.ss for v in (24, 72, 216, 104)), 16 * cv.ss)
    cv.paint(cv.blur(cv.shift(m, 0, 4), 3), with_alpha(edge_c, 70))
    cv.paint(cv.dilate(m, 2), with_alpha(edge_c, 200))
    cv.paint(m, cv.vgrad([(0, top_c), (0.55, top_c), (1, bot_c)], 20, 104))
    # Light on the upper lobes.
    hl = cv.mask()
    for x, y, r in lobes[:4]:
        P.circle(hl, (x - r * 0.25) * cv.ss, (y - r * 0.3) * cv.ss, r * 0.55 * cv.ss)
    cv.paint(P.intersect(cv.blur(hl, 4), m), (255, 255, 255, 120))
    return cv.result()


# ------------------------------------------------------------- set pieces --

def piece_hut():
    """Hot-spring bath house with a noren curtain and a steaming chimney; 300 x 240."""
    W, H = 300, 240
    cv = Canvas(W, H, ss=3)
    rnd = random.Random(701)
    ink = C.INK
    # Steam from the chimney.
    steam_plume(cv, 212, 70, 70, (255, 255, 255), 170, rnd, width=14)
    chim = cv.m_rect((200, 52, 222, 100))
    cv.paint(cv.dilate(chim, 2), ink)
    cv.paint(chim, cv.hgrad([(0, C.STONE_LIGHT), (1, C.STONE_DARK)], 200, 222))
    cv.paint(cv.m_ellipse((196, 44, 226, 58)), C.SNOW)
    # Walls.
    wall = cv.m_rect((46, 118, 254, 226))
    cv.paint(cv.blur(cv.shift(wall, 4, 6), 4), C.SHADOW)
    cv.paint(cv.dilate(wall, 2.4), ink)
    cv.paint(wall, cv.vgrad([(0, C.WOOD_LIGHT), (1, C.WOOD_MID)], 118, 226))
    for x in range(58, 254, 16):
        cv.paint(P.intersect(wall, cv.m_rect((x, 118, x + 1.6, 226))), with_alpha(C.WOOD_DARK, 150))
    # Warm window.
    win = cv.m_rrect((180, 140, 232, 184), 4)
    cv.paint(cv.blur(cv.dilate(win, 8), 6), (255, 200, 100, 120))
    cv.paint(cv.dilate(win, 2.2), ink)
    cv.paint(win, cv.rgrad((206, 162), 34, [(0, "#fff6c8"), (1, C.WARM)]))
    cv.paint(cv.m_rect((204.5, 140, 207.5, 184)), C.WOOD_DARK)
    cv.paint(cv.m_rect((180, 160.5, 232, 163.5)), C.WOOD_DARK)
    # Doorway with a noren curtain showing the hot-spring mark.
    door = cv.m_rect((74, 142, 150, 226))
    cv.paint(cv.dilate(door, 2), ink)
    cv.paint(door, "#3a2a3a")
    noren = cv.mask()
    for k in range(3):
        P.rect(noren, tuple(v * cv.ss for v in (76 + k * 24.7, 144, 76 + k * 24.7 + 22.7, 192)))
    cv.paint(noren, cv.vgrad([(0, "#3f6fb8"), (1, "#2c4f8f")], 144, 192))
    # Hot-spring mark: a bowl with three wavy lines of steam.
    cv.paint(P.subtract(cv.m_circle(112, 176, 11), cv.m_circle(112, 176, 7.5)), C.SNOW)
    cv.paint(cv.m_rect((98, 163, 126, 173)), "#3566b0")
    for k in (-7, 0, 7):
        pts = [(112 + k + math.sin(t * 0.9) * 2.2, 170 - t * 1.6) for t in range(0, 11)]
        cv.paint(cv.m_line(pts, 2.2), C.SNOW)
    # Roof: big, heavy with snow.
    roof = cv.m_poly([(24, 126), (150, 58), (276, 126), (262, 134), (150, 74), (38, 134)])
    roof = P.union(roof, cv.m_poly([(36, 120), (150, 62), (264, 120), (264, 132), (36, 132)]))
    cv.paint(cv.dilate(roof, 2.4), ink)
    cv.paint(roof, cv.vgrad([(0, "#8a4a3e"), (1, "#5e2e2a")], 58, 134))
    snow = cv.m_poly([(20, 122), (150, 50), (280, 122), (270, 126), (250, 120), (236, 128), (214, 118), (196, 126),
                      (170, 116), (150, 124), (128, 116), (106, 126), (86, 118), (66, 128), (46, 120), (30, 126)])
    snow = P.union(snow, cv.m_ellipse((16, 114, 40, 130)), cv.m_ellipse((260, 114, 284, 130)))
    cv.paint(cv.dilate(snow, 1.6), with_alpha(C.SNOW_4, 230))
    cv.paint(snow, cv.vgrad([(0, C.SNOW), (1, C.SNOW_2)], 50, 130))
    for k in range(7):
        x = 50 + k * 34
        ic = cv.m_poly([(x - 3, 132), (x + 3, 132), (x, 132 + rnd.uniform(6, 12))])
        cv.paint(ic, C.SNOW_1)
    # Lantern by the door.
    cv.paint(cv.blur(cv.m_circle(162, 150, 18), 8), (255, 190, 90, 140))
    lan = cv.m_rrect((155, 138, 169, 160), 4)
    cv.paint(cv.dilate(lan, 1.4), ink)
    cv.paint(lan, cv.vgrad([(0, "#fff2b8"), (1, C.ORANGE)], 138, 160))
    # Snow drift at the base.
    drift = cv.m_ellipse((20, 214, 280, 240))
    drift = P.union(drift, cv.m_ellipse((0, 222, 90, 240)), cv.m_ellipse((220, 220, 300, 240)))
    cv.paint(P.intersect(drift, cv.m_rect((0, 0, W, H - 1))), cv.vgrad([(0, C.SNOW), (1, C.SNOW_2)], 214, 240))
    return cv.result()


def piece_pool():
    """Rock-rimmed outdoor bath with steam; 280 x 160."""
    W, H = 280, 160
    cv = Canvas(W, H, ss=3)
    rnd = random.Random(702)
    ink = C.INK
    pool = cv.m_ellipse((20, 72, 260, 146))
    cv.paint(cv.dilate(pool, 3), ink)
    cv.paint(pool, cv.vgrad([(0, "#7fe0e6"), (0.6, "#3fb4cf"), (1, "#2a8fb5")], 72, 146))
    for k in range(6):
        y = 88 + k * 9
        x = 70 + rnd.uniform(-30, 60)
        cv.paint(P.intersect(cv.m_line([(x, y), (x + rnd.uniform(20, 50), y)], 1.6), pool), (255, 255, 255, 140))
    # Rocks all around the rim.
    rocks = []
    for k in range(13):
        a = math.pi * 2 * k / 13 + 0.2
        rx = 140 + math.cos(a) * 122
        ry = 110 + math.sin(a) * 38
        rr = rnd.uniform(13, 20)
        rocks.append((rx, ry, rr))
    rocks.sort(key=lambda r: r[1])
    for rx, ry, rr in rocks:
        if ry > 110 and 60 < rx < 220:
            continue  # keep the front open so the water shows
        m = cv.m_ellipse((rx - rr * 1.25, ry - rr * 0.85, rx + rr * 1.25, ry + rr * 0.75))
        cv.paint(cv.dilate(m, 2), ink)
        cv.paint(m, cv.vgrad([(0, C.STONE_LIGHT), (1, C.STONE_DARK)], ry - rr, ry + rr))
        cap = P.intersect(m, cv.m_ellipse((rx - rr * 1.2, ry - rr * 1.1, rx + rr * 1.1, ry - rr * 0.15)))
        cv.paint(cap, C.SNOW)
    # Front rocks, low.
    for rx in (40, 238):
        m = cv.m_ellipse((rx - 26, 120, rx + 26, 154))
        cv.paint(cv.dilate(m, 2), ink)
        cv.paint(m, cv.vgrad([(0, C.STONE_LIGHT), (1, C.STONE_DARK)], 120, 154))
        cv.paint(P.intersect(m, cv.m_ellipse((rx - 24, 116, rx + 22, 132))), C.SNOW)
    # Steam clouds rising from the water.
    for sx in (90, 140, 190):
        steam_plume(cv, sx, 96, 80, (255, 255, 255), 170, rnd, width=16)
    # A floating wooden bucket.
    b = cv.m_poly([(126, 100), (154, 100), (150, 116), (130, 116)])
    cv.paint(cv.dilate(b, 1.6), ink)
    cv.paint(b, cv.vgrad([(0, C.WOOD_LIGHT), (1, C.WOOD)], 100, 116))
    cv.paint(cv.m_rect((127, 105, 153, 107)), C.WOOD_DARK)
    return cv.result()


def piece_lantern():
    """Stone lantern glowing beside a snowy rock and a small pine; 220 x 240."""
    W, H = 220, 240
    cv = Canvas(W, H, ss=3)
    rnd = random.Random(703)
    ink = C.INK
    # Small pine behind.
    pm = pine_shape(cv, 168, 214, 150, 90, 4)
    cv.paint(cv.dilate(pm, 2), ink)
    cv.paint(pm, cv.hgrad([(0, C.PINE_DARK), (1, C.PINE_LIGHT)], 123, 213))
    cv.paint(P.intersect(pine_snow(cv, 168, 214, 150, 90, 4), pm), C.SNOW)
    cx = 84
    glow = cv.m_circle(cx, 104, 60)
    cv.paint(cv.blur(glow, 22), (255, 190, 90, 110))
    parts = [
        (cv.m_rrect((cx - 34, 206, cx + 34, 226), 4), C.STONE),                       # foot
        (cv.m_rect((cx - 10, 150, cx + 10, 208)), C.STONE),                           # post
        (cv.m_rrect((cx - 28, 140, cx + 28, 154), 4), C.STONE_LIGHT),                 # platform
        (cv.m_rrect((cx - 22, 96, cx + 22, 142), 3), C.STONE),                        # fire box
    ]
    roof = cv.m_poly([(cx - 48, 96), (cx - 30, 76), (cx, 66), (cx + 30, 76), (cx + 48, 96), (cx + 48, 100), (cx - 48, 100)])
    knob = cv.m_circle(cx, 60, 9)
    silhouette = P.union(roof, knob, *[m for m, _ in parts])
    cv.paint(cv.blur(cv.shift(silhouette, 5, 5), 4), C.SHADOW)
    cv.paint(cv.dilate(silhouette, 2.4), ink)
    for m, col in parts:
        cv.paint(m, cv.hgrad([(0, shade(col, 0.2)), (1, shade(col, -0.25))], cx - 40, cx + 40))
    cv.paint(roof, cv.hgrad([(0, C.STONE_LIGHT), (1, C.STONE_DARK)], cx - 48, cx + 48))
    cv.paint(knob, C.STONE)
    # Lit window of the fire box.
    win = cv.m_rrect((cx - 13, 106, cx + 13, 132), 2)
    cv.paint(win, cv.rgrad((cx, 119), 20, [(0, "#fff6c0"), (0.6, C.WARM), (1, C.ORANGE)]))
    cv.paint(cv.m_rect((cx - 1.2, 106, cx + 1.2, 132)), with_alpha(C.STONE_DARK, 200))
    # Snow on roof, platform and foot.
    snow = P.union(cv.m_poly([(cx - 50, 94), (cx - 30, 72), (cx, 62), (cx + 30, 72), (cx + 50, 94), (cx + 30, 86),
                              (cx + 10, 90), (cx - 14, 84), (cx - 34, 92)]),
                   cv.m_ellipse((cx - 12, 50, cx + 12, 62)),
                   cv.m_ellipse((cx - 30, 134, cx + 30, 146)),
                   cv.m_ellipse((cx - 36, 200, cx + 36, 212)))
    cv.paint(cv.dilate(snow, 1.2), with_alpha(C.SNOW_4, 220))
    cv.paint(snow, C.SNOW)
    # Snowy rock in front and the drift.
    rock = cv.m_ellipse((130, 196, 196, 232))
    cv.paint(cv.dilate(rock, 2), ink)
    cv.paint(rock, cv.vgrad([(0, C.STONE_LIGHT), (1, C.STONE_DARK)], 196, 232))
    cv.paint(P.intersect(rock, cv.m_ellipse((130, 190, 194, 212))), C.SNOW)
    drift = P.union(cv.m_ellipse((10, 218, 210, 248)), cv.m_ellipse((0, 226, 80, 248)))
    cv.paint(P.intersect(drift, cv.m_rect((0, 0, W, H - 1))), cv.vgrad([(0, C.SNOW), (1, C.SNOW_2)], 218, 240))
    return cv.result()


def set_pieces():
    return {
        "main_object_1_1.png": piece_hut(),
        "main_object_1_2.png": piece_pool(),
        "main_object_1_3.png": piece_lantern(),
    }


def scenery_sheet(n):
    out = {
        "main_back_%d_1.png" % n: backdrop(n),
        "main_back_%d_2.png" % n: far_strip(n),
        "main_ground_%d.png" % n: ground_strip(n),
        "main_back_%d_3.png" % n: near_strip(n),
        "main_tree_%d_1.png" % n: big_tree(n, 1),
        "main_tree_%d_2.png" % n: big_tree(n, 2),
    }
    if n == 1:
        out["main_cloud_1.png"] = cloud(1)
        out["main_cloud_2.png"] = cloud(2)
    elif n == 2:
        out["main_cloud_3.png"] = cloud(3)
    return out
