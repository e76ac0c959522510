"""The 18 costumes: every clothing picture is drawn in the frame of the part it dresses.

A layer function takes (canvas, part field); the canvas is darkened for the back limbs.
"""
import math
import random

import body
import geom
from materials import shaded, scatter
from svgkit import darker, lighter

OUT = "#1e1a24"
HEAD = body.outline("head")
SKULL = (0.04, 0.26)  # centre of the skull in the head's frame


# --- toolkit ---------------------------------------------------------------------------------

def P(field):
    return body.outline(body.kind_of(field))


def G(field, d=0.018):
    return geom.offset(P(field), d)


def HG(d=0.03):
    return geom.offset(HEAD, d)


def garment(cv, poly, col, det=None, sw=3.0, hl=True, d=None, shade=None):
    if not poly or len(poly) < 3:
        return poly
    shaded(cv, poly, shade or darker(col, 0.74), col, lighter(col, 0.42) if hl else None, d=d, hl_w=2.2, hl_op=0.8)
    if det:
        det(cv, poly)
    cv.poly(poly, stroke=OUT, sw=sw)
    return poly


def flat(cv, poly, col, sw=2.2, stroke=OUT, fo=None):
    if poly and len(poly) >= 3:
        cv.poly(poly, fill=col, stroke=stroke, sw=sw if stroke else None, fo=fo)
    return poly


def lines_in(cv, poly, segs, col, sw, margin=0.008, so=None, dash=None):
    pieces = []
    for s in segs:
        pieces += geom.clip_polyline(s, poly, margin)
    cv.lines(pieces, col, sw, so=so, dash=dash)


def band(poly, y0, y1):
    return geom.cut(poly, ymin=y0, ymax=y1)


def vband(poly, x0, x1):
    return geom.cut(poly, xmin=x0, xmax=x1)


def across(y, x0=-0.6, x1=0.6):
    return [(x0, y), (x1, y)]


def down(x, y0=-1.0, y1=0.8):
    return [(x, y0), (x, y1)]


def plaid(cv, poly, dark, light, step=0.075):
    x0, y0, x1, y1 = geom.bbox([poly])
    v = [down(x0 + step * (k + 0.5), y0 - 0.1, y1 + 0.1) for k in range(int((x1 - x0) / step) + 1)]
    h = [across(y0 + step * (k + 0.5), x0 - 0.1, x1 + 0.1) for k in range(int((y1 - y0) / step) + 1)]
    lines_in(cv, poly, v + h, dark, 4.6, so=0.55)
    lines_in(cv, poly, [[(a[0] + 0.028, a[1]), (b[0] + 0.028, b[1])] for a, b in v] +
             [[(a[0], a[1] + 0.028), (b[0], b[1] + 0.028)] for a, b in h], light, 1.1, so=0.6)


def dots(cv, pts, r, col, stroke=OUT, sw=1.2):
    for p in pts:
        cv.circle(p, r, fill=col, stroke=stroke, sw=sw)


def star(c, r0, r1, n=5, deg=90):
    return [(c[0] + (r0 if k % 2 == 0 else r1) * math.cos(math.radians(deg + 180.0 * k / n)),
             c[1] + (r0 if k % 2 == 0 else r1) * math.sin(math.radians(deg + 180.0 * k / n))) for k in range(2 * n)]


def notch(poly, x0, y0, y1):
    """The polygon with everything right of x0 between y0 and y1 cut away (an opening at the front)."""
    out = []
    for p in geom.resample(poly, 0.004):
        if y0 < p[1] < y1 and p[0] > x0:
            out.append((x0, p[1]))
        else:
            out.append(p)
    return out


def fur(cv, poly, col, seed, n=None):
    rng = random.Random(seed)
    area = geom.offset(poly, -0.012)
    if len(area) < 3:
        return
    k = n or int(abs(geom.area(poly)) / 0.0012) + 3
    arcs = []
    for c in scatter(area, k, rng, 0.0):
        a = rng.uniform(0, 6.28)
        arcs.append([(c[0] + 0.014 * math.cos(a + t), c[1] + 0.014 * math.sin(a + t)) for t in (0, 0.8, 1.6, 2.4)])
    cv.lines(arcs, col, 1.3, so=0.8)


def bumps(poly, r, step, seed=1, jit=0.3):
    """Scalloped version of a polygon (fur trim, clouds)."""
    rng = random.Random(seed)
    pts = geom.resample(geom.ccw(poly), step)
    ns = geom.normals(pts)
    out = []
    for i, (p, n) in enumerate(zip(pts, ns)):
        out.append(geom.add(p, geom.mul(n, r * (1 if i % 2 else -0.3) * (1 + rng.uniform(-jit, jit)))))
    return geom.catmull(out, 4)


def ragged(poly, ymax, depth, step, seed=2):
    """Zigzag the part of the outline below ymax (tattered hems)."""
    rng = random.Random(seed)
    out = []
    for i, p in enumerate(geom.resample(poly, step)):
        if p[1] < ymax:
            out.append((p[0], p[1] + (depth * rng.uniform(0.4, 1.0) if i % 2 else 0)))
        else:
            out.append(p)
    return out


def limb_len(field):
    a, ra, b, rb = body.CAPS[body.kind_of(field)]
    return b[1] - rb  # lowest point (negative)


def skirt(d, bottom, flare=0.03):
    hp = geom.offset(body.outline("hips"), d)
    hem = [(-0.27 - flare * 1.5, bottom - 0.02), (-0.1, bottom + 0.015), (0.1, bottom + 0.025),
           (0.25 + flare, bottom + 0.01)]
    return geom.hull(hp + geom.catmull(hem, 6, False) + [(-0.28, -0.1), (0.27, -0.1)])


# --- shared pieces ----------------------------------------------------------------------------

def sleeve(col, cuff=None, cuff_h=0.07, det=None, grow=0.02, ymin=None):
    def f(cv, field):
        poly = G(field, grow)
        if ymin is not None:
            poly = geom.cut(poly, ymin=ymin)

        def dd(c, p):
            if det:
                det(c, p)
            if cuff:
                lo = geom.bbox([p])[1]
                flat(c, band(geom.offset(p, 0.008), lo - 0.1, lo + cuff_h + 0.02), cuff)
        garment(cv, poly, col, dd)
    return f


def trousers_hips(col, belt=None, buckle=None, det=None):
    def f(cv, field):
        poly = G(field, 0.02)

        def dd(c, p):
            if det:
                det(c, p)
            lines_in(c, p, [[(0.02, 0.02), (0.06, -0.14)]], darker(col, 0.6), 1.6)
            if belt:
                b = flat(c, band(geom.offset(p, 0.006), 0.085, 0.5), belt)
                if buckle and b:
                    flat(c, geom.blob([(0.17, 0.16), (0.25, 0.16), (0.25, 0.08), (0.17, 0.08)], 2), buckle, 1.6)
        garment(cv, poly, col, dd)
    return f


def leg(col, det=None, grow=0.02):
    def f(cv, field):
        garment(cv, G(field, grow), col, det)
    return f


def seam(col):
    def d(cv, p):
        lines_in(cv, p, [down(-0.075)], lighter(col, 0.45), 1.3, dash="3 2.5", so=0.8)
    return d


def shin_with_boot(trouser, boot, top=-0.3, cuff=None, det=None, boot_det=None):
    def f(cv, field):
        garment(cv, G(field, 0.02), trouser, det)
        b = garment(cv, geom.cut(G(field, 0.03), ymax=top), boot, boot_det)
        if cuff and b:
            flat(cv, band(geom.offset(b, 0.006), top - 0.07, top + 0.1), cuff)
    return f


def shoe(col, sole="#2b2830", laces=None, det=None, grow=0.022, sole_h=0.045):
    def f(cv, field):
        poly = G(field, grow)

        def dd(c, p):
            lo = geom.bbox([p])[1]
            flat(c, band(geom.offset(p, 0.006), lo - 0.1, lo + sole_h), sole, 1.8)
            if laces:
                lines_in(c, p, [[(0.05 + 0.05 * k, 0.05 - 0.03 * k), (0.1 + 0.05 * k, 0.0 - 0.03 * k)]
                                for k in range(3)], laces, 1.8, 0.0)
            if det:
                det(c, p)
        garment(cv, poly, col, dd)
    return f


def glove(col, cuff=None, det=None):
    def f(cv, field):
        poly = G(field, 0.018)

        def dd(c, p):
            lines_in(c, p, [[(0.03, -0.055), (0.07, -0.12)]], darker(col, 0.55), 1.5)
            if det:
                det(c, p)
        garment(cv, poly, col, dd)
        if cuff:
            garment(cv, geom.blob([(-0.1, 0.09), (0.1, 0.09), (0.12, -0.03), (-0.11, -0.03)], 3), cuff)
    return f


