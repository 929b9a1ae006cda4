"""Pictures of the game sheet: rails, kettle riders, effects and the HUD.

Sizes are in texture pixels (2 px per point). The code positions these by
their bounding boxes, so the sizes below are part of the game's geometry:

* rails: 32 px high; lengths RAIL_LENGTHS (px). The top row is the water
  surface the riders slide on.
* riders: RIDER_SIZE square, drawn upright; the code anchors them bottom-left
  and tilts them to the slope.
* waterfall: 80 x 240, anchored top-left by the code and turned 30 degrees,
  so the water leaves the top-left corner along the top edge and bends down.
"""

import math
import random

from . import palette as C
from . import paint as P
from .paint import Canvas, mix, shade, with_alpha, rgba

RAIL_HEIGHT = 32
# main_rail_5 is the long first rail; types 1 > 2 > 3 in length.
RAIL_LENGTHS = {5: 600, 1: 460, 2: 340, 3: 240}
RIDER_SIZE = 80


# ------------------------------------------------------------------ rails --

def rail(length):
    h = RAIL_HEIGHT
    cv = Canvas(length, h, ss=4)
    rnd = random.Random(1000 + length)
    wall_top = 11
    # Front wall of the wooden chute, below the water band.
    wall = cv.m_rrect((1.5, wall_top - 1, length - 1.5, h - 5), 5)
    wall = P.union(wall, cv.m_rect((1.5, wall_top - 1, length - 1.5, h - 10)))
    cv.paint(cv.dilate(wall, 1.6), C.INK)
    cv.paint(wall, cv.vgrad([(0, C.WOOD_LIGHT), (0.25, C.WOOD), (1, C.WOOD_DARK)], wall_top - 1, h - 5))
    # Rim: the lighter top face of the front board.
    rim = P.intersect(wall, cv.m_rect((0, wall_top - 1, length, wall_top + 2.2)))
    cv.paint(rim, "#f3c48f")
    # Plank seams and their lit edge.
    x = 40 + rnd.randint(0, 20)
    while x < length - 20:
        seam = P.intersect(wall, cv.m_rect((x, wall_top + 2, x + 1.2, h)))
        lit = P.intersect(wall, cv.m_rect((x + 1.2, wall_top + 2, x + 2.2, h)))
        cv.paint(seam, with_alpha(C.WOOD_DARK, 200))
        cv.paint(lit, with_alpha(C.WOOD_LIGHT, 120))
        x += 44 + rnd.randint(0, 16)
    # Rope bindings.
    x = 70
    while x < length - 40:
        band = P.intersect(wall, cv.m_rect((x, wall_top - 1, x + 7, h)))
        cv.paint(band, "#e8d7a8")
        for k in range(4):
            y0 = wall_top + 1 + k * 4.5
            cv.paint(P.intersect(band, cv.m_line([(x - 1, y0 + 3), (x + 8, y0)], 1.2)), with_alpha("#9c7d4c", 230))
        cv.paint(P.intersect(wall, cv.m_rect((x - 1, wall_top - 1, x, h))), with_alpha(C.WOOD_DARK, 150))
        x += 150
    # Icicles under the chute.
    x = 28 + rnd.randint(0, 20)
    while x < length - 20:
        ln = 3.5 + rnd.random() * 2.5
        ic = cv.m_poly([(x - 2.2, h - 6), (x + 2.2, h - 6), (x + 0.2, h - 6 + ln)])
        cv.paint(cv.dilate(ic, 0.7), with_alpha(C.SNOW_4, 220))
        cv.paint(ic, C.SNOW_1)
        x += 26 + rnd.randint(0, 30)
    # End board closing the upper end of the chute.
    end = P.intersect(wall, cv.m_rect((0, 0, 6, h)))
    cv.paint(end, with_alpha(C.WOOD_DARK, 150))
    # Water band: translucent so a kettle sitting in it shows through.
    water = cv.m_rect((0, 0, length, wall_top + 0.5))
    left_cap = cv.m_rrect((0, -6, 10, wall_top + 0.5), 4)
    water = P.union(P.subtract(water, cv.m_rect((0, 0, 5, wall_top + 1))), left_cap)
    cv.paint(water, cv.vgrad([(0, with_alpha(C.WATER_LIGHT, 235)), (0.3, with_alpha(C.WATER, 215)),
                              (1, with_alpha(C.WATER_MID, 225))], 0, wall_top))
    # Flowing foam streaks (they read as motion once the rail scrolls).
    n = length // 18
    for _ in range(n):
        fx = rnd.uniform(6, length - 10)
        fy = rnd.uniform(3, wall_top - 3)
        fl = rnd.uniform(8, 22)
        streak = cv.m_line([(fx, fy), (fx + fl, fy + rnd.uniform(-0.4, 0.4))], rnd.uniform(1.0, 1.8))
        cv.paint(P.intersect(streak, water), with_alpha(C.FOAM, rnd.randint(110, 190)))
    # Shadow where the water meets the front board.
    cv.paint(P.intersect(water, cv.m_rect((0, wall_top - 2.2, length, wall_top + 0.5))), with_alpha(C.WATER_DEEP, 120))
    # Surface highlight on the top rows, flush with the frame's top edge.
    cv.paint(P.intersect(water, cv.m_rect((0, 0, length, 1.6))), with_alpha(C.FOAM, 235))
    # Water spilling over the lower end.
    for k in range(4):
        cv.paint(cv.m_circle(length - 3 - k * 4, 3 + (k % 2) * 4, 2.4 - k * 0.3), with_alpha(C.FOAM, 200))
    return cv.result()


