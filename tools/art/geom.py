"""Small 2D geometry kit for the art generators (standard library only).

Polygons are lists of (x, y) tuples in world units, y up, counter-clockwise.
"""
import math


def add(a, b):
    return (a[0] + b[0], a[1] + b[1])


def sub(a, b):
    return (a[0] - b[0], a[1] - b[1])


def mul(a, s):
    return (a[0] * s, a[1] * s)


def length(a):
    return math.hypot(a[0], a[1])


def norm(a):
    n = length(a)
    return (a[0] / n, a[1] / n) if n > 1e-12 else (0.0, 0.0)


def lerp(a, b, t):
    return (a[0] + (b[0] - a[0]) * t, a[1] + (b[1] - a[1]) * t)


def rot(p, deg, about=(0.0, 0.0)):
    r = math.radians(deg)
    c, s = math.cos(r), math.sin(r)
    x, y = p[0] - about[0], p[1] - about[1]
    return (about[0] + x * c - y * s, about[1] + x * s + y * c)


def area(poly):
    s = 0.0
    for i in range(len(poly)):
        x0, y0 = poly[i]
        x1, y1 = poly[(i + 1) % len(poly)]
        s += x0 * y1 - x1 * y0
    return s * 0.5


def ccw(poly):
    return poly if area(poly) >= 0 else list(reversed(poly))


def bbox(polys):
    xs = [p[0] for poly in polys for p in poly]
    ys = [p[1] for poly in polys for p in poly]
    return min(xs), min(ys), max(xs), max(ys)


def catmull(ctrl, steps=10, closed=True):
    """Dense points of a Catmull-Rom spline through the control points."""
    n = len(ctrl)
    out = []
    rng = range(n) if closed else range(n - 1)
    for i in rng:
        p0 = ctrl[(i - 1) % n] if closed or i > 0 else ctrl[0]
        p1 = ctrl[i]
        p2 = ctrl[(i + 1) % n]
        p3 = ctrl[(i + 2) % n] if closed or i + 2 < n else ctrl[-1]
        for k in range(steps):
            t = k / steps
            t2, t3 = t * t, t * t * t
            x = 0.5 * ((2 * p1[0]) + (-p0[0] + p2[0]) * t + (2 * p0[0] - 5 * p1[0] + 4 * p2[0] - p3[0]) * t2
                       + (-p0[0] + 3 * p1[0] - 3 * p2[0] + p3[0]) * t3)
            y = 0.5 * ((2 * p1[1]) + (-p0[1] + p2[1]) * t + (2 * p0[1] - 5 * p1[1] + 4 * p2[1] - p3[1]) * t2
                       + (-p0[1] + 3 * p1[1] - 3 * p2[1] + p3[1]) * t3)
            out.append((x, y))
    if not closed:
        out.append(ctrl[-1])
    return out


def blob(ctrl, steps=10):
    return ccw(catmull(ctrl, steps, True))


def circle(c, r, n=None):
    if n is None:
        n = max(16, int(2 * math.pi * r * 100 / 2.0))
    return [(c[0] + r * math.cos(2 * math.pi * i / n), c[1] + r * math.sin(2 * math.pi * i / n)) for i in range(n)]


def ellipse(c, rx, ry, deg=0.0, n=None):
    if n is None:
        n = max(16, int(2 * math.pi * max(rx, ry) * 100 / 2.0))
    pts = [(c[0] + rx * math.cos(2 * math.pi * i / n), c[1] + ry * math.sin(2 * math.pi * i / n)) for i in range(n)]
    return [rot(p, deg, c) for p in pts] if deg else pts