def chest_basic(col, det=None, grow=0.022):
    def f(cv, field):
        garment(cv, G(field, grow), col, det)
    return f


def buttons(xs_ys, col="#e8c24a", r=0.014):
    def d(cv, p):
        dots(cv, xs_ys, r, col)
    return d


def both(*fs):
    def d(cv, p):
        for f in fs:
            if f:
                f(cv, p)
    return d


def collar(col, y=0.55, grow=0.03):
    def d(cv, p):
        flat(cv, geom.cut(geom.offset(P("chest"), grow), ymin=y), col)
    return d


def front_strip(col, x=0.15, ymin=None, ymax=None):
    def d(cv, p):
        flat(cv, geom.cut(geom.offset(p, 0.004), xmin=x, ymin=ymin, ymax=ymax), col)
    return d


def bands_at(col, ys, h=0.035, stroke=OUT):
    def d(cv, p):
        for y in ys:
            flat(cv, band(geom.offset(p, 0.004), y - h / 2, y + h / 2), col, 1.6, stroke)
    return d


def plaid_det(dark, light):
    def d(cv, p):
        plaid(cv, p, dark, light)
    return d


# --- the skins ---------------------------------------------------------------------------------

class Skin:
    def __init__(self, name, layers):
        self.name = name
        self.folder = name.lower().replace(" ", "-").replace(".", "")
        self.layers = layers


def limbs(**kw):
    """Expands arm/leg keys to both sides: upperArm=f gives backUpperArm and frontUpperArm."""
    out = {}
    for k, v in kw.items():
        if k[0].islower() and ("back" + k[0].upper() + k[1:]) in body.FIELD:
            out["back" + k[0].upper() + k[1:]] = v
            out["front" + k[0].upper() + k[1:]] = v
        else:
            out[k] = v
    return out


# 1 Sir Don Digidon ----------------------------------------------------------------------------
STEEL = "#bcc6d0"
STEEL_D = "#8a96a3"
ROYAL = "#3f7ee0"
GOLD = "#e8c24a"


def lames(ys, col=STEEL_D):
    def d(cv, p):
        lines_in(cv, p, [across(y) for y in ys], darker(col, 0.7), 1.8)
        lines_in(cv, p, [across(y - 0.012) for y in ys], "#eef2f6", 1.1, so=0.9)
    return d


def knight_helm(cv, field):
    # plume first so the helm covers its root
    plume = geom.blob([(-0.02, 0.5), (-0.12, 0.66), (-0.3, 0.78), (-0.44, 0.74), (-0.3, 0.7), (-0.16, 0.6),
                       (-0.12, 0.5)], 8)
    garment(cv, plume, "#d4443a", lambda c, p: lines_in(c, p, [[(-0.05, 0.55), (-0.2, 0.68), (-0.36, 0.74)]],
                                                         "#9e2b24", 1.6))
    helm = geom.cut(HG(0.04), xmax=0.31, ymin=-0.05)

    def dd(c, p):
        flat(c, geom.cut(p, ymin=0.262, ymax=0.318, xmin=0.09), "#1a1820", 1.2)
        lines_in(c, p, [[(0.305, 0.5), (0.305, -0.1)]], "#eef2f6", 1.4)
        dots(c, [(0.2, 0.16), (0.25, 0.16), (0.2, 0.1), (0.25, 0.1), (0.2, 0.04), (0.25, 0.04)], 0.011, "#1a1820",
             None)
        lines_in(c, p, [across(0.2, -0.5, 0.05)], STEEL_D, 1.6)
        dots(c, [(-0.12, 0.2), (-0.02, 0.2)], 0.013, STEEL_D)
    garment(cv, helm, STEEL, dd)


def pauldron(cv, field):
    garment(cv, G(field, 0.02), STEEL, lames([-0.3, -0.45]))
    pad = geom.cut(geom.ellipse((0.0, -0.04), 0.16, 0.16), ymin=-0.2)
    garment(cv, pad, STEEL, lames([-0.06, -0.13]))


def gauntlet(cv, field):
    def dd(c, p):
        lines_in(c, p, [across(y) for y in (-0.06, -0.11, -0.16)], STEEL_D, 1.5)
    garment(cv, G(field, 0.02), STEEL, dd)
    garment(cv, geom.blob([(-0.1, 0.09), (0.1, 0.09), (0.125, -0.04), (-0.115, -0.04)], 3), STEEL,
            lambda c, p: dots(c, [(0.0, 0.03)], 0.012, STEEL_D))


def greave(cv, field):
    garment(cv, G(field, 0.022), STEEL, both(lames([-0.25, -0.45]),
                                              lambda c, p: lines_in(c, p, [down(0.04)], "#eef2f6", 1.4)))
    garment(cv, geom.circle((0.0, 0.0), 0.12), STEEL, lambda c, p: dots(c, [(0.0, 0.0)], 0.02, STEEL_D))


def tabard_chest(cv, field):
    garment(cv, G(field, 0.024), STEEL, both(
        lambda c, p: lines_in(c, p, [[(0.1, 0.62), (0.24, 0.3)]], "#eef2f6", 1.6),
        collar(STEEL_D, 0.56, 0.032)))
    t = garment(cv, geom.cut(G(field, 0.03), ymax=0.32), ROYAL, lambda c, p: flat(c, star((0.1, 0.14), 0.07, 0.03),
                                                                                   GOLD, 1.2))
    if t:
        lines_in(cv, t, [across(0.3)], GOLD, 2.2)


KNIGHT = Skin("Sir Don Digidon", limbs(
    hips=trousers_hips(STEEL, belt="#6e4424", buckle=GOLD, det=lames([-0.03, -0.1])),
    spine=chest_basic(STEEL, lames([0.05, 0.15, 0.25, 0.35])),
    chest=tabard_chest,
    thigh=leg(STEEL, both(lames([-0.2, -0.4, -0.6]), lambda c, p: lines_in(c, p, [down(0.05)], "#eef2f6", 1.4))),
    shin=greave,
    foot=shoe(STEEL, sole="#4a525c", det=lames([])),
    frontHead=knight_helm,
    upperArm=pauldron,
    hand=gauntlet,
))
# sabaton plates
KNIGHT.layers["backFoot"] = KNIGHT.layers["frontFoot"] = shoe(STEEL, sole="#4a525c", det=lambda c, p: lines_in(
    c, p, [[(x, 0.2), (x + 0.03, -0.3)] for x in (0.1, 0.17, 0.24)], STEEL_D, 1.6))

# 2 Santa --------------------------------------------------------------------------------------
SANTA_RED = "#d4443a"
FUR = "#f4f1ea"
BOOT = "#2b2830"


def fur_piece(cv, poly, seed=3):
    if poly and len(poly) > 3:
        garment(cv, poly, FUR, lambda c, p: fur(c, p, "#cfc8ba", seed), hl=False)


def santa_chest(cv, field):
    garment(cv, G(field, 0.024), SANTA_RED)
    fur_piece(cv, geom.cut(G(field, 0.032), xmin=0.16), 4)
    fur_piece(cv, geom.cut(G(field, 0.04), ymin=0.56), 5)


def santa_spine(cv, field):
    garment(cv, G(field, 0.022), SANTA_RED, lambda c, p: fur_piece(c, geom.cut(geom.offset(p, 0.01), xmin=0.1), 6))
    b = flat(cv, band(G(field, 0.03), 0.07, 0.2), BOOT, 2.2)
    if b:
        flat(cv, geom.blob([(0.08, 0.19), (0.17, 0.19), (0.17, 0.08), (0.08, 0.08)], 2), GOLD, 1.6)
        flat(cv, geom.blob([(0.105, 0.165), (0.145, 0.165), (0.145, 0.105), (0.105, 0.105)], 2), BOOT, 1.0)


def santa_hips(cv, field):
    sk = skirt(0.022, -0.24)
    garment(cv, sk, SANTA_RED)
    fur_piece(cv, geom.cut(geom.offset(sk, 0.012), ymax=-0.15), 7)
    fur_piece(cv, geom.cut(geom.offset(sk, 0.008), xmin=0.17, ymin=-0.16), 8)


def santa_hat(cv, field):
    cone = geom.blob([(-0.24, 0.42), (0.26, 0.45), (0.2, 0.6), (0.05, 0.72), (-0.13, 0.76), (-0.28, 0.7),
                      (-0.36, 0.58), (-0.31, 0.5)], 8)
    garment(cv, cone, SANTA_RED)
    brim = geom.blob([(-0.27, 0.34), (0.0, 0.37), (0.28, 0.39), (0.3, 0.48), (0.0, 0.475), (-0.26, 0.47)], 6)
    fur_piece(cv, bumps(brim, 0.012, 0.03, 9), 10)
    fur_piece(cv, bumps(geom.circle((-0.36, 0.55), 0.07), 0.01, 0.03, 11), 12)