# ----------------------------------------------------------------- riders --

def _rider(idx, pose, phase):
    """idx 0..4; pose 'rest' | 'run' | 'jump'; phase 0..2."""
    light, base, dark = C.KETTLES[idx]
    hat = C.HATS[idx]
    S = RIDER_SIZE
    cv = Canvas(S, S, ss=4)
    ink = mix(dark, C.INK, 0.55)
    bob = {0: 0.0, 1: -1.2, 2: -0.4}[phase] if pose == "run" else (-2.0 if pose == "jump" else 0.0)

    # Steam from the spout: a few soft puffs that rise with the phase.
    def steam(puffs):
        for px, py, pr, pa in puffs:
            m = cv.m_circle(px, py, pr)
            cv.paint(cv.blur(m, 0.8), with_alpha(C.SNOW, pa))
    spout_tip = (75.5, 38 + bob)
    if pose == "jump":
        steam([(74, 27 - 2 * phase, 5.5, 170), (70, 18 - 2 * phase, 4.2, 140), (75, 10 - phase, 3.2, 110)])
    else:
        t = phase / 3.0
        steam([(75 + 1 * t, 31 - 6 * t + bob, 3.4 + 1.2 * t, int(180 - 60 * t)),
               (72 - t, 22 - 6 * t + bob, 2.6 + t, int(120 - 60 * t))])

    # Kettle body geometry.
    bx0, by0, bx1, by1 = 8, 35 + bob, 70, 78.5
    body = cv.m_ellipse((bx0, by0, bx1, by1))
    base_band = cv.m_ellipse((18, 70 + bob * 0.3, 60, 79))
    body = P.union(body, base_band)
    spout = cv.m_poly([(60, 52 + bob), (64, 62 + bob), (74, 43 + bob), (77.5, 36.5 + bob), (72.5, 35.5 + bob), (67, 44 + bob)])
    spout = P.union(spout, cv.m_circle(75, 36.5 + bob, 2.8))
    handle = P.subtract(cv.m_ellipse((1.5, 44 + bob, 17, 64 + bob)), cv.m_ellipse((5.5, 48 + bob, 14, 60 + bob)))
    silhouette = P.union(body, spout, handle)
    cv.paint(cv.dilate(silhouette, 2.0), ink)
    cv.paint(handle, dark)
    cv.paint(spout, cv.lgrad((62, 36), (76, 60), [(0, light), (0.5, base), (1, dark)]))
    cv.paint(cv.m_ellipse((70.5, 34 + bob, 78, 39.5 + bob)), shade(dark, -0.2))
    cv.paint(body, cv.rgrad((28, 47 + bob), (46, 40), [(0, light), (0.45, base), (1, dark)]))
    cv.paint(P.intersect(base_band, cv.m_rect((0, 73 + bob * 0.3, S, S))), with_alpha(shade(dark, -0.2), 160))
    # Decorative band around the belly.
    belt = P.intersect(body, P.subtract(cv.m_ellipse((4, 46 + bob, 74, 72 + bob)), cv.m_ellipse((4, 50 + bob, 74, 76 + bob))))
    cv.paint(belt, with_alpha(shade(dark, -0.1), 150))

    # Opening at the top of the kettle.
    rim_box = (19, 30 + bob, 59, 43 + bob)
    cv.paint(cv.dilate(cv.m_ellipse(rim_box), 1.6), ink)
    cv.paint(cv.m_ellipse(rim_box), shade(light, 0.35))
    inner = cv.m_ellipse((22, 32 + bob, 56, 41.5 + bob))
    cv.paint(inner, "#3a2d45")

    # Rider: torso in a puffy jacket, head with a knit beanie.
    rb = bob * 1.3 + (-1.5 if pose == "jump" else 0.0)
    torso = cv.m_rrect((26, 24 + rb, 52, 41 + rb), 8)
    jacket = shade(hat, -0.15)
    cv.paint(cv.dilate(torso, 1.6), ink)
    cv.paint(torso, cv.vgrad([(0, shade(jacket, 0.25)), (1, shade(jacket, -0.3))], 24 + rb, 41 + rb))
    # Arms: raised in a jump, otherwise holding the rim.
    if pose == "jump":
        lift = (0.0, -2.5, 0.0)[phase] if phase < 3 else 0
        arms = [((29, 29 + rb), (18, 13 + rb + lift)), ((49, 29 + rb), (60, 13 + rb - lift))]
        for (a, b) in arms:
            cv.paint(cv.dilate(cv.m_line([a, b], 6), 1.5), ink)
            cv.paint(cv.m_line([a, b], 6), jacket)
        mitts = [(18, 12 + rb + lift), (60, 12 + rb - lift)]
    else:
        mitts = [(23.5, 36.5 + bob), (54.5, 36.5 + bob)]
    # Head.
    hx, hy, hr = 40, 19 + rb, 11.5
    head = cv.m_circle(hx, hy, hr)
    cv.paint(cv.dilate(head, 1.6), ink)
    cv.paint(head, cv.rgrad((hx - 3, hy - 4), hr * 1.3, [(0, "#ffe8d6"), (0.7, C.SKIN), (1, C.SKIN_SHADE)]))
    # Cheeks and face, looking ahead (to the right).
    cv.paint(cv.blur(cv.m_ellipse((hx - 8, hy + 2, hx - 3, hy + 5.5)), 0.6), with_alpha(C.CHEEK, 170))
    cv.paint(cv.blur(cv.m_ellipse((hx + 5, hy + 2, hx + 10, hy + 5.5)), 0.6), with_alpha(C.CHEEK, 170))
    if pose == "jump":
        # Wide eyes and an open smile.
        for ex in (hx - 3.2, hx + 4.8):
            cv.paint(cv.m_ellipse((ex - 1.5, hy - 2.8, ex + 1.5, hy + 1.2)), C.INK)
            cv.paint(cv.m_circle(ex + 0.5, hy - 1.8, 0.6), C.SNOW)
        mouth = cv.m_ellipse((hx - 1, hy + 3.2, hx + 4.5, hy + 7.5))
        cv.paint(mouth, "#8f3a4a")
        cv.paint(P.intersect(mouth, cv.m_ellipse((hx, hy + 5.6, hx + 3.6, hy + 8.2))), "#ff8f8f")
    elif pose == "rest":
        for ex in (hx - 3.2, hx + 4.8):
            cv.paint(cv.m_ellipse((ex - 1.3, hy - 2.2, ex + 1.3, hy + 1.2)), C.INK)
            cv.paint(cv.m_circle(ex + 0.4, hy - 1.4, 0.5), C.SNOW)
        cv.paint(cv.m_line(P.bezier((hx - 0.5, hy + 4), (hx + 0.8, hy + 6), (hx + 2.8, hy + 6), (hx + 4, hy + 4), 8), 1.2), C.INK)
    else:
        # Happy closed eyes (^ ^) while sliding.
        for ex in (hx - 3.2, hx + 4.8):
            cv.paint(cv.m_line([(ex - 2, hy + 0.5), (ex, hy - 1.8), (ex + 2, hy + 0.5)], 1.3), C.INK)
        cv.paint(cv.m_line(P.bezier((hx - 0.5, hy + 4), (hx + 0.8, hy + 6.5), (hx + 2.8, hy + 6.5), (hx + 4, hy + 4), 8), 1.2), C.INK)
    # Beanie with a folded brim and a pompom.
    dome = P.intersect(cv.m_circle(hx, hy + 1, hr + 1.2), cv.m_rect((0, 0, S, hy - 5)))
    brim = cv.m_rrect((hx - hr - 1.5, hy - 8, hx + hr + 1.5, hy - 3.8), 2)
    pom_y = hy - hr - 2.5 + (phase - 1) * 0.8 if pose != "rest" else hy - hr - 2.5
    pom = cv.m_circle(hx - 1 - (2 if pose == "run" else 0), pom_y, 4.2)
    beanie = P.union(dome, brim, pom)
    cv.paint(cv.dilate(beanie, 1.5), ink)
    cv.paint(dome, cv.vgrad([(0, shade(hat, 0.25)), (1, shade(hat, -0.1))], hy - hr - 2, hy - 5))
    # Knit ribs.
    for k in range(-3, 4):
        cv.paint(P.intersect(dome, cv.m_line([(hx + k * 3.2, hy - hr - 2), (hx + k * 3.6, hy - 6)], 0.8)),
                 with_alpha(shade(hat, -0.3), 120))
    cv.paint(brim, shade(hat, 0.35))
    cv.paint(pom, cv.rgrad((hx - 2, pom_y - 1.5), 5, [(0, C.SNOW), (1, C.SNOW_2)]))
    # Scarf: a band at the neck and a tail streaming back.
    sy = hy + hr - 1.5
    scarf = cv.m_rrect((hx - 9, sy - 1, hx + 9, sy + 4), 2)
    sway = [0.0, 2.0, -1.5][phase]
    if pose == "jump":
        tail_pts = [(hx - 7, sy + 2), (hx - 13, sy - 2 + sway), (hx - 20, sy - 6 + sway)]
    else:
        tail_pts = [(hx - 7, sy + 2), (hx - 13, sy + 0.5 + sway), (hx - 21, sy - 1 + sway * 1.6)]
    tail = cv.m_line(tail_pts, 4.2)
    sc = P.union(scarf, tail)
    scarf_c = C.SCARVES[idx]
    cv.paint(cv.dilate(sc, 1.3), ink)
    cv.paint(sc, scarf_c)
    for k in range(3):
        cv.paint(P.intersect(sc, cv.m_rect((hx - 6 + k * 6, sy - 2, hx - 4 + k * 6, sy + 6))), with_alpha(C.SNOW, 150))

    # Front half of the rim, over the torso, so the rider sits inside.
    front_rim = P.subtract(cv.m_ellipse(rim_box), cv.m_rect((0, 0, S, 36.5 + bob)))
    front_rim = P.subtract(front_rim, cv.m_ellipse((22, 32 + bob, 56, 40.5 + bob)))
    cv.paint(front_rim, shade(light, 0.35))
    cv.paint(P.subtract(cv.m_ellipse((20, 31 + bob, 58, 44.5 + bob)), cv.m_ellipse(rim_box)), with_alpha(ink, 140))
    # Mittens.
    for mx, my in mitts:
        m = cv.m_circle(mx, my, 3.8)
        cv.paint(cv.dilate(m, 1.3), ink)
        cv.paint(m, shade(hat, 0.15))
    # Gloss on the kettle.
    cv.paint(cv.blur(cv.m_ellipse((15, 45 + bob, 31, 53 + bob)), 1.0), with_alpha(C.SNOW, 170))
    cv.paint(cv.m_circle(34.5, 47 + bob, 1.6), with_alpha(C.SNOW, 200))
    cv.paint(P.intersect(body, cv.blur(cv.m_ellipse((40, 68 + bob, 80, 90)), 3)), with_alpha(C.INK, 60))
    return cv.result()


