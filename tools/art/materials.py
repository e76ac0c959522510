"""Body pictures per material: shading, texture and the face, all inside the part's outline."""
import math
import random

import geom
from svgkit import lighter, darker

LIGHT = geom.norm((0.55, 0.83))  # light from the front and above, in the part's frame


def inradius(poly):
    per = sum(geom.length(geom.sub(poly[(i + 1) % len(poly)], poly[i])) for i in range(len(poly)))
    return 2 * abs(geom.area(poly)) / per


def shaded(cv, poly, shade, base, light, d=None, hl_w=2.4, hl_op=0.9, fo=None, tol=0.25):
    """Shade-coloured silhouette, a base-coloured inner shape moved towards the light, a highlight line."""
    ir = inradius(poly)
    if d is None:
        d = max(0.015, min(0.04, 0.22 * ir))
    cv.poly(poly, fill=shade, fo=fo, tol=tol)
    inner = geom.translate(geom.offset(poly, -d), geom.mul(LIGHT, d * 0.85))
    cv.poly(inner, fill=base, fo=fo, tol=tol)
    run = geom.lit_run(poly, LIGHT, d * 0.55 + 0.012)
    if run and light:
        cv.line(run, light, hl_w, so=hl_op)
    return inner


def axis_lines(poly, axis, spacing, rng, wobble=0.006, freq=9.0, jitter=0.3, step=0.02):
    """Wavy lines along `axis` across the polygon, `spacing` apart."""
    a = geom.norm(axis)
    b = (-a[1], a[0])
    a0, a1 = geom.project_range(poly, a)
    b0, b1 = geom.project_range(poly, b)
    out = []
    v = b0 + spacing * (0.5 + rng.uniform(-jitter, jitter))
    while v < b1:
        ph = rng.uniform(0, 6.28)
        amp = wobble * rng.uniform(0.5, 1.5)
        pts = []
        t = a0 - 0.02
        while t <= a1 + 0.02:
            w = v + amp * math.sin(t * freq + ph)
            pts.append((a[0] * t + b[0] * w, a[1] * t + b[1] * w))
            t += step
        out.append(pts)
        v += spacing * (1 + rng.uniform(-jitter, jitter))
    return out


def scatter(poly, n, rng, margin):
    x0, y0, x1, y1 = geom.bbox([poly])
    pts = []
    tries = 0
    while len(pts) < n and tries < n * 40:
        tries += 1
        p = (rng.uniform(x0, x1), rng.uniform(y0, y1))
        if geom.inside_by(p, poly, margin):
            pts.append(p)
    return pts


def jagged(start, direction, length, rng, seg=0.035, spread=35):
    pts = [start]
    ang = math.degrees(math.atan2(direction[1], direction[0]))
    p = start
    travelled = 0.0
    while travelled < length:
        ang += rng.uniform(-spread, spread)
        s = seg * rng.uniform(0.6, 1.3)
        p = (p[0] + s * math.cos(math.radians(ang)), p[1] + s * math.sin(math.radians(ang)))
        pts.append(p)
        travelled += s
    return pts


# --- materials -------------------------------------------------------------------------------

class Material:
    name = ""
    shade = base = light = line = "#000000"
    sw = 3.5
    tol = 0.25
    fo = None

    def paint(self, cv, poly, kind, rng):
        inner = shaded(cv, poly, self.shade, self.base, self.light, fo=self.fo, tol=self.tol)
        self.texture(cv, poly, inner, kind, rng)

    def texture(self, cv, poly, inner, kind, rng):
        pass

    def outline(self, cv, poly):
        cv.poly(poly, stroke=self.line, sw=self.sw, tol=self.tol)

    def face_colours(self):
        return self.line, "#ffffff", darker(self.shade, 0.8)