def santa_beard(cv, field):
    beard = geom.blob([(0.02, 0.22), (0.12, 0.17), (0.24, 0.15), (0.33, 0.13), (0.35, 0.04), (0.3, -0.05),
                       (0.2, -0.1), (0.07, -0.09), (-0.03, -0.02), (-0.04, 0.1)], 6)
    fur_piece(cv, bumps(beard, 0.014, 0.035, 13), 14)
    fur_piece(cv, bumps(geom.blob([(0.2, 0.18), (0.31, 0.19), (0.37, 0.13), (0.29, 0.12), (0.22, 0.13)], 5),
                        0.008, 0.025, 15), 16)
    fur_piece(cv, geom.blob([(0.12, 0.36), (0.21, 0.385), (0.24, 0.35), (0.13, 0.335)], 4), 17)


SANTA = Skin("Santa", limbs(
    hips=santa_hips, spine=santa_spine, chest=santa_chest,
    thigh=leg(SANTA_RED),
    shin=shin_with_boot(SANTA_RED, BOOT, -0.3, cuff="#3c3942"),
    foot=shoe(BOOT, sole="#161419"),
    face=santa_beard, frontHead=santa_hat,
    upperArm=sleeve(SANTA_RED),
    forearm=lambda cv, f: (garment(cv, G(f, 0.02), SANTA_RED),
                           fur_piece(cv, bumps(band(G(f, 0.03), -0.6, -0.42), 0.008, 0.03, 18), 19)),
    hand=glove(FUR),
))

# 3 Woodcutter ---------------------------------------------------------------------------------
FLANNEL = "#c2332b"
FL_DARK = "#3a1518"
FL_LIGHT = "#f0b0a0"
JEANS = "#3f68a8"
BROWN_BOOT = "#6e4424"


def woodcutter_chest(cv, field):
    garment(cv, G(field, 0.024), FLANNEL, both(
        plaid_det(FL_DARK, FL_LIGHT),
        lambda c, p: lines_in(c, p, [down(0.19)], FL_DARK, 1.6),
        buttons([(0.215, 0.45), (0.215, 0.3), (0.215, 0.15)], "#f1e6c8", 0.013),
        lambda c, p: flat(c, geom.blob([(0.04, 0.44), (0.16, 0.44), (0.16, 0.36), (0.04, 0.36)], 2), FLANNEL, 1.6),
        collar("#a82a24", 0.57)))


def beanie(col, rib, pompom=None, stripes=None):
    def f(cv, field):
        dome = geom.cut(HG(0.035), ymin=0.335)
        if pompom:
            fur_piece(cv, bumps(geom.circle((0.0, 0.6), 0.065), 0.01, 0.03, 20), 21) if pompom == FUR else \
                garment(cv, bumps(geom.circle((0.0, 0.6), 0.065), 0.01, 0.03, 20), pompom)

        def dd(c, p):
            if stripes:
                for y in (0.46, 0.52):
                    flat(c, band(geom.offset(p, 0.004), y - 0.022, y + 0.022), stripes, 1.4)
            r = flat(c, band(geom.offset(p, 0.008), 0.0, 0.405), rib, 2.0)
            if r:
                lines_in(c, r, [down(x, 0.3, 0.45) for x in [-0.2 + 0.04 * k for k in range(13)]],
                         darker(rib, 0.7), 1.2)
        garment(cv, dome, col, dd)
    return f


WOODCUTTER = Skin("Woodcutter", limbs(
    hips=trousers_hips(JEANS, belt="#5a3a1e", buckle="#c9c9c9"),
    spine=chest_basic(FLANNEL, plaid_det(FL_DARK, FL_LIGHT)),
    chest=woodcutter_chest,
    thigh=leg(JEANS, seam(JEANS)),
    shin=shin_with_boot(JEANS, BROWN_BOOT, -0.4, det=seam(JEANS),
                        boot_det=lambda c, p: lines_in(c, p, [[(0.02, -0.45 - 0.04 * k), (0.09, -0.43 - 0.04 * k)]
                                                              for k in range(3)], "#e2c9a0", 1.6)),
    foot=shoe(BROWN_BOOT, sole="#3a2414", sole_h=0.055),
    frontHead=beanie("#4f8a3a", "#3f7430"),
    upperArm=sleeve(FLANNEL, cuff="#a82a24", cuff_h=0.08, det=plaid_det(FL_DARK, FL_LIGHT)),
))

# 4 Dounodewey ---------------------------------------------------------------------------------
DRED = "#d63a2e"
CREAM = "#f0d9a8"


def dd_face(cv, field):
    for k in range(3):
        a = 120 + k * 28
        base = geom.add(SKULL, (0.25 * math.cos(math.radians(a)), 0.25 * math.sin(math.radians(a))))
        tip = geom.add(SKULL, (0.42 * math.cos(math.radians(a + 12)), 0.42 * math.sin(math.radians(a + 12))))
        side = geom.mul(geom.norm(geom.sub(base, SKULL)), 0.01)
        spike = [geom.rot(base, 12, SKULL), tip, geom.rot(base, -12, SKULL)]
        garment(cv, geom.blob(spike + [geom.sub(base, side)], 4), DRED, hl=False)
    garment(cv, HG(0.03), DRED)
    muzzle = geom.blob([(0.12, 0.2), (0.3, 0.245), (0.4, 0.18), (0.4, 0.07), (0.3, 0.0), (0.14, 0.02), (0.08, 0.1)],
                       8)

    def md(c, p):
        c.ellipse((0.38, 0.18), 0.03, 0.022, fill=OUT)
        c.line([(0.22, 0.08), (0.3, 0.07), (0.37, 0.1)], OUT, 2.0)
    garment(cv, muzzle, CREAM, md)
    cv.ellipse((0.16, 0.31), 0.065, 0.08, fill="#ffffff", stroke=OUT, sw=2.2)
    cv.ellipse((0.19, 0.305), 0.025, 0.038, fill=OUT)
    cv.circle((0.197, 0.32), 0.009, fill="#ffffff")
    cv.line([(0.09, 0.41), (0.24, 0.39)], OUT, 3.0)


DOUNODEWEY = Skin("Dounodewey", limbs(
    hips=leg(DRED), spine=leg(DRED),
    chest=chest_basic(DRED, lambda c, p: flat(c, geom.clip_convex(geom.offset(p, 0.004),
                                                                  geom.ellipse((0.27, 0.27), 0.17, 0.25, n=40)),
                                              CREAM, 2.0)),
    thigh=leg(DRED), shin=leg(DRED),
    foot=shoe("#f2c12e", sole="#c8921c", grow=0.035,
              det=lambda c, p: flat(c, geom.cut(geom.offset(p, 0.004), xmin=0.02, xmax=0.1, ymin=-0.1),
                                    "#ffffff", 1.6)),
    neck=leg(DRED), face=dd_face,
    upperArm=sleeve(DRED), forearm=sleeve(DRED),
    hand=glove("#ffffff", cuff="#ffffff"),
))

# 5 Killing Machine ----------------------------------------------------------------------------
LEATHER = "#2f2f36"
HAIR_BLACK = "#1c1a20"


def km_chest(cv, field):
    garment(cv, G(field, 0.024), LEATHER, both(
        front_strip("#8c929c", 0.165),
        lambda c, p: lines_in(c, p, [[(0.16, 0.62), (0.11, 0.3), (0.15, -0.2)]], "#111015", 1.8),
        lambda c, p: lines_in(c, p, [[(-0.15, 0.58), (0.0, 0.45)], [(-0.05, 0.1), (0.1, 0.1)]], "#55555e", 1.6),
        lambda c, p: lines_in(c, p, [[(0.05, 0.6), (0.18, 0.2)]], "#6b6b76", 2.0, so=0.8)))
    flat(cv, geom.blob([(-0.2, 0.56), (-0.02, 0.68), (0.12, 0.64), (0.06, 0.58), (-0.12, 0.5)], 4), "#3a3a42")