def riders():
    out = {}
    for i in range(5):
        n = i + 1
        out["main_player%d_1.png" % n] = _rider(i, "rest", 0)
        for k in range(3):
            out["main_player%d_run_%d.png" % (n, k + 1)] = _rider(i, "run", k)
        for k in range(2):
            out["main_player%d_jump_%d.png" % (n, k + 1)] = _rider(i, "jump", k)
    return out


# ---------------------------------------------------------------- effects --

def spray(phase):
    w, h = 60, 40
    cv = Canvas(w, h, ss=4)
    rnd = random.Random(77 + phase)
    # A foamy wake along the top, droplets thrown back and up.
    crest = []
    for i in range(9):
        x = 6 + i * 6 + rnd.uniform(-1.5, 1.5)
        y = 9 + math.sin(i * 1.3 + phase * 2.0) * 2.0
        r = 4.5 + rnd.uniform(-1, 1.5) - i * 0.15
        crest.append(cv.m_circle(x, y, r))
    foam = P.union(*crest)
    cv.paint(cv.dilate(foam, 1.2), with_alpha(C.WATER_MID, 170))
    cv.paint(foam, cv.vgrad([(0, C.FOAM), (1, with_alpha(C.WATER_LIGHT, 230))], 2, 16))
    for _ in range(12):
        x = rnd.uniform(3, 40)
        y = rnd.uniform(16, 36) if rnd.random() < 0.6 else rnd.uniform(2, 8)
        r = rnd.uniform(1.0, 2.3)
        cv.paint(cv.m_circle(x, y, r), with_alpha(C.FOAM, rnd.randint(170, 240)))
    for _ in range(5):
        x = rnd.uniform(8, 50)
        y = rnd.uniform(14, 24)
        cv.paint(cv.blur(cv.m_circle(x, y, rnd.uniform(3, 5)), 1.5), with_alpha(C.SNOW, 110))
    return cv.result()


