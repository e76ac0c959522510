"""Hit-effect chips (one per body material) and the gem as worn in the body."""
import math
import random

import geom
from svgkit import Canvas


def frame(wpx, hpx):
    return (-wpx / 200.0, -hpx / 200.0, wpx / 200.0, hpx / 200.0)


def chip_wood():
    cv = Canvas(frame(40, 20))
    sp = [(-0.18, -0.02), (-0.1, 0.05), (0.06, 0.06), (0.18, 0.03), (0.14, 0.0), (0.19, -0.03), (0.04, -0.06),
          (-0.08, -0.05)]
    cv.poly(sp, fill="#a86a32", tol=0)
    cv.poly([(-0.15, 0.0), (-0.08, 0.04), (0.07, 0.045), (0.15, 0.02), (0.05, -0.02), (-0.07, -0.02)], fill="#d49c5e",
            tol=0)
    cv.line([(-0.12, 0.01), (0.1, 0.02)], "#87501f", 1.2)
    cv.poly(sp, stroke="#3b2311", sw=2.2, tol=0)
    return cv


def chip_metal():
    cv = Canvas(frame(36, 36))
    rays = []
    for k in range(8):
        a = math.radians(k * 45 + 10)
        r = 0.16 if k % 2 == 0 else 0.09
        rays.append([(0.0, 0.0), (r * math.cos(a), r * math.sin(a))])
    cv.lines(rays, "#ffb020", 4.2, so=0.8)
    cv.lines(rays, "#fff3a0", 2.0)
    cv.circle((0, 0), 0.06, fill="#ffd24a", fo=0.8)
    cv.circle((0, 0), 0.035, fill="#ffffff")
    return cv


def chip_grass():
    cv = Canvas(frame(20, 40))
    blade = geom.catmull([(-0.03, -0.17), (-0.045, -0.05), (-0.02, 0.08), (0.035, 0.18), (0.02, 0.05),
                          (0.03, -0.06), (0.025, -0.17)], 6, True)
    cv.poly(blade, fill="#60b23c", stroke="#1e3d13", sw=2.0)
    cv.line([(0.0, -0.15), (-0.005, 0.0), (0.02, 0.12)], "#b5e46c", 1.4)
    return cv


def chip_rubber():
    cv = Canvas(frame(30, 26))
    blob = geom.blob([(-0.11, 0.02), (-0.05, 0.09), (0.06, 0.08), (0.12, 0.0), (0.07, -0.08), (-0.06, -0.08)], 6)
    cv.poly(blob, fill="#45484e")
    cv.line([(-0.06, 0.05), (0.04, 0.055)], "#8a9099", 2.2, so=0.7)
    cv.poly(blob, stroke="#0f1012", sw=2.4)
    return cv


def chip_plastic():
    cv = Canvas(frame(30, 28))
    sh = [(-0.12, -0.07), (-0.07, 0.09), (0.1, 0.1), (0.12, -0.02), (0.02, -0.09)]
    cv.poly(sh, fill="#c6c9cf", tol=0)
    cv.poly([(-0.09, -0.04), (-0.05, 0.07), (0.08, 0.075), (0.09, -0.01), (0.01, -0.06)], fill="#f2f3f5", tol=0)
    cv.ellipse((-0.02, 0.04), 0.04, 0.015, 20, fill="#ffffff")
    cv.poly(sh, stroke="#2a2d33", sw=2.2, tol=0)
    return cv


def chip_glass():
    cv = Canvas(frame(24, 40))
    sh = [(-0.06, -0.17), (-0.08, 0.04), (0.0, 0.18), (0.07, 0.02), (0.04, -0.15)]
    cv.poly(sh, fill="#c4f3ff", fo=0.55, tol=0)
    cv.line([(-0.045, -0.12), (-0.055, 0.04), (0.0, 0.13)], "#ffffff", 1.8)
    cv.poly(sh, stroke="#2f86a0", sw=2.0, tol=0)
    return cv