class Wood(Material):
    name = "Wood"
    shade, base, light, line = "#a86a32", "#d49c5e", "#f3cd94", "#3b2311"
    grain = "#87501f"

    def texture(self, cv, poly, inner, kind, rng):
        from body import AXIS
        area = geom.offset(poly, -0.02)
        lines = axis_lines(poly, AXIS[kind], 0.048, rng, wobble=0.007, freq=11)
        thin, thick = [], []
        for i, ln in enumerate(lines):
            for piece in geom.clip_polyline(ln, area):
                # break grain lines into streaks of varied length
                if geom.polyline_len(piece) < 0.05:
                    continue
                (thick if i % 2 else thin).append(piece)
        cv.lines(thin, self.grain, 1.2, so=0.7)
        cv.lines(thick, self.grain, 1.8, so=0.55)
        if inradius(poly) > 0.07:
            spots = scatter(poly, 1, rng, 0.07)
            for c in spots:
                ax = AXIS[kind]
                deg = math.degrees(math.atan2(ax[1], ax[0]))
                cv.ellipse(c, 0.035, 0.018, deg, fill="#9a5f2b", stroke="#6a3a16", sw=1.4)
                cv.ellipse(c, 0.014, 0.007, deg, fill="#6a3a16")


class Metal(Material):
    name = "Metal"
    shade, base, light, line = "#76828f", "#a9b4c0", "#eef2f7", "#1d242c"

    def texture(self, cv, poly, inner, kind, rng):
        from body import AXIS
        area = geom.offset(poly, -0.018)
        lines = axis_lines(poly, AXIS[kind], 0.022, rng, wobble=0.0, jitter=0.45)
        dark, bright = [], []
        for i, ln in enumerate(lines):
            for piece in geom.clip_polyline(ln, area):
                if len(piece) < 2:
                    continue
                a, b = piece[0], piece[-1]
                t0, t1 = rng.uniform(0.0, 0.3), rng.uniform(0.6, 1.0)
                seg = [geom.lerp(a, b, t0), geom.lerp(a, b, t1)]
                if geom.polyline_len(seg) > 0.04:
                    (bright if rng.random() < 0.45 else dark).append(seg)
        cv.lines(dark, "#687482", 1.2, so=0.75)
        cv.lines(bright, "#e4eaf1", 1.2, so=0.85)
        # rivets near the two ends of the long axis
        ax = geom.norm(AXIS[kind])
        a0, a1 = geom.project_range(poly, ax)
        bx = (-ax[1], ax[0])
        b0, b1 = geom.project_range(poly, bx)
        mid = (b0 + b1) / 2
        spots = []
        for t in (a0 + 0.06, a1 - 0.06):
            for off in ((-0.5, 0.5) if b1 - b0 > 0.3 else (0.0,)):
                w = mid + off * (b1 - b0) * 0.55
                p = (ax[0] * t + bx[0] * w, ax[1] * t + bx[1] * w)
                for k in range(4):
                    if geom.inside_by(p, poly, 0.032):
                        spots.append(p)
                        break
                    p = geom.lerp(p, geom.centroid(poly), 0.25)
        for p in spots:
            cv.circle(p, 0.017, fill="#8a96a3", stroke=self.line, sw=1.0)
            cv.circle((p[0] - 0.005, p[1] + 0.005), 0.006, fill="#ffffff", fo=0.9)
        if kind in ("chest", "hips"):
            seam = [(a0 - 0.1, (b0 + b1) / 2 - 0.05), (a1 + 0.1, (b0 + b1) / 2 - 0.05)] if ax == (1.0, 0.0) else \
                [(-0.4, 0.2), (0.4, 0.2)]
            cv.lines(geom.clip_polyline(seam, area), "#5d6873", 1.4, so=0.8)


class Grass(Material):
    name = "Grass"
    shade, base, light, line = "#3d8a29", "#60b23c", "#b5e46c", "#1e3d13"

    def paint(self, cv, poly, kind, rng):
        # tufts sticking out of the silhouette
        pts = geom.resample(poly, 0.045)
        ns = geom.normals(geom.ccw(pts))
        tufts = []
        for p, n in zip(pts, ns):
            if rng.random() < 0.55:
                up = geom.norm((n[0] * 0.7, n[1] * 0.7 + 0.5))
                h = rng.uniform(0.025, 0.045)
                side = (-n[1] * 0.017, n[0] * 0.017)
                tip = geom.add(p, geom.mul(up, h))
                tufts.append([geom.sub(geom.sub(p, side), geom.mul(n, 0.02)), tip,
                              geom.sub(geom.add(p, side), geom.mul(n, 0.02))])
        for t in tufts:
            cv.poly(t, fill=self.shade, stroke=self.line, sw=1.6, tol=0)
        super().paint(cv, poly, kind, rng)

    def texture(self, cv, poly, inner, kind, rng):
        area = geom.offset(poly, -0.03)
        n = int(abs(geom.area(poly)) / 0.0022) + 3
        dark, bright = [], []
        for c in scatter(area, n, rng, 0.0):
            h = rng.uniform(0.03, 0.055)
            lean = rng.uniform(-0.012, 0.012)
            blade = [(c[0] - 0.008, c[1]), (c[0] + lean, c[1] + h), (c[0] + 0.008, c[1])]
            (dark if rng.random() < 0.6 else bright).append(blade)
        cv.polys(dark, fill="#3f8f2c", tol=0)
        cv.polys(bright, fill="#93d35a", tol=0)