def waterfall(phase):
    w, h = 80, 240
    cv = Canvas(w, h, ss=3)
    # Centre line: leaves the top-left corner along the top edge (the slope),
    # then bends down; widths grow as the sheet falls.
    centre = P.bezier((0, 7), (34, 7), (56, 40), (60, 236), 60)

    def edge(side, wt, wb):
        pts = []
        n = len(centre)
        for i, (x, y) in enumerate(centre):
            j = min(n - 1, i + 1)
            k = max(0, i - 1)
            tx, ty = centre[j][0] - centre[k][0], centre[j][1] - centre[k][1]
            ln = math.hypot(tx, ty) or 1.0
            nx, ny = -ty / ln, tx / ln
            half = (wt + (wb - wt) * (i / (n - 1))) / 2.0
            pts.append((x + side * nx * half, y + side * ny * half))
        return pts

    left = edge(1, 14, 30)
    right = edge(-1, 14, 30)
    sheet = cv.m_poly(left + right[::-1])
    sheet = P.intersect(sheet, cv.m_rect((0, 0, w, h)))
    fade = cv.vgrad([(0, (255, 255, 255, 255)), (0.72, (255, 255, 255, 255)), (1, (255, 255, 255, 0))])
    sheet_f = P.intersect(sheet, fade.getchannel("A"))
    cv.paint(sheet_f, cv.hgrad([(0, with_alpha(C.WATER_LIGHT, 225)), (0.5, with_alpha(C.WATER, 210)),
                                (1, with_alpha(C.WATER_MID, 215))], 0, 80))
    # Falling streaks, shifted by a third of their period each frame.
    period = 64.0
    for lane in range(-3, 4):
        u = lane / 3.5
        pts = [(x + u * 5, y) for x, y in edge(1, 14 * u, 30 * u)]
        off = (phase * period / 3.0 + lane * 11) % period
        segs = []
        acc = 0.0
        for i in range(1, len(pts)):
            x0, y0 = pts[i - 1]
            x1, y1 = pts[i]
            acc += math.hypot(x1 - x0, y1 - y0)
            if ((acc + off) % period) < period * 0.6:
                segs.append(cv.m_line([(x0, y0), (x1, y1)], 2.2 if lane % 2 else 1.4))
        if segs:
            cv.paint(P.intersect(cv.blur(P.union(*segs), 0.8), sheet_f), with_alpha(C.FOAM, 130))
    # Edge light along the upper side of the sheet.
    cv.paint(P.intersect(cv.m_line(left, 2.2), sheet_f), with_alpha(C.FOAM, 200))
    # Mist where the water breaks up.
    rnd = random.Random(31 + phase)
    for _ in range(9):
        x = 60 + rnd.uniform(-14, 12)
        y = 205 + rnd.uniform(-14, 20)
        cv.paint(cv.blur(cv.m_circle(x, y, rnd.uniform(6, 10)), 4), with_alpha(C.SNOW, rnd.randint(70, 120)))
    for _ in range(10):
        x = 60 + rnd.uniform(-18, 16)
        y = 190 + rnd.uniform(-10, 40)
        cv.paint(cv.m_circle(x, y, rnd.uniform(0.8, 1.8)), with_alpha(C.FOAM, 200))
    return cv.result()