KILLER = Skin("Killing Machine", limbs(
    hips=trousers_hips("#34548c", belt="#18171b", buckle="#c9c9c9"),
    spine=chest_basic(LEATHER, front_strip("#8c929c", 0.08)),
    chest=km_chest,
    thigh=leg("#34548c", seam("#34548c")),
    shin=shin_with_boot("#34548c", "#1f1e23", -0.42, det=seam("#34548c")),
    foot=shoe("#1f1e23", sole="#0e0d10", sole_h=0.055),
    backHead=lambda cv, f: garment(cv, geom.cut(geom.blob([(-0.25, 0.12), (-0.26, 0.3), (-0.2, 0.45), (-0.04, 0.44),
                                                            (-0.08, 0.3), (-0.13, 0.14)], 6), ymin=0.1),
                                   HAIR_BLACK),
    frontHead=lambda cv, f: garment(cv, geom.blob(
        [(-0.25, 0.3), (-0.21, 0.46), (-0.05, 0.56), (0.14, 0.565), (0.27, 0.5), (0.3, 0.43), (0.25, 0.42),
         (0.12, 0.45), (0.0, 0.43), (-0.1, 0.38), (-0.18, 0.3)], 8), HAIR_BLACK,
        lambda c, p: lines_in(c, p, [[(-0.15, 0.44), (0.0, 0.5), (0.2, 0.51)], [(-0.12, 0.4), (0.05, 0.47)]],
                              "#4a4852", 1.5)),
    face=lambda cv, f: (cv.line([(0.02, 0.31), (0.12, 0.31)], OUT, 3.0),
                        garment(cv, geom.blob([(0.1, 0.335), (0.2, 0.35), (0.285, 0.345), (0.29, 0.29),
                                                (0.24, 0.245), (0.13, 0.255)], 6), "#141318",
                                lambda c, p: c.line([(0.15, 0.33), (0.22, 0.32)], "#9fd3ff", 2.0), hl=False)),
    upperArm=sleeve(LEATHER, det=lambda c, p: lines_in(c, p, [down(0.04, -0.5, 0.0)], "#6b6b76", 1.8, so=0.8)),
    forearm=sleeve(LEATHER, cuff="#1f1e23", cuff_h=0.05),
    hand=glove("#1f1e23"),
))

# 6 Grandson -----------------------------------------------------------------------------------
SWEATER = "#3f9a52"


def zigzag(y, amp=0.03, step=0.04):
    return [(-0.5 + step * k, y + (amp if k % 2 else -amp)) for k in range(27)]


GRANDSON = Skin("Grandson", limbs(
    hips=trousers_hips("#4a78c0", belt="#6e4424", buckle=GOLD),
    spine=chest_basic(SWEATER, bands_at("#2f7a3f", [0.12], 0.06)),
    chest=chest_basic(SWEATER, both(
        lambda c, p: lines_in(c, p, [zigzag(0.4)], "#ffffff", 3.0),
        lambda c, p: lines_in(c, p, [zigzag(0.25, 0.02, 0.03)], "#d63a30", 2.4),
        lambda c, p: dots(c, [d for d in [(-0.15 + 0.08 * k, 0.32) for k in range(6)] if geom.inside_by(d, p, 0.02)],
                          0.01, "#ffffff", None),
        collar("#2f7a3f", 0.57))),
    thigh=leg("#4a78c0", seam("#4a78c0")),
    shin=shin_with_boot("#4a78c0", "#ece8df", -0.34, cuff="#6d98d8",
                        boot_det=bands_at("#d63a30", [-0.46, -0.52], 0.025, None)),
    foot=shoe("#d8443a", sole="#f4f1ea", laces="#ffffff", sole_h=0.05),
    frontHead=beanie("#d63a30", "#f4f1ea", pompom=FUR, stripes="#f4f1ea"),
    upperArm=sleeve(SWEATER, cuff="#2f7a3f", cuff_h=0.06),
))

# 7 Nano-Musculator ----------------------------------------------------------------------------
SUIT = "#2b2e38"
GLOW = "#3fd6e8"


def nano(col=SUIT):
    def d(cv, p):
        inner = geom.offset(p, -0.035)
        if len(inner) > 3 and abs(geom.area(inner)) > 0.004:
            cv.poly(inner, stroke="#4a5060", sw=1.6)
        x0, y0, x1, y1 = geom.bbox([p])
        lines_in(cv, p, [[((x0 + x1) / 2 + 0.03, y0), ((x0 + x1) / 2 + 0.03, y1)]], GLOW, 1.8, 0.03)
    return d


def nano_face(cv, field):
    garment(cv, HG(0.035), SUIT, lambda c, p: lines_in(c, p, [across(0.18, -0.4, 0.12), [(-0.05, 0.55), (-0.05, 0.0)]],
                                                        "#4a5060", 1.6))
    visor = geom.blob([(0.05, 0.34), (0.3, 0.355), (0.345, 0.28), (0.3, 0.235), (0.08, 0.245)], 6)
    garment(cv, visor, GLOW, lambda c, p: c.line([(0.1, 0.32), (0.28, 0.33)], "#ffffff", 2.0), shade="#1f8fa8")
    lines_in(cv, HG(0.035), [[(0.22, 0.14), (0.3, 0.14)], [(0.22, 0.1), (0.29, 0.1)]], "#5c6476", 1.8)


NANO = Skin("Nano-Musculator", limbs(
    hips=leg(SUIT, nano()), spine=leg(SUIT, both(nano(), bands_at("#3a3f4d", [0.1, 0.3], 0.04))),
    chest=chest_basic(SUIT, both(nano(), lambda c, p: lines_in(c, p, [[(-0.1, 0.2), (0.1, 0.5)],
                                                                       [(-0.15, 0.45), (0.0, 0.6)]], GLOW, 1.6))),
    thigh=leg(SUIT, nano()), shin=leg(SUIT, nano()),
    foot=shoe(SUIT, sole="#121318", det=lambda c, p: lines_in(c, p, [[(0.0, -0.06), (0.25, -0.06)]], GLOW, 1.6)),
    neck=leg("#3a3f4d", bands_at(SUIT, [0.0, 0.08], 0.025)),
    face=nano_face,
    upperArm=sleeve(SUIT, det=nano()), forearm=sleeve(SUIT, det=nano()),
    hand=glove(SUIT, det=lambda c, p: lines_in(c, p, [[(-0.06, -0.15), (0.06, -0.15)]], GLOW, 1.6)),
))

# 8 Armored Ninja ------------------------------------------------------------------------------
NBLACK = "#26252c"
ARMOR = "#8c96a2"


def ninja_hood(col, ties=True, eye=(0.12, 0.235, 0.335)):
    def f(cv, field):
        if ties:
            for pts in ([(-0.18, 0.36), (-0.32, 0.36), (-0.46, 0.32), (-0.34, 0.31), (-0.2, 0.31)],
                        [(-0.19, 0.33), (-0.3, 0.27), (-0.42, 0.18), (-0.33, 0.22), (-0.2, 0.28)]):
                garment(cv, geom.blob(pts, 5), col, hl=False)
        hood = notch(HG(0.03), eye[0], eye[1], eye[2])
        garment(cv, hood, col, lambda c, p: lines_in(c, p, [[(-0.1, 0.5), (0.02, 0.0)]], lighter(col, 0.2), 1.6))
    return f


def plate(col=ARMOR, ys=(), x=None):
    def d(cv, p):
        q = geom.offset(p, -0.02)
        if x is not None:
            q = geom.cut(q, xmin=x)
        flat(cv, q, col, 1.8)
        if q:
            lines_in(cv, q, [across(y) for y in ys], darker(col, 0.65), 1.4)
    return d


ARMORED_NINJA = Skin("Armored Ninja", limbs(
    hips=leg(NBLACK), spine=leg(NBLACK, bands_at("#b8332b", [0.14], 0.1)),
    chest=chest_basic(NBLACK, both(
        lambda c, p: flat(c, geom.cut(geom.offset(p, -0.03), ymin=0.08, xmin=-0.12), ARMOR, 2.0),
        lambda c, p: lines_in(c, p, [across(0.22, -0.12), across(0.36, -0.12)], "#5d6773", 1.5),
        lambda c, p: lines_in(c, p, [[(-0.2, 0.6), (0.2, 0.1)]], "#4a4752", 3.0))),
    thigh=leg(NBLACK),
    shin=leg(NBLACK, plate(ARMOR, (-0.2, -0.4), x=-0.02)),
    foot=shoe(NBLACK, sole="#121116", det=lambda c, p: lines_in(c, p, [[(0.21, -0.02), (0.24, -0.16)]], "#4a4752",
                                                                 1.6)),
    neck=leg(NBLACK), face=ninja_hood(NBLACK),
    forearm=sleeve(NBLACK, det=plate(ARMOR, (-0.15, -0.3), x=-0.03)),
    hand=glove(NBLACK),
))

# 9 Mad Scientist ------------------------------------------------------------------------------
COAT = "#f2f2ef"
KHAKI = "#8b8a4e"