def chip_rock():
    cv = Canvas(frame(30, 26))
    sh = [(-0.12, -0.04), (-0.08, 0.07), (0.03, 0.1), (0.12, 0.03), (0.1, -0.07), (-0.02, -0.1)]
    cv.poly(sh, fill="#6e6a65", tol=0)
    cv.poly([(-0.09, -0.02), (-0.06, 0.06), (0.03, 0.08), (0.09, 0.02), (0.03, -0.03), (-0.04, -0.05)],
            fill="#9a958e", tol=0)
    cv.line([(-0.06, 0.05), (0.02, 0.07)], "#cdc8bf", 1.6)
    cv.circle((0.05, -0.04), 0.01, fill="#4f4b47")
    cv.poly(sh, stroke="#272523", sw=2.2, tol=0)
    return cv


def chip_carton():
    cv = Canvas(frame(36, 28))
    rng = random.Random(7)
    top = [(-0.15 + 0.03 * k, 0.09 + rng.uniform(-0.02, 0.01)) for k in range(11)]
    sh = [(-0.16, -0.1)] + top + [(0.16, -0.09)]
    sh.append((0.04, -0.11))
    cv.poly(sh, fill="#c99a5f", tol=0)
    cv.lines([[(x, -0.09), (x, 0.07)] for x in (-0.1, -0.05, 0.0, 0.05, 0.1)], "#a9793f", 1.4, so=0.7)
    cv.poly(sh, stroke="#3c2914", sw=2.0, tol=0)
    return cv


def chip_cotton():
    cv = Canvas(frame(36, 32))
    circles = [((-0.07, -0.02), 0.06), ((0.0, 0.04), 0.07), ((0.07, -0.02), 0.06), ((0.0, -0.05), 0.05)]
    for c, r in circles:
        cv.circle(c, r + 0.008, fill="#4d4438", fo=0.8)
    for c, r in circles:
        cv.circle(c, r - 0.006, fill="#f3eee4")
    cv.circle((-0.01, 0.06), 0.03, fill="#ffffff")
    return cv


def gem_spot():
    """Light, faceted and highlighted so that the gem colour tints it."""
    cv = Canvas(frame(40, 40))
    R = 0.17
    outer = [(R * math.cos(math.radians(90 + 60 * k)), R * math.sin(math.radians(90 + 60 * k))) for k in range(6)]
    inner = [(0.55 * x, 0.55 * y + 0.01) for x, y in outer]
    cv.poly(outer, fill="#d8d8d8", stroke="#3a3a44", sw=2.6, tol=0)
    shades = ["#ffffff", "#f0f0f0", "#c8c8c8", "#a8a8a8", "#b8b8b8", "#e4e4e4"]
    for k in range(6):
        cv.poly([outer[k], outer[(k + 1) % 6], inner[(k + 1) % 6], inner[k]], fill=shades[k], tol=0)
    cv.poly(inner, fill="#f4f4f4", tol=0)
    cv.lines([[outer[k], inner[k]] for k in range(6)], "#8a8a94", 0.9, so=0.8)
    cv.line([inner[1], inner[0], inner[5]], "#ffffff", 1.4)
    cv.poly(outer, stroke="#3a3a44", sw=2.6, tol=0)
    cv.ellipse((-0.04, 0.06), 0.03, 0.016, 30, fill="#ffffff")
    cv.circle((0.05, -0.05), 0.01, fill="#ffffff", fo=0.9)
    return cv


def pictures():
    out = [("Chip Wood", chip_wood()), ("Chip Metal", chip_metal()), ("Chip Grass", chip_grass()),
           ("Chip Rubber", chip_rubber()), ("Chip Plastic", chip_plastic()), ("Chip Glass", chip_glass()),
           ("Chip Rock", chip_rock()), ("Chip Carton", chip_carton()), ("Chip Cotton", chip_cotton()),
           ("Gem Spot", gem_spot())]
    return [(name, cv.text(pivot=True)) for name, cv in out]