def smoke():
    w, h = 400, 300
    cv = Canvas(w, h, ss=1)
    rnd = random.Random(5)
    m = cv.mask()
    for _ in range(14):
        x = rnd.uniform(110, 290)
        y = rnd.uniform(95, 205)
        r = rnd.uniform(38, 66)
        P.circle(m, x, y, r)
    m = P.blur(m, 26)
    soft = m.point(lambda v: int(min(255, v * 1.1)))
    cv.paint(soft, cv.vgrad([(0, (255, 255, 255, 215)), (0.6, (246, 250, 255, 190)), (1, (214, 228, 244, 150))]))
    # A few brighter wisps inside.
    w2 = cv.mask()
    for _ in range(6):
        x = rnd.uniform(140, 260)
        y = rnd.uniform(110, 170)
        P.circle(w2, x, y, rnd.uniform(18, 30))
    cv.paint(P.blur(w2, 16), (255, 255, 255, 110))
    return cv.result()


def splash(i):
    """Frame i (1..8) of a splash: a ring that opens and droplets that fly out."""
    S = 120
    cv = Canvas(S, S, ss=3)
    t = (i - 1) / 7.0
    cx, cy = 60, 74
    fade = 1.0 - max(0.0, (t - 0.45) / 0.55)
    # Ring.
    r = 10 + 38 * t
    ring = P.subtract(cv.m_ellipse((cx - r, cy - r * 0.45, cx + r, cy + r * 0.45)),
                      cv.m_ellipse((cx - r * 0.8, cy - r * 0.32, cx + r * 0.8, cy + r * 0.34)))
    cv.paint(ring, with_alpha(C.WATER_LIGHT, int(220 * fade)))
    # Crown of water.
    crown_h = 34 * math.sin(min(1.0, t * 1.6) * math.pi) + 2
    pts = []
    n = 9
    for k in range(n + 1):
        a = k / n
        x = cx - r * 0.8 + a * r * 1.6
        yy = cy - crown_h * (0.55 + 0.45 * abs(math.sin(a * math.pi * 3)))
        pts.append((x, yy))
    crown = cv.m_poly([(cx - r * 0.85, cy)] + pts + [(cx + r * 0.85, cy)])
    cv.paint(cv.dilate(crown, 1.2), with_alpha(C.WATER_MID, int(200 * fade)))
    cv.paint(crown, cv.vgrad([(0, with_alpha(C.FOAM, int(240 * fade))), (1, with_alpha(C.WATER, int(200 * fade)))], cy - 40, cy))
    # Droplets on ballistic paths.
    rnd = random.Random(9)
    for k in range(12):
        ang = math.pi * (0.15 + 0.7 * rnd.random())
        sp = 40 + 30 * rnd.random()
        x = cx + math.cos(ang) * sp * t * 1.2
        y = cy - math.sin(ang) * sp * t * 1.4 + 70 * t * t
        if 4 < x < S - 4 and 4 < y < S - 4:
            cv.paint(cv.m_circle(x, y, 2.6 - 1.2 * t), with_alpha(C.FOAM, int(235 * fade)))
    return cv.result()