def spiky_hair(cv, field):
    pts = []
    for k, a in enumerate(range(20, 240, 10)):
        r = 0.37 if k % 2 else 0.24
        pts.append((SKULL[0] + r * math.cos(math.radians(a)), SKULL[1] + r * math.sin(math.radians(a))))
    pts += [(SKULL[0] - 0.05, SKULL[1] - 0.05), (SKULL[0] + 0.12, SKULL[1] + 0.1)]
    garment(cv, geom.ccw(pts), "#cfe3ee", lambda c, p: lines_in(c, p, [[(-0.15, 0.3), (-0.3, 0.45)],
                                                                        [(0.0, 0.45), (0.0, 0.6)]], "#9fbccc", 1.4))


def sci_face(cv, field):
    garment(cv, geom.blob([(0.08, 0.37), (0.17, 0.405), (0.27, 0.385), (0.27, 0.355), (0.17, 0.37), (0.09, 0.345)],
                          5), "#cfe3ee", hl=False)
    cv.line([(0.2, 0.07), (0.24, 0.1), (0.27, 0.08)], OUT, 2.0)
    cv.line([(0.235, 0.06), (0.232, 0.01)], "#9fd3ff", 2.2)


SCIENTIST = Skin("Mad Scientist", limbs(
    hips=lambda cv, f: garment(cv, skirt(0.024, -0.27, 0.0), COAT,
                               lambda c, p: flat(c, geom.cut(geom.offset(p, 0.004), xmin=0.17, ymin=-0.02), KHAKI, 2.0)),
    spine=chest_basic(COAT, front_strip("#8fc4e6", 0.08)),
    chest=chest_basic(COAT, both(
        front_strip("#8fc4e6", 0.15),
        lambda c, p: lines_in(c, p, [[(0.18, 0.62), (0.1, 0.3), (0.15, -0.2)]], "#b9b9b4", 1.8),
        lambda c, p: flat(c, geom.blob([(-0.02, 0.42), (0.08, 0.42), (0.08, 0.34), (-0.02, 0.34)], 2), "#e4e4e0", 1.6),
        lambda c, p: c.line([(0.01, 0.4), (0.01, 0.47)], "#3f7ee0", 3.0))),
    thigh=leg(KHAKI), shin=leg(KHAKI),
    foot=shoe("#2b2830", sole="#141217"),
    backHead=spiky_hair, face=sci_face,
    upperArm=sleeve(COAT), forearm=sleeve(COAT, cuff="#e4e4e0", cuff_h=0.06),
))

# 10 Soviet Man --------------------------------------------------------------------------------
QUILT = "#5d6b3a"
UFUR = "#6b4a2e"


def quilt(col=QUILT, step=0.08):
    def d(cv, p):
        x0, y0, x1, y1 = geom.bbox([p])
        lines_in(cv, p, [across(y0 + step * (k + 0.5), x0 - 0.1, x1 + 0.1) for k in range(int((y1 - y0) / step) + 1)],
                 darker(col, 0.65), 1.8)
    return d


def ushanka(cv, field):
    crown = geom.blob([(-0.29, 0.33), (-0.27, 0.5), (-0.12, 0.64), (0.08, 0.67), (0.24, 0.6), (0.3, 0.46),
                       (0.2, 0.42), (0.0, 0.41), (-0.2, 0.36)], 8)
    garment(cv, crown, UFUR, lambda c, p: fur(c, p, "#8f6a44", 22), hl=False)
    top = geom.blob([(-0.16, 0.58), (-0.05, 0.66), (0.1, 0.68), (0.2, 0.62), (0.1, 0.58), (-0.05, 0.56)], 6)
    garment(cv, top, "#4e5a30", lambda c, p: lines_in(c, p, [down(0.03, 0.5, 0.7)], "#37401f", 1.4))
    brim = geom.blob([(0.1, 0.4), (0.3, 0.39), (0.35, 0.47), (0.33, 0.6), (0.24, 0.64), (0.14, 0.56)], 6)
    garment(cv, brim, "#7d5a38", lambda c, p: fur(c, p, "#a07a50", 29), hl=False)
    flat(cv, star((0.27, 0.52), 0.04, 0.016), "#d4443a", 1.2)


def ushanka_flaps(cv, field):
    flap = geom.blob([(-0.1, 0.4), (0.11, 0.4), (0.1, 0.14), (0.04, 0.03), (-0.05, 0.04), (-0.1, 0.16)], 5)
    garment(cv, flap, UFUR, lambda c, p: fur(c, p, "#8f6a44", 24), hl=False)
    cv.line([(0.0, 0.04), (0.01, -0.08), (0.04, -0.12)], "#3a2a1c", 2.0)


def mustache(col, big=True):
    def f(cv, field):
        pts = [(0.17, 0.16), (0.24, 0.19), (0.31, 0.17), (0.36, 0.12), (0.34, 0.07), (0.3, 0.12), (0.24, 0.12),
               (0.19, 0.1), (0.15, 0.12)] if big else \
            [(0.2, 0.16), (0.26, 0.185), (0.32, 0.165), (0.33, 0.13), (0.27, 0.135), (0.21, 0.125)]
        garment(cv, geom.blob(pts, 5), col, hl=False)
    return f


SOVIET = Skin("Soviet Man", limbs(
    hips=trousers_hips("#5a5d63", belt="#2e2b26", buckle="#b8b8b0"),
    spine=chest_basic(QUILT, quilt()),
    chest=chest_basic(QUILT, both(quilt(), buttons([(0.2, 0.45), (0.21, 0.3), (0.2, 0.15)], "#2e2b26", 0.014),
                                  collar("#4e5a30", 0.56))),
    thigh=leg("#5a5d63"),
    shin=shin_with_boot("#5a5d63", "#4a4744", -0.2, boot_det=lambda c, p: fur(c, p, "#6a6662", 25, 8)),
    foot=shoe("#4a4744", sole="#2a2826"),
    neck=leg("#f4f1ea", bands_at("#2f4f9e", [-0.04, 0.04, 0.12], 0.035, None)),
    backHead=ushanka_flaps, face=mustache("#5a3c22"), frontHead=ushanka,
    upperArm=sleeve(QUILT, det=quilt()), forearm=sleeve(QUILT, det=quilt(), cuff="#4e5a30"),
    hand=glove("#7a6a55"),
))

# 11 Mr. Skull ---------------------------------------------------------------------------------
SBLACK = "#23222a"
BONE = "#efe9dc"


def bone(a, b, w=0.03, knob=0.028):
    d = geom.norm(geom.sub(b, a))
    n = (-d[1], d[0])
    pts = geom.capsule(a, w / 2, b, w / 2)
    knobs = []
    for end in (a, b):
        knobs.append(geom.circle(geom.add(end, geom.mul(n, knob * 0.55)), knob * 0.6, 16))
        knobs.append(geom.circle(geom.sub(end, geom.mul(n, knob * 0.55)), knob * 0.6, 16))
    return pts, knobs


def draw_bone(cv, a, b, w=0.03, knob=0.028):
    shaft, knobs = bone(a, b, w, knob)
    cv.polys(knobs, fill=BONE, stroke=OUT, sw=1.6)
    cv.poly(shaft, fill=BONE, stroke=OUT, sw=1.6)
    cv.polys([geom.circle(c, knob * 0.55 - 0.002, 16) for c in
              [geom.add(e, geom.mul((-(b[1] - a[1]), b[0] - a[0]), s * knob * 0.55 / geom.length(geom.sub(b, a))))
               for e in (a, b) for s in (1, -1)]], fill=BONE)
    cv.poly(geom.capsule(a, w / 2 - 0.004, b, w / 2 - 0.004), fill=BONE)


def bone_det(a, b, w=0.035, knob=0.03):
    def d(cv, p):
        draw_bone(cv, a, b, w, knob)
    return d


def skull_mask(cv, field):
    garment(cv, HG(0.025), BONE)
    cv.poly(geom.blob([(0.09, 0.33), (0.17, 0.37), (0.25, 0.33), (0.24, 0.24), (0.16, 0.21), (0.1, 0.25)], 6),
            fill="#2a2630", stroke=OUT, sw=2.0)
    cv.circle((0.175, 0.29), 0.015, fill="#d4443a")
    cv.poly([(0.29, 0.22), (0.31, 0.16), (0.27, 0.165)], fill="#2a2630", stroke=OUT, sw=1.6)
    cv.line([(-0.0, 0.2), (0.1, 0.17), (0.18, 0.14)], "#b9b2a2", 2.0)
    teeth = geom.blob([(0.16, 0.125), (0.29, 0.125), (0.29, 0.04), (0.16, 0.05)], 2)
    cv.poly(teeth, fill="#ffffff", stroke=OUT, sw=1.8)
    cv.lines([[(x, 0.13), (x, 0.045)] for x in (0.19, 0.22, 0.25, 0.275)] + [[(0.16, 0.087), (0.29, 0.085)]],
             OUT, 1.3)
    cv.line([(0.02, 0.06), (0.15, 0.02), (0.24, 0.0)], "#b9b2a2", 2.0)


