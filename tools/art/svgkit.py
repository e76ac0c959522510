"""A tiny SVG writer for pictures laid out in world units (100 px per unit, y up).

Only SVG 1.1 basics that nanosvg draws: paths, circles, ellipses, presentation attributes,
gradients with percent coordinates. No CSS, no filters, no masks, no text.
"""
import geom

PPU = 100.0
OUTLINE = "#1e1a24"


def fmt(v):
    s = "%.1f" % v
    if s.endswith(".0"):
        s = s[:-2]
    if s == "-0":
        s = "0"
    return s


def hex_rgb(h):
    h = h.lstrip("#")
    return tuple(int(h[i:i + 2], 16) for i in (0, 2, 4))


def rgb_hex(c):
    return "#%02x%02x%02x" % tuple(max(0, min(255, int(round(v)))) for v in c)


def darker(h, f):
    return rgb_hex([v * f for v in hex_rgb(h)])


def mix(a, b, t):
    ca, cb = hex_rgb(a), hex_rgb(b)
    return rgb_hex([ca[i] + (cb[i] - ca[i]) * t for i in range(3)])


def lighter(h, t):
    return mix(h, "#ffffff", t)


class Canvas:
    def __init__(self, frame, tone=1.0):
        self.minx, self.miny, self.maxx, self.maxy = frame
        self.w = int(round((self.maxx - self.minx) * PPU))
        self.h = int(round((self.maxy - self.miny) * PPU))
        self.tone = tone
        self.els = []
        self.defs = []
        self._ids = 0

    # coordinates -------------------------------------------------------------------------
    def X(self, x):
        return (x - self.minx) * PPU

    def Y(self, y):
        return (self.maxy - y) * PPU

    def pt(self, p):
        return fmt(self.X(p[0])) + " " + fmt(self.Y(p[1]))

    def pivot(self):
        return (-self.minx / (self.maxx - self.minx), -self.miny / (self.maxy - self.miny))

    def col(self, c):
        if c is None or c == "none" or c.startswith("url("):
            return c
        return darker(c, self.tone) if self.tone != 1.0 else c

    # attributes ---------------------------------------------------------------------------
    def _attrs(self, fill=None, stroke=None, sw=None, fo=None, so=None, op=None, dash=None, extra=""):
        a = ' fill="%s"' % (self.col(fill) if fill else "none")
        if stroke:
            a += ' stroke="%s"' % self.col(stroke)
            if sw is not None:
                a += ' stroke-width="%s"' % fmt(sw)
        if fo is not None and fo < 1:
            a += ' fill-opacity="%s"' % ("%.2f" % fo).rstrip("0").rstrip(".")
        if so is not None and so < 1:
            a += ' stroke-opacity="%s"' % ("%.2f" % so).rstrip("0").rstrip(".")
        if op is not None and op < 1:
            a += ' opacity="%s"' % ("%.2f" % op).rstrip("0").rstrip(".")
        if dash:
            a += ' stroke-dasharray="%s"' % dash
        return a + extra

    # shapes -------------------------------------------------------------------------------
    def path_d(self, pts, closed=True, tol=0.25):
        px = [(self.X(p[0]), self.Y(p[1])) for p in pts]
        if tol > 0 and len(px) > 3:
            px = geom.simplify(px, tol, closed)
        if not px:
            return ""
        d = "M" + fmt(px[0][0]) + " " + fmt(px[0][1])
        last = None
        for x, y in px[1:]:
            s = fmt(x) + " " + fmt(y)
            if s != last:
                d += "L" + s
                last = s
        return d + ("Z" if closed else "")

    def poly(self, pts, fill=None, stroke=None, sw=None, tol=0.25, **kw):
        if not pts or len(pts) < 3:
            return
        self.els.append('<path d="%s"%s/>' % (self.path_d(pts, True, tol), self._attrs(fill, stroke, sw, **kw)))

    def polys(self, many, fill=None, stroke=None, sw=None, tol=0.25, **kw):
        d = "".join(self.path_d(p, True, tol) for p in many if p and len(p) >= 3)
        if d:
            self.els.append('<path d="%s"%s/>' % (d, self._attrs(fill, stroke, sw, **kw)))

    def line(self, pts, stroke, sw, tol=0.2, **kw):
        if not pts or len(pts) < 2:
            return
        self.els.append('<path d="%s"%s/>' % (self.path_d(pts, False, tol), self._attrs(None, stroke, sw, **kw)))

    def lines(self, many, stroke, sw, tol=0.2, **kw):
        d = "".join(self.path_d(p, False, tol) for p in many if p and len(p) >= 2)
        if d:
            self.els.append('<path d="%s"%s/>' % (d, self._attrs(None, stroke, sw, **kw)))

    def circle(self, c, r, fill=None, stroke=None, sw=None, **kw):
        self.els.append('<circle cx="%s" cy="%s" r="%s"%s/>' % (
            fmt(self.X(c[0])), fmt(self.Y(c[1])), fmt(r * PPU), self._attrs(fill, stroke, sw, **kw)))

    def ellipse(self, c, rx, ry, deg=0.0, fill=None, stroke=None, sw=None, **kw):
        tr = ""
        if deg:
            tr = ' transform="rotate(%s %s %s)"' % (fmt(-deg), fmt(self.X(c[0])), fmt(self.Y(c[1])))
        self.els.append('<ellipse cx="%s" cy="%s" rx="%s" ry="%s"%s%s/>' % (
            fmt(self.X(c[0])), fmt(self.Y(c[1])), fmt(rx * PPU), fmt(ry * PPU), tr,
            self._attrs(fill, stroke, sw, **kw)))

    def raw(self, s):
        self.els.append(s)

    # gradients ----------------------------------------------------------------------------
    def linear(self, stops, x1=0, y1=0, x2=100, y2=0):
        self._ids += 1
        gid = "g%d" % self._ids
        s = "".join('<stop offset="%d%%" stop-color="%s"%s/>' % (
            o, self.col(c), (' stop-opacity="%s"' % op) if op is not None else "") for o, c, op in
            [(t + (None,))[:3] for t in stops])
        self.defs.append('<linearGradient id="%s" x1="%d%%" y1="%d%%" x2="%d%%" y2="%d%%">%s</linearGradient>' % (
            gid, x1, y1, x2, y2, s))
        return "url(#%s)" % gid

    def radial(self, stops, cx=50, cy=50, r=50):
        self._ids += 1
        gid = "g%d" % self._ids
        s = "".join('<stop offset="%d%%" stop-color="%s"%s/>' % (
            o, self.col(c), (' stop-opacity="%s"' % op) if op is not None else "") for o, c, op in
            [(t + (None,))[:3] for t in stops])
        self.defs.append('<radialGradient id="%s" cx="%d%%" cy="%d%%" r="%d%%">%s</radialGradient>' % (
            gid, cx, cy, r, s))
        return "url(#%s)" % gid

    # output -------------------------------------------------------------------------------
    def text(self, pivot=True):
        px, py = self.pivot()
        head = '<svg xmlns="http://www.w3.org/2000/svg" version="1.1" width="%d" height="%d" viewBox="0 0 %d %d"' % (
            self.w, self.h, self.w, self.h)
        if pivot:
            head += ' data-pivot="%.4f %.4f"' % (px, py)
        head += ">\n"
        body = ""
        if self.defs:
            body += "<defs>" + "".join(self.defs) + "</defs>\n"
        body += '<g stroke-linecap="round" stroke-linejoin="round">\n' + "\n".join(self.els) + "\n</g>\n"
        return head + body + "</svg>\n"