def effects():
    out = {}
    for i in range(1, 9):
        out["main_effect_%d.png" % i] = splash(i)
    out["main_effect_smoke.png"] = smoke()
    out["main_effect_spray_1.png"] = spray(0)
    out["main_effect_spray_2.png"] = spray(1)
    for k in range(3):
        out["main_effect_waterfall_%d.png" % (k + 1)] = waterfall(k)
    return out


# -------------------------------------------------------------------- HUD --

def snow_cap(cv, x0, x1, y, depth, rnd, drips=True):
    """A soft ridge of snow lying along y between x0 and x1."""
    pts = [(x0 - 2, y + depth * 0.4)]
    x = x0
    while x <= x1:
        pts.append((x, y - depth * (0.25 + 0.35 * rnd.random())))
        x += 10
    pts.append((x1 + 2, y + depth * 0.4))
    bottom = []
    x = x1
    while x >= x0:
        d = depth * (0.5 + 0.5 * rnd.random())
        if drips and rnd.random() < 0.25:
            d += depth * 0.9
        bottom.append((x, y + d))
        x -= 9
    m = cv.m_poly(pts + bottom)
    m = cv.blur(m, 0.6)
    m = m.point(lambda v: 255 if v > 128 else v * 2)
    return m


def frame_distance():
    w, h = 260, 88
    cv = Canvas(w, h, ss=4)
    rnd = random.Random(3)
    board = cv.m_rrect((5, 14, w - 5, h - 6), 18)
    cv.paint(cv.blur(cv.shift(board, 0, 3), 2), C.SHADOW)
    cv.paint(cv.dilate(board, 2.6), C.INK)
    cv.paint(board, cv.vgrad([(0, "#b77a4b"), (1, "#7a4529")], 14, h - 6))
    # Wood grain.
    for k in range(5):
        y = 26 + k * 10 + rnd.uniform(-2, 2)
        pts = [(x, y + math.sin(x * 0.05 + k) * 1.5) for x in range(10, w - 9, 6)]
        cv.paint(P.intersect(board, cv.m_line(pts, 1.0)), with_alpha("#5b321e", 90))
    inner = cv.m_rrect((13, 22, w - 13, h - 14), 12)
    ring = P.subtract(inner, cv.m_rrect((15, 24, w - 15, h - 16), 10))
    cv.paint(ring, with_alpha("#e8b483", 150))
    cv.paint(cv.m_rrect((15, 24, w - 15, h - 16), 10), with_alpha("#3a2030", 70))
    # Nails.
    for nx in (24, w - 24):
        cv.paint(cv.m_circle(nx, 55, 3.2), "#5b4a52")
        cv.paint(cv.m_circle(nx - 0.8, 54.2, 1.2), "#d8ccd0")
    cap = snow_cap(cv, 12, w - 12, 16, 7, rnd)
    cv.paint(cv.dilate(cap, 1.4), with_alpha(C.SNOW_4, 220))
    cv.paint(cap, cv.vgrad([(0, C.SNOW), (1, C.SNOW_2)], 6, 26))
    return cv.result()