def ribs(cv, p):
    for k in range(4):
        y = 0.5 - 0.11 * k
        ln = [(-0.13, y + 0.03), (-0.02, y + 0.05), (0.1, y + 0.02), (0.17, y - 0.03)]
        cv.line(ln, OUT, 7.0)
        cv.line(ln, BONE, 4.0)
    draw_bone(cv, (0.185, 0.58), (0.185, 0.14), 0.04, 0.02)
    for k in range(6):
        cv.poly(geom.blob([(-0.19, 0.6 - 0.1 * k), (-0.14, 0.6 - 0.1 * k), (-0.14, 0.54 - 0.1 * k),
                           (-0.19, 0.54 - 0.1 * k)], 2), fill=BONE, stroke=OUT, sw=1.4)


def vertebrae(x, ys, w=0.055, h=0.05):
    def d(cv, p):
        for y in ys:
            cv.poly(geom.blob([(x - w / 2, y + h / 2), (x + w / 2, y + h / 2), (x + w / 2, y - h / 2),
                               (x - w / 2, y - h / 2)], 2), fill=BONE, stroke=OUT, sw=1.4)
    return d


def finger_bones(cv, p):
    for k, x in enumerate((-0.04, 0.0, 0.04)):
        cv.lines([[(x, -0.02), (x, -0.09)], [(x, -0.11), (x, -0.17)]], OUT, 5.0)
        cv.lines([[(x, -0.02), (x, -0.09)], [(x, -0.11), (x, -0.17)]], BONE, 2.6)
    cv.line([(0.05, -0.04), (0.085, -0.09)], OUT, 5.0)
    cv.line([(0.05, -0.04), (0.085, -0.09)], BONE, 2.6)


SKULL_SKIN = Skin("Mr. Skull", limbs(
    hips=leg(SBLACK, lambda c, p: garment(c, geom.blob([(-0.18, 0.1), (0.0, 0.12), (0.17, 0.08), (0.12, -0.06),
                                                         (0.02, -0.02), (-0.1, -0.08)], 6), BONE, hl=False)),
    spine=leg(SBLACK, vertebrae(-0.06, [0.0, 0.08, 0.16, 0.24, 0.32])),
    chest=chest_basic(SBLACK, ribs),
    thigh=leg(SBLACK, bone_det((0.0, -0.08), (0.0, -0.62))),
    shin=leg(SBLACK, bone_det((0.02, -0.06), (0.02, -0.56), 0.03)),
    foot=shoe(SBLACK, sole="#0f0e12", det=lambda c, p: (
        c.lines([[(0.04, -0.02), (0.2, -0.06)], [(0.04, -0.07), (0.24, -0.1)]], OUT, 5.0),
        c.lines([[(0.04, -0.02), (0.2, -0.06)], [(0.04, -0.07), (0.24, -0.1)]], BONE, 2.6))),
    neck=leg(SBLACK, vertebrae(-0.01, [-0.02, 0.06, 0.14], 0.05, 0.045)),
    face=skull_mask,
    upperArm=sleeve(SBLACK, det=bone_det((0.0, -0.06), (0.0, -0.5), 0.03, 0.026)),
    hand=glove(SBLACK, det=finger_bones),
))

# 12 Resolute Ninja ----------------------------------------------------------------------------
NAVY = "#2d3a6e"
BANDANA = "#d63a30"
WRAP = "#c9ccd8"


def headband(cv, field):
    for pts in ([(-0.2, 0.44), (-0.32, 0.48), (-0.47, 0.46), (-0.36, 0.42), (-0.22, 0.39)],
                [(-0.21, 0.41), (-0.33, 0.36), (-0.44, 0.28), (-0.35, 0.3), (-0.22, 0.37)]):
        garment(cv, geom.blob(pts, 5), BANDANA, hl=False)
    garment(cv, geom.cut(HG(0.03), ymin=0.36), NAVY)
    b = geom.blob([(-0.255, 0.35), (0.0, 0.365), (0.29, 0.37), (0.3, 0.44), (0.0, 0.44), (-0.25, 0.43)], 4)
    garment(cv, b, BANDANA, lambda c, p: c.circle((-0.22, 0.395), 0.028, fill="#a82a24", stroke=OUT, sw=1.6))


def wraps(ys, col=WRAP):
    def d(cv, p):
        for y in ys:
            q = geom.clip_convex(geom.offset(p, 0.004), [(-0.5, y - 0.02), (0.5, y + 0.02), (0.5, y + 0.06),
                                                           (-0.5, y + 0.02)])
            flat(cv, q, col, 1.5)
    return d


RESOLUTE = Skin("Resolute Ninja", limbs(
    hips=leg(NAVY), spine=leg(NAVY, bands_at(BANDANA, [0.14], 0.1)),
    chest=chest_basic(NAVY, both(lambda c, p: lines_in(c, p, [[(-0.05, 0.64), (0.22, 0.2)]], "#5a6aa8", 4.0),
                                 lambda c, p: lines_in(c, p, [[(0.12, 0.62), (0.06, 0.38)]], "#5a6aa8", 3.0))),
    thigh=leg(NAVY),
    shin=leg(NAVY, wraps([-0.3, -0.38, -0.46, -0.54])),
    foot=shoe("#22222a", sole="#111115", det=lambda c, p: lines_in(c, p, [[(0.21, -0.02), (0.24, -0.16)]],
                                                                    "#4a4752", 1.6)),
    neck=leg(NAVY),
    face=lambda cv, f: garment(cv, notch(HG(0.03), 0.1, 0.235, 0.9), NAVY,
                               lambda c, p: lines_in(c, p, [[(0.12, 0.2), (0.3, 0.19)]], "#5a6aa8", 1.6)),
    frontHead=headband,
    upperArm=sleeve(NAVY), forearm=sleeve(NAVY, det=wraps([-0.3, -0.38, -0.46])),
))

# 13 Sandlover ---------------------------------------------------------------------------------
SAND = "#d9b77a"
SAND_D = "#a88448"
SCARF = "#c2453a"


def sand_hood(cv, field):
    flap = geom.blob([(-0.2, 0.3), (-0.3, 0.18), (-0.36, -0.05), (-0.25, -0.1), (-0.16, 0.05)], 6)
    garment(cv, flap, SAND)
    hood = notch(HG(0.04), 0.1, 0.02, 0.44)
    garment(cv, hood, SAND, lambda c, p: lines_in(c, p, [[(-0.3, 0.3 + 0.07 * k), (0.3, 0.45 + 0.07 * k)]
                                                         for k in range(-2, 3)], SAND_D, 1.6))


def sand_face(cv, field):
    garment(cv, geom.cut(HG(0.035), ymax=0.2, xmin=0.02), SCARF, lambda c, p: lines_in(
        c, p, [[(0.05, 0.1), (0.35, 0.14)], [(0.05, 0.03), (0.33, 0.06)]], "#8e2a22", 1.6))
    cv.line([(0.02, 0.3), (0.12, 0.3)], "#5a3a1e", 4.0)
    cv.circle((0.175, 0.29), 0.062, fill="#8a6a3a", stroke=OUT, sw=2.2)
    cv.circle((0.175, 0.29), 0.043, fill="#2e3a44", stroke=OUT, sw=1.4)
    cv.line([(0.155, 0.31), (0.18, 0.32)], "#bfe8ff", 2.2)


SANDLOVER = Skin("Sandlover", limbs(
    hips=leg(SAND, bands_at("#6e4424", [0.12], 0.07)),
    spine=leg(SAND, both(bands_at("#6e4424", [0.14], 0.08),
                         lambda c, p: flat(c, geom.blob([(0.08, 0.22), (0.19, 0.22), (0.19, 0.08), (0.08, 0.08)], 2),
                                           "#8a5a32", 1.6))),
    chest=chest_basic(SAND, both(lambda c, p: lines_in(c, p, [[(-0.2, 0.6), (0.23, 0.05)]], OUT, 9.0),
                                 lambda c, p: lines_in(c, p, [[(-0.2, 0.6), (0.23, 0.05)]], "#8a5a32", 6.0),
                                 collar(SAND_D, 0.55))),
    thigh=leg(SAND, seam(SAND)),
    shin=shin_with_boot(SAND, "#6e4424", -0.45, det=wraps([-0.2, -0.28, -0.36], SAND_D)),
    foot=shoe("#6e4424", sole="#3a2414"),
    face=sand_face, frontHead=sand_hood,
    upperArm=sleeve(SAND), forearm=sleeve(SAND, det=wraps([-0.25, -0.33, -0.41], SAND_D)),
))