def hull(points):
    pts = sorted(set((round(p[0], 6), round(p[1], 6)) for p in points))
    if len(pts) < 3:
        return pts

    def cross(o, a, b):
        return (a[0] - o[0]) * (b[1] - o[1]) - (a[1] - o[1]) * (b[0] - o[0])

    lower, upper = [], []
    for p in pts:
        while len(lower) >= 2 and cross(lower[-2], lower[-1], p) <= 0:
            lower.pop()
        lower.append(p)
    for p in reversed(pts):
        while len(upper) >= 2 and cross(upper[-2], upper[-1], p) <= 0:
            upper.pop()
        upper.append(p)
    return lower[:-1] + upper[:-1]


def capsule(p0, r0, p1, r1):
    return hull(circle(p0, r0, 48) + circle(p1, r1, 48))


def resample(poly, step):
    """Points every `step` units along the closed polygon."""
    out = []
    n = len(poly)
    for i in range(n):
        a, b = poly[i], poly[(i + 1) % n]
        d = length(sub(b, a))
        k = max(1, int(math.ceil(d / step)))
        for j in range(k):
            out.append(lerp(a, b, j / k))
    return out


def normals(poly):
    n = len(poly)
    out = []
    for i in range(n):
        a, b = poly[(i - 1) % n], poly[(i + 1) % n]
        t = norm(sub(b, a))
        out.append((t[1], -t[0]))
    return out


def offset(poly, d):
    """Moves every vertex along its outward normal (d > 0 grows)."""
    poly = ccw(resample(poly, 0.01))
    ns = normals(poly)
    res = [add(p, mul(nv, d)) for p, nv in zip(poly, ns)]
    if d < 0:
        # drop vertices that came too close to the original edge (concave pinches)
        res = [p for p in res if dist_to_poly(p, poly) > -d * 0.7] or res
    return res


def translate(poly, v):
    return [add(p, v) for p in poly]


def scale(poly, s, about):
    sx, sy = (s, s) if isinstance(s, (int, float)) else s
    return [(about[0] + (p[0] - about[0]) * sx, about[1] + (p[1] - about[1]) * sy) for p in poly]


def clip_half(poly, n, c):
    """Keeps the part of the polygon where dot(n, p) <= c."""
    out = []
    m = len(poly)
    for i in range(m):
        a, b = poly[i], poly[(i + 1) % m]
        da = n[0] * a[0] + n[1] * a[1] - c
        db = n[0] * b[0] + n[1] * b[1] - c
        if da <= 0:
            out.append(a)
        if (da <= 0) != (db <= 0):
            t = da / (da - db)
            out.append(lerp(a, b, t))
    return out


def clip_line(poly, p, q):
    """Keeps the part of the polygon left of the directed line p->q."""
    d = sub(q, p)
    n = (d[1], -d[0])  # right-hand normal; keep dot(n, x) <= dot(n, p)
    return clip_half(poly, n, n[0] * p[0] + n[1] * p[1])


def cut(poly, ymin=None, ymax=None, xmin=None, xmax=None):
    if ymin is not None:
        poly = clip_half(poly, (0, -1), -ymin)
    if ymax is not None and poly:
        poly = clip_half(poly, (0, 1), ymax)
    if xmin is not None and poly:
        poly = clip_half(poly, (-1, 0), -xmin)
    if xmax is not None and poly:
        poly = clip_half(poly, (1, 0), xmax)
    return poly


def clip_convex(poly, convex):
    """Intersection of a polygon with a convex polygon (both ccw)."""
    convex = ccw(convex)
    for i in range(len(convex)):
        if not poly:
            break
        poly = clip_line(poly, convex[i], convex[(i + 1) % len(convex)])
    return poly


def inside(p, poly):
    x, y = p
    c = False
    n = len(poly)
    j = n - 1
    for i in range(n):
        xi, yi = poly[i]
        xj, yj = poly[j]
        if (yi > y) != (yj > y):
            xc = xi + (y - yi) * (xj - xi) / (yj - yi)
            if x < xc:
                c = not c
        j = i
    return c