class Rubber(Material):
    name = "Rubber"
    shade, base, light, line = "#2d2f34", "#45484e", "#8a9099", "#0f1012"

    def paint(self, cv, poly, kind, rng):
        ir = inradius(poly)
        d = max(0.015, min(0.04, 0.22 * ir))
        cv.poly(poly, fill=self.shade)
        inner = geom.translate(geom.offset(poly, -d), geom.mul(LIGHT, d * 0.85))
        cv.poly(inner, fill=self.base)
        soft = geom.lit_run(poly, LIGHT, d * 1.6 + 0.02, threshold=0.3)
        if soft:
            cv.line(soft, "#656a72", max(4.0, ir * 40), so=0.5)
        run = geom.lit_run(poly, LIGHT, d * 0.55 + 0.012, threshold=0.7)
        if run:
            cv.line(run, self.light, 2.0, so=0.75)


class Plastic(Material):
    name = "Plastic"
    shade, base, light, line = "#c6c9cf", "#f2f3f5", "#ffffff", "#2a2d33"

    def texture(self, cv, poly, inner, kind, rng):
        from body import AXIS
        ir = inradius(poly)
        ax = geom.norm(AXIS[kind])
        a0, a1 = geom.project_range(poly, ax)
        bx = (-ax[1], ax[0])
        b0, b1 = geom.project_range(poly, bx)
        # glossy spot towards the light
        t = a0 + (a1 - a0) * (0.72 if ax[1] > 0 or ax[0] > 0 else 0.3)
        w = b0 + (b1 - b0) * (0.68 if ax[1] != 0 else 0.7)
        c = (ax[0] * t + bx[0] * w, ax[1] * t + bx[1] * w)
        c = geom.add(c, geom.mul(LIGHT, ir * 0.2))
        r = max(0.012, ir * 0.28)
        deg = math.degrees(math.atan2(ax[1], ax[0]))
        for k in range(6):
            if geom.inside_by(c, poly, r * 1.5):
                break
            c = geom.lerp(c, geom.centroid(poly), 0.3)
        cv.ellipse(c, r * 1.6, r * 0.75, deg, fill="#ffffff", fo=0.95)
        cv.circle(geom.add(c, geom.mul(ax, -r * 2.4)), r * 0.35, fill="#ffffff", fo=0.9)
        # mould seam
        mid = (b0 + b1) / 2 - (b1 - b0) * 0.12
        seam = [(ax[0] * (a0 - 0.1) + bx[0] * mid, ax[1] * (a0 - 0.1) + bx[1] * mid),
                (ax[0] * (a1 + 0.1) + bx[0] * mid, ax[1] * (a1 + 0.1) + bx[1] * mid)]
        cv.lines(geom.clip_polyline(seam, geom.offset(poly, -0.03)), "#b9bdc4", 1.1, so=0.8)