# 14 Ashwalker ---------------------------------------------------------------------------------
ASH = "#3b3836"
ASH_D = "#252322"
EMBER = "#ff8a2a"


def embers(seed, n=3):
    def d(cv, p):
        rng = random.Random(seed)
        for c in scatter(geom.offset(p, -0.03), n, rng, 0.0):
            cv.circle(c, 0.01, fill=EMBER, fo=0.9)
    return d


def ash_hood(cv, field):
    hood = geom.blob([(-0.27, 0.05), (-0.29, 0.3), (-0.22, 0.5), (-0.05, 0.6), (0.14, 0.58), (0.3, 0.46),
                      (0.36, 0.3), (0.34, 0.05), (0.22, -0.07), (0.0, -0.08)], 8)
    garment(cv, hood, ASH, lambda c, p: lines_in(c, p, [[(-0.15, 0.45), (-0.05, 0.0)], [(0.0, 0.55), (0.08, 0.1)]],
                                                 "#55514d", 1.6))
    hole = geom.blob([(0.1, 0.42), (0.27, 0.4), (0.31, 0.22), (0.28, 0.04), (0.12, 0.02), (0.06, 0.2)], 6)
    cv.poly(hole, fill="#0d0c0c", stroke=OUT, sw=2.2)
    for c, r in (((0.19, 0.28), 0.024), ((0.265, 0.285), 0.015)):
        cv.circle(c, r * 1.8, fill=EMBER, fo=0.35)
        cv.circle(c, r, fill=EMBER)
        cv.circle(c, r * 0.45, fill="#fff0c0")


ASHWALKER = Skin("Ashwalker", limbs(
    hips=lambda cv, f: garment(cv, ragged(skirt(0.024, -0.32, 0.06), -0.15, 0.07, 0.03), ASH, embers(26)),
    spine=leg(ASH, bands_at(ASH_D, [0.15], 0.07)),
    chest=chest_basic(ASH, both(lambda c, p: lines_in(c, p, [[(-0.22, 0.6), (0.2, 0.0)]], ASH_D, 5.0),
                                embers(27), collar("#4a4643", 0.52, 0.045))),
    thigh=leg("#4a4643"), shin=leg("#4a4643", wraps([-0.2, -0.3, -0.4, -0.5], "#5d5854")),
    foot=shoe(ASH_D, sole="#121111"),
    frontHead=ash_hood,
    upperArm=sleeve(ASH, det=embers(28, 2)),
    forearm=sleeve(ASH, det=wraps([-0.15, -0.25, -0.35, -0.45], "#5d5854")),
    hand=glove("#4a4643", det=wraps([-0.05, -0.12], "#5d5854")),
))

# 15 Commander ---------------------------------------------------------------------------------
OLIVE = "#5f6b38"
CRED = "#b8322b"


def officer_cap(cv, field):
    crown = geom.blob([(-0.25, 0.41), (0.0, 0.43), (0.26, 0.45), (0.33, 0.58), (0.16, 0.67), (-0.12, 0.66),
                       (-0.3, 0.56)], 8)
    garment(cv, crown, OLIVE)
    garment(cv, geom.blob([(-0.26, 0.39), (0.0, 0.41), (0.27, 0.43), (0.28, 0.5), (0.0, 0.485), (-0.26, 0.47)], 4),
            CRED)
    garment(cv, geom.blob([(0.14, 0.44), (0.3, 0.44), (0.42, 0.39), (0.4, 0.365), (0.26, 0.38), (0.14, 0.4)], 5),
            "#1c1b20")
    flat(cv, star((0.24, 0.57), 0.04, 0.018, 5), GOLD, 1.2)


COMMANDER = Skin("Commander", limbs(
    hips=trousers_hips(OLIVE),
    spine=leg(OLIVE, lambda c, p: (flat(c, band(geom.offset(p, 0.01), 0.08, 0.19), "#6e4424"),
                                   flat(c, geom.blob([(0.1, 0.18), (0.18, 0.18), (0.18, 0.09), (0.1, 0.09)], 2), GOLD,
                                        1.6))),
    chest=chest_basic(OLIVE, both(
        buttons([(0.21, 0.48), (0.22, 0.34), (0.21, 0.2), (0.19, 0.06)], GOLD, 0.016),
        lambda c, p: [flat(c, geom.blob([(0.0 + 0.05 * k, 0.47), (0.045 + 0.05 * k, 0.47), (0.045 + 0.05 * k, 0.44),
                                         (0.0 + 0.05 * k, 0.44)], 2), col, 1.0) for k, col in
                      enumerate((CRED, "#3f7ee0", GOLD))],
        lambda c, p: dots(c, [(0.03, 0.4), (0.1, 0.4)], 0.02, GOLD),
        lambda c, p: lines_in(c, p, [[(-0.05, 0.15), (0.12, 0.15)]], darker(OLIVE, 0.6), 1.6),
        collar("#4e5a2c", 0.56))),
    thigh=leg(OLIVE, lambda c, p: flat(c, vband(geom.offset(p, 0.004), -0.02, 0.02), CRED, 1.2)),
    shin=leg("#1f1e23", lambda c, p: lines_in(c, p, [down(0.05, -0.6, 0.05)], "#6b6b76", 2.0, so=0.8)),
    foot=shoe("#1f1e23", sole="#0e0d10"),
    neck=leg(OLIVE, lambda c, p: flat(c, geom.cut(geom.offset(p, 0.004), xmin=0.02, ymax=0.08), CRED, 1.4)),
    face=lambda cv, f: (mustache("#3a2a1c")(cv, f),
                        cv.line([(0.12, 0.38), (0.18, 0.4), (0.23, 0.38)], "#3a2a1c", 4.0)),
    frontHead=officer_cap,
    upperArm=sleeve(OLIVE, det=lambda c, p: flat(c, geom.cut(geom.offset(p, 0.004), ymin=-0.05), "#4e5a2c", 1.6)),
    forearm=sleeve(OLIVE, cuff=CRED, cuff_h=0.05),
    hand=glove("#2e2c30"),
))

# 16 Cutting Disc ------------------------------------------------------------------------------
ORANGE = "#ee7a25"
REFLECT = "#f2f2e6"


def saw_mask(cv, field):
    c = (0.03, 0.27)
    teeth = []
    n = 28
    for k in range(n):
        a0 = 2 * math.pi * k / n
        teeth += [(c[0] + 0.36 * math.cos(a0), c[1] + 0.36 * math.sin(a0)),
                  (c[0] + 0.42 * math.cos(a0 + 0.12), c[1] + 0.42 * math.sin(a0 + 0.12)),
                  (c[0] + 0.36 * math.cos(a0 + 2 * math.pi / n), c[1] + 0.36 * math.sin(a0 + 2 * math.pi / n))]
    disc = geom.ccw(teeth)
    cv.poly(disc, fill="#c7ccd3", stroke=OUT, sw=2.4)
    cv.circle(c, 0.3, fill="#aab1ba", stroke="#7d8691", sw=1.6)
    plate = geom.blob([(0.02, 0.46), (0.2, 0.46), (0.32, 0.36), (0.33, 0.1), (0.24, -0.02), (0.04, 0.0)], 6)
    garment(cv, plate, "#3a3d45")
    cv.poly(geom.blob([(0.1, 0.34), (0.3, 0.34), (0.3, 0.24), (0.1, 0.24)], 2), fill="#1a2a30", stroke=OUT, sw=1.8)
    cv.line([(0.13, 0.32), (0.22, 0.32)], "#7fe0ff", 2.0)
    dots(cv, [(0.25, 0.1), (0.25, 0.05), (0.2, 0.07)], 0.012, "#1a1820", None)


def reflective(ys, h=0.04):
    def d(cv, p):
        for y in ys:
            b = flat(cv, band(geom.offset(p, 0.004), y - h / 2, y + h / 2), REFLECT, 1.4)
            if b:
                lines_in(cv, b, [across(y)], "#b8b8ae", 1.6)
    return d


CUTTER = Skin("Cutting Disc", limbs(
    hips=trousers_hips(ORANGE, belt="#2b2830", buckle="#c9c9c9"),
    spine=leg(ORANGE),
    chest=chest_basic(ORANGE, both(reflective([0.2, 0.38]),
                                   lambda c, p: lines_in(c, p, [down(0.2)], "#a8521a", 1.8),
                                   collar("#d0651a", 0.56))),
    thigh=leg(ORANGE, seam(ORANGE)), shin=shin_with_boot(ORANGE, "#25242a", -0.42, det=reflective([-0.2])),
    foot=shoe("#25242a", sole="#ee7a25", sole_h=0.035),
    neck=leg("#d0651a"),
    face=saw_mask,
    upperArm=sleeve(ORANGE), forearm=sleeve(ORANGE, det=reflective([-0.25])),
    hand=glove("#f2c12e", cuff="#f2c12e"),
))