def seg_dist(p, a, b):
    ab = sub(b, a)
    l2 = ab[0] * ab[0] + ab[1] * ab[1]
    t = 0.0 if l2 < 1e-18 else max(0.0, min(1.0, ((p[0] - a[0]) * ab[0] + (p[1] - a[1]) * ab[1]) / l2))
    return length(sub(p, lerp(a, b, t)))


def dist_to_poly(p, poly):
    return min(seg_dist(p, poly[i], poly[(i + 1) % len(poly)]) for i in range(len(poly)))


def inside_by(p, poly, margin):
    return inside(p, poly) and (margin <= 0 or dist_to_poly(p, poly) >= margin)


def simplify(pts, tol, closed=True):
    """Douglas-Peucker."""
    if len(pts) < 4:
        return list(pts)
    if closed:
        # split at the two farthest-apart points
        i0 = 0
        i1 = max(range(len(pts)), key=lambda i: length(sub(pts[i], pts[0])))
        a = pts[i0:i1 + 1]
        b = pts[i1:] + [pts[0]]
        return simplify(a, tol, False)[:-1] + simplify(b, tol, False)[:-1]
    keep = [False] * len(pts)
    keep[0] = keep[-1] = True
    stack = [(0, len(pts) - 1)]
    while stack:
        s, e = stack.pop()
        best, bi = -1.0, -1
        for i in range(s + 1, e):
            d = seg_dist(pts[i], pts[s], pts[e])
            if d > best:
                best, bi = d, i
        if best > tol and bi > 0:
            keep[bi] = True
            stack.append((s, bi))
            stack.append((bi, e))
    return [p for p, k in zip(pts, keep) if k]


def clip_polyline(line, poly, margin=0.0, step=0.012):
    """Pieces of an open polyline that lie inside the polygon (at least `margin` from its edge)."""
    runs, cur = [], []
    for i in range(len(line) - 1):
        a, b = line[i], line[i + 1]
        d = length(sub(b, a))
        k = max(1, int(math.ceil(d / step)))
        for j in range(k):
            p = lerp(a, b, j / k)
            if inside_by(p, poly, margin):
                cur.append(p)
            elif cur:
                runs.append(cur)
                cur = []
    p = line[-1]
    if inside_by(p, poly, margin):
        cur.append(p)
    if cur:
        runs.append(cur)
    return [simplify(r, 0.003, False) for r in runs if len(r) >= 2]


def polyline_len(line):
    return sum(length(sub(line[i + 1], line[i])) for i in range(len(line) - 1))


def lit_run(poly, light, inset, threshold=0.55):
    """The longest run of the polygon's edge facing the light, moved inward by `inset`."""
    poly = ccw(resample(poly, 0.01))
    ns = normals(poly)
    n = len(poly)
    good = [ns[i][0] * light[0] + ns[i][1] * light[1] > threshold for i in range(n)]
    if all(good) or not any(good):
        return []
    start = good.index(False)
    runs, cur = [], []
    for k in range(1, n + 1):
        i = (start + k) % n
        if good[i]:
            cur.append(sub(poly[i], mul(ns[i], inset)))
        elif cur:
            runs.append(cur)
            cur = []
    if cur:
        runs.append(cur)
    best = max(runs, key=polyline_len)
    return simplify(best, 0.003, False)


def centroid(poly):
    a = area(poly)
    if abs(a) < 1e-12:
        xs = [p[0] for p in poly]
        ys = [p[1] for p in poly]
        return (sum(xs) / len(xs), sum(ys) / len(ys))
    cx = cy = 0.0
    for i in range(len(poly)):
        x0, y0 = poly[i]
        x1, y1 = poly[(i + 1) % len(poly)]
        f = x0 * y1 - x1 * y0
        cx += (x0 + x1) * f
        cy += (y0 + y1) * f
    return (cx / (6 * a), cy / (6 * a))


def project_range(poly, axis):
    vals = [p[0] * axis[0] + p[1] * axis[1] for p in poly]
    return min(vals), max(vals)