class Glass(Material):
    name = "Glass"
    shade, base, light, line = "#7fd3ea", "#c4f3ff", "#ffffff", "#2f86a0"
    sw = 3.0

    def paint(self, cv, poly, kind, rng):
        ir = inradius(poly)
        d = max(0.015, min(0.04, 0.22 * ir))
        cv.poly(poly, fill=self.base, fo=0.5)
        # darker rim away from the light
        inner = geom.translate(geom.offset(poly, -d), geom.mul(LIGHT, d * 0.85))
        back = geom.lit_run(poly, (-LIGHT[0], -LIGHT[1]), d * 0.5 + 0.01, threshold=0.35)
        if back:
            cv.line(back, self.shade, max(2.5, d * 90), so=0.45)
        cv.poly(geom.offset(poly, -0.012), stroke="#ffffff", sw=1.0, so=0.55)
        run = geom.lit_run(poly, LIGHT, d * 0.55 + 0.014, threshold=0.5)
        if run:
            cv.line(run, "#ffffff", 2.6, so=0.95)
        # a diagonal shine
        from body import AXIS
        c = geom.centroid(poly)
        ax = geom.norm(AXIS[kind])
        sdir = geom.norm(geom.add(ax, (-ax[1] * 0.9, ax[0] * 0.9)))
        for k, (off, w) in enumerate(((0.0, 2.2), (0.035, 1.2))):
            p = geom.add(c, geom.mul((-sdir[1], sdir[0]), off + ir * 0.25))
            ln = [geom.sub(p, geom.mul(sdir, 0.4)), geom.add(p, geom.mul(sdir, 0.4))]
            for piece in geom.clip_polyline(ln, geom.offset(poly, -0.03)):
                if geom.polyline_len(piece) > 0.03:
                    # keep the shine short
                    m = len(piece) // 2
                    cv.line(piece[max(0, m - 3):m + 3] if len(piece) > 8 else piece, "#ffffff", w, so=0.8)

    def outline(self, cv, poly):
        cv.poly(poly, stroke=self.line, sw=self.sw, so=0.95)

    def face_colours(self):
        return "#1f5f73", "#ffffff", "#3a9bb5"


class Rock(Material):
    name = "Rock"
    shade, base, light, line = "#6e6a65", "#9a958e", "#cdc8bf", "#272523"
    tol = 1.6

    def texture(self, cv, poly, inner, kind, rng):
        area = geom.offset(poly, -0.02)
        n = int(abs(geom.area(poly)) / 0.003) + 4
        pts = scatter(area, n, rng, 0.0)
        dk = [p for i, p in enumerate(pts) if i % 3 != 0]
        lt = [p for i, p in enumerate(pts) if i % 3 == 0]
        for p in dk:
            cv.circle(p, rng.uniform(0.007, 0.014), fill="#6a655f", fo=0.85)
        for p in lt:
            cv.circle(p, rng.uniform(0.005, 0.01), fill="#d8d3ca", fo=0.9)
        # a couple of cracks
        ir = inradius(poly)
        cracks = []
        for s in scatter(area, 2 if ir > 0.08 else 1, rng, 0.03):
            ang = rng.uniform(0, 6.28)
            cracks += geom.clip_polyline(jagged(s, (math.cos(ang), math.sin(ang)), ir * 1.4, rng, 0.03, 40), area)
        cv.lines(cracks, "#3d3a36", 1.4, so=0.9)
        # chipped facet
        cv.lines([[geom.add(p, (0.004, -0.004)) for p in c] for c in cracks], "#cdc8bf", 0.9, so=0.6)


class Carton(Material):
    name = "Carton"
    shade, base, light, line = "#9e723f", "#c99a5f", "#e6c590", "#3c2914"

    def texture(self, cv, poly, inner, kind, rng):
        from body import AXIS
        area = geom.offset(poly, -0.016)
        lines = axis_lines(poly, AXIS[kind], 0.036, rng, wobble=0.0, jitter=0.05)
        ridges = [p for ln in lines for p in geom.clip_polyline(ln, area)]
        cv.lines(ridges, "#a9793f", 1.6, so=0.6)
        cv.lines([[geom.add(p, (0.007, 0.0)) for p in r] for r in ridges], "#dcb57c", 0.9, so=0.6)
        # a strip of tape across the long axis
        ax = geom.norm(AXIS[kind])
        a0, a1 = geom.project_range(poly, ax)
        t = a0 + (a1 - a0) * rng.uniform(0.3, 0.7)
        bx = (-ax[1], ax[0])
        half = 0.035
        tape = geom.clip_half(poly, (ax[0], ax[1]), t + half)
        tape = geom.clip_half(tape, (-ax[0], -ax[1]), -(t - half)) if tape else tape
        if tape and len(tape) > 2:
            tape = geom.offset(tape, -0.004)
            cv.poly(tape, fill="#ead8a4", fo=0.88, stroke="#b39457", sw=1.0, tol=0.4)
            ln = [geom.add(geom.mul(ax, t + half * 0.4), geom.mul(bx, -0.5)),
                  geom.add(geom.mul(ax, t + half * 0.4), geom.mul(bx, 0.5))]
            cv.lines(geom.clip_polyline(ln, tape, 0.004), "#fff4d0", 1.2, so=0.8)