# 17 Space Ninja -------------------------------------------------------------------------------
SWHITE = "#eef0f6"
PURPLE = "#8a4fd8"


def space_helmet(cv, field):
    helm = geom.cut(HG(0.045), ymin=-0.01)
    garment(cv, helm, SWHITE, lambda c, p: lines_in(c, p, [[(-0.05, 0.58), (-0.1, 0.1)]], PURPLE, 3.0))
    visor = geom.blob([(0.04, 0.38), (0.3, 0.39), (0.37, 0.28), (0.33, 0.19), (0.07, 0.2)], 6)
    garment(cv, visor, "#3a2470", lambda c, p: (c.line([(0.1, 0.35), (0.27, 0.355)], "#d6c2ff", 2.2),
                                                c.line([(0.3, 0.3), (0.32, 0.25)], "#d6c2ff", 1.6)),
            shade="#24164a")


def space_fin(cv, field):
    fin = geom.blob([(-0.05, 0.5), (-0.18, 0.72), (-0.24, 0.7), (-0.22, 0.48)], 5)
    garment(cv, fin, PURPLE)
    garment(cv, geom.blob([(-0.3, 0.3), (-0.25, 0.12), (-0.14, 0.1), (-0.14, 0.35)], 4), PURPLE)


SPACE = Skin("Space Ninja", limbs(
    hips=leg(SWHITE, bands_at(PURPLE, [0.12], 0.07)),
    spine=leg(PURPLE),
    chest=chest_basic(SWHITE, both(
        lambda c, p: flat(c, geom.blob([(0.0, 0.3), (0.2, 0.36), (0.24, 0.18), (0.1, 0.05)], 5), PURPLE, 1.8),
        lambda c, p: lines_in(c, p, [[(-0.2, 0.5), (0.0, 0.5), (0.1, 0.6)]], "#b9bdcc", 1.6))),
    thigh=leg(SWHITE, bands_at(PURPLE, [-0.7], 0.1)),
    shin=leg(SWHITE, lambda c, p: flat(c, geom.cut(geom.offset(p, 0.004), ymax=-0.35), PURPLE, 1.8)),
    foot=shoe(PURPLE, sole="#3a2470"),
    backHead=space_fin, frontHead=space_helmet,
    upperArm=sleeve(SWHITE, det=bands_at(PURPLE, [-0.3], 0.05)),
    forearm=sleeve(SWHITE, cuff=PURPLE, cuff_h=0.07),
))

# 18 Cowboy ------------------------------------------------------------------------------------
DENIM = "#4f7fc0"
VEST = "#7a4a2a"
HAT = "#8a5a32"
CHAPS = "#8b5a34"


def cowboy_hat(cv, field):
    crown = geom.blob([(-0.19, 0.41), (0.21, 0.43), (0.22, 0.6), (0.13, 0.68), (0.03, 0.63), (-0.07, 0.68),
                       (-0.18, 0.62)], 8)
    garment(cv, crown, HAT, lambda c, p: flat(c, band(geom.offset(p, 0.006), 0.0, 0.49), "#3a2414", 1.6))
    brim = geom.blob([(-0.46, 0.47), (-0.33, 0.42), (0.0, 0.43), (0.33, 0.43), (0.47, 0.49), (0.45, 0.43),
                      (0.33, 0.37), (0.0, 0.37), (-0.33, 0.36), (-0.47, 0.42)], 6)
    garment(cv, brim, HAT)


def spur(cv, field):
    cv.line([(-0.12, -0.06), (-0.19, -0.07)], OUT, 4.0)
    cv.line([(-0.12, -0.06), (-0.19, -0.07)], "#c9c9c9", 2.0)
    flat(cv, star((-0.2, -0.07), 0.04, 0.016, 6), "#d8d8d8", 1.4)


COWBOY = Skin("Cowboy", limbs(
    hips=trousers_hips("#35568e", belt="#4a2c16", buckle=GOLD),
    spine=leg(DENIM, lambda c, p: flat(c, geom.cut(geom.offset(p, 0.01), xmax=0.06), VEST, 2.0)),
    chest=chest_basic(DENIM, both(
        buttons([(0.215, 0.45), (0.215, 0.3)], "#f1e6c8", 0.012),
        lambda c, p: flat(c, geom.cut(geom.offset(p, 0.012), xmax=0.13), VEST, 2.2),
        lambda c, p: lines_in(c, p, [[(0.12, 0.6), (0.06, 0.3), (0.12, -0.1)]], "#4a2c16", 1.6))),
    thigh=leg(CHAPS, lambda c, p: (lines_in(c, p, [down(-0.12, -0.9, 0.0)], "#5a3a1e", 1.6),
                                   lines_in(c, p, [[(-0.16, y), (-0.2, y - 0.03)] for y in
                                                   (-0.1, -0.2, -0.3, -0.4, -0.5, -0.6)], "#5a3a1e", 1.6, 0.0))),
    shin=shin_with_boot(CHAPS, "#7a4424", -0.25, boot_det=lambda c, p: lines_in(
        c, p, [[(-0.05, -0.3), (0.0, -0.36), (0.05, -0.3)], [(-0.05, -0.4), (0.0, -0.46), (0.05, -0.4)]],
        "#e0b080", 1.5)),
    foot=lambda cv, f: (shoe("#7a4424", sole="#3a2414", sole_h=0.05)(cv, f), spur(cv, f)),
    neck=leg(DENIM, lambda c, p: flat(c, geom.offset(p, 0.01), "#c23a30", 2.0)),
    face=lambda cv, f: garment(cv, geom.blob([(0.17, 0.16), (0.24, 0.19), (0.31, 0.17), (0.37, 0.11), (0.39, 0.15),
                                              (0.4, 0.1), (0.34, 0.08), (0.3, 0.12), (0.24, 0.12), (0.19, 0.1),
                                              (0.15, 0.12)], 5), "#6e4424", hl=False),
    frontHead=cowboy_hat,
    upperArm=sleeve(DENIM, cuff="#3f6aa6", cuff_h=0.09),
))

SKINS = [Skin("Nothing", {}), KNIGHT, SANTA, WOODCUTTER, DOUNODEWEY, KILLER, GRANDSON, NANO, ARMORED_NINJA, SCIENTIST,
         SOVIET, SKULL_SKIN, RESOLUTE, SANDLOVER, ASHWALKER, COMMANDER, CUTTER, SPACE, COWBOY]

# the body parts each skin sets (catalogue table); checked against the layers above
ARMS6 = ["backUpperArm", "backForearm", "backHand", "frontUpperArm", "frontForearm", "frontHand"]
BASE = ["hips", "spine", "chest", "backThigh", "backShin", "backFoot", "frontThigh", "frontShin", "frontFoot"]
SETS = [
    [],
    BASE + ["frontHead", "backUpperArm", "backHand", "frontUpperArm", "frontHand"],
    BASE + ["face", "frontHead"] + ARMS6,
    BASE + ["frontHead", "backUpperArm", "frontUpperArm"],
    BASE + ["neck", "face"] + ARMS6,
    BASE + ["backHead", "face", "frontHead"] + ARMS6,
    BASE + ["frontHead", "backUpperArm", "frontUpperArm"],
    BASE + ["neck", "face"] + ARMS6,
    BASE + ["neck", "face", "backForearm", "backHand", "frontForearm", "frontHand"],
    BASE + ["backHead", "face", "backUpperArm", "backForearm", "frontUpperArm", "frontForearm"],
    BASE + ["neck", "backHead", "face", "frontHead"] + ARMS6,
    BASE + ["neck", "face", "backUpperArm", "backHand", "frontUpperArm", "frontHand"],
    BASE + ["neck", "face", "frontHead", "backUpperArm", "backForearm", "frontUpperArm", "frontForearm"],
    BASE + ["face", "frontHead", "backUpperArm", "backForearm", "frontUpperArm", "frontForearm"],
    BASE + ["frontHead"] + ARMS6,
    BASE + ["neck", "face", "frontHead"] + ARMS6,
    BASE + ["neck", "face"] + ARMS6,
    BASE + ["backHead", "frontHead", "backUpperArm", "backForearm", "frontUpperArm", "frontForearm"],
    BASE + ["neck", "face", "frontHead", "backUpperArm", "frontUpperArm"],
]

for _skin, _set in zip(SKINS, SETS):
    if sorted(_skin.layers) != sorted(_set):
        raise SystemExit("skin %s: layers %s differ from %s" % (_skin.name, sorted(_skin.layers), sorted(_set)))