def round_button(size, top, bottom, ring="#ffffff"):
    cv = Canvas(size, size, ss=4)
    c = size / 2.0
    r = size / 2.0 - 4
    disc = cv.m_circle(c, c, r)
    cv.paint(cv.blur(cv.shift(disc, 0, 2.5), 2), C.SHADOW)
    cv.paint(cv.dilate(disc, 2.4), C.INK)
    cv.paint(disc, cv.vgrad([(0, top), (1, bottom)], c - r, c + r))
    cv.paint(P.subtract(disc, cv.m_circle(c, c, r - 3)), with_alpha(ring, 200))
    gloss = P.intersect(cv.m_ellipse((c - r * 0.75, c - r * 0.88, c + r * 0.75, c - r * 0.05)), disc)
    cv.paint(cv.blur(gloss, 1), (255, 255, 255, 70))
    return cv


def frame_pause():
    cv = round_button(80, C.TEAL, C.TEAL_DARK)
    bars = P.union(cv.m_rrect((28, 24, 36, 56), 3), cv.m_rrect((44, 24, 52, 56), 3))
    cv.paint(cv.dilate(bars, 1.6), with_alpha(C.INK, 200))
    cv.paint(bars, C.SNOW)
    return cv.result()


def tap_to_start():
    # The prompt stands on the help panel's top edge, scaled with it, and on a
    # short window that edge is high: the letters sit in the lower part of
    # the frame, so the frame's empty top may pass under the distance sign
    # while the words keep clear of it.
    w, h = 480, 100
    cy = 66
    cv = Canvas(w, h, ss=3)
    glow = cv.m_rrect((40, cy - 26, w - 40, h - 4), 24)
    cv.paint(cv.blur(glow, 8), (20, 30, 70, 90))
    P.styled_text(cv, (w / 2, cy), "TAP TO START", 48, C.SNOW, C.BLUE_BTN_DARK, 4,
                  shadow=(20, 20, 50, 140), shadow_off=(0, 3), shadow_blur=2,
                  highlight=None)
    m = cv.m_text((w / 2, cy), "TAP TO START", 48, anchor="mm")
    band = cv.vgrad([(0, (255, 255, 255, 0)), (0.55, (255, 255, 255, 0)), (0.56, (200, 230, 255, 255)),
                     (1, (160, 205, 250, 255))], cy - 30, cy + 30)
    cv.paint(m, band)
    return cv.result()


def hud():
    return {
        "main_frame_distance.png": frame_distance(),
        "main_frame_pause.png": frame_pause(),
        "main_taptostart.png": tap_to_start(),
    }


def rails():
    return {"main_rail_%d.png" % k: rail(v) for k, v in sorted(RAIL_LENGTHS.items())}