class Cotton(Material):
    name = "Cotton"
    shade, base, light, line = "#d3c9b8", "#f3eee4", "#ffffff", "#4d4438"

    def texture(self, cv, poly, inner, kind, rng):
        stitch = geom.offset(poly, -0.04)
        if len(stitch) > 3 and inradius(poly) > 0.06:
            cv.poly(stitch, stroke="#8c7f69", sw=1.4, dash="3.5 3", tol=0.3)
        else:
            from body import AXIS
            ax = geom.norm(AXIS[kind])
            c = geom.centroid(poly)
            ln = [geom.sub(c, geom.mul(ax, 0.6)), geom.add(c, geom.mul(ax, 0.6))]
            cv.lines(geom.clip_polyline(ln, geom.offset(poly, -0.03)), "#8c7f69", 1.4, dash="3.5 3")
        for p in scatter(geom.offset(poly, -0.05), int(abs(geom.area(poly)) / 0.006) + 1, rng, 0.0):
            cv.circle(p, 0.008, fill="#e0d8c9", fo=0.9)


MATERIALS = [Wood(), Metal(), Grass(), Rubber(), Plastic(), Glass(), Rock(), Carton(), Cotton()]


def paint_face(cv, mat):
    """Profile face facing +x: ear, eye with a glint, brow, mouth."""
    eye, glint, ear = mat.face_colours()
    ear_arc = [(0.02 + 0.045 * math.cos(math.radians(a)), 0.235 + 0.06 * math.sin(math.radians(a)))
               for a in range(60, 300, 20)]
    cv.line(ear_arc, ear, 2.6)
    cv.line([(0.0, 0.26), (-0.012, 0.235), (0.0, 0.21)], ear, 1.6)
    cv.ellipse((0.172, 0.285), 0.032, 0.05, fill=eye)
    cv.circle((0.181, 0.307), 0.012, fill=glint)
    cv.line([(0.13, 0.36), (0.175, 0.37), (0.215, 0.355)], eye, 2.8)
    cv.line([(0.215, 0.095), (0.25, 0.09)], eye, 2.4)


def body_picture(cv, kind, mat, seed):
    import body
    rng = random.Random(seed)
    poly = body.outline(kind)
    mat.paint(cv, poly, kind, rng)
    if kind == "head":
        paint_face(cv, mat)
    mat.outline(cv, poly)


def cracks_picture(cv, kind, seed):
    """A few impact points with jagged cracks radiating from them."""
    import body
    rng = random.Random(seed)
    poly = body.outline(kind)
    area = geom.offset(poly, -0.022)
    ir = inradius(poly)
    total = abs(geom.area(poly))
    n = 1 + int(total / 0.09)
    lines = []
    starts = scatter(area, n, rng, min(0.05, ir * 0.3)) or [geom.centroid(poly)]
    for s in starts:
        rays = rng.choice((3, 4))
        base = rng.uniform(0, 6.28)
        for k in range(rays):
            ang = base + k * 6.283 / rays + rng.uniform(-0.4, 0.4)
            main = jagged(s, (math.cos(ang), math.sin(ang)), ir * rng.uniform(0.9, 1.6), rng, 0.028, 22)
            lines += geom.clip_polyline(main, area)
            if len(main) > 4 and rng.random() < 0.7:
                b = main[len(main) // 2]
                ang2 = ang + rng.choice((-1, 1)) * math.radians(rng.uniform(35, 60))
                lines += geom.clip_polyline(jagged(b, (math.cos(ang2), math.sin(ang2)), ir * 0.5, rng, 0.022, 20),
                                            area)
    cv.lines(lines, "#ffffff", 3.4, so=0.7)
    cv.lines(lines, "#17141c", 1.6)
