#!/usr/bin/env python3
"""Composes whole dolls from the fighter pictures, for looking at the art.

  python3 tools/art/compose_preview.py OUT.svg [--material Wood,Metal|all] [--skin NAME|all|none]
          [--pose rest|bent|reach] [--cracks] [--gem]

Reads content/fighter/skeleton.json and skins.json and places each picture at its part's joint,
rotated with the part, in sorting order. Render the result with rsvg-convert to check it.
"""
import json
import math
import os
import re
import sys

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))

POSES = {
    "rest": {},
    "bent": {"backUpperArm": -35, "backForearm": 80, "frontUpperArm": 60, "frontForearm": 110,
             "frontHand": 30, "backThigh": 50, "backShin": -95, "backFoot": 20, "frontThigh": -20,
             "frontShin": -30, "spine": -12, "chest": -8, "neck": 10, "head": 15},
    "reach": {"backUpperArm": 100, "backForearm": 10, "frontUpperArm": 150, "frontForearm": 30,
              "backThigh": -30, "frontThigh": 80, "frontShin": -120, "head": -20, "frontFoot": -25},
}


def index_pictures():
    out = {}
    for d, _, files in os.walk(os.path.join(ROOT, "content")):
        for f in files:
            if f.endswith(".svg"):
                out[f[:-4]] = os.path.join(d, f)
    return out


def load(path, prefix):
    text = open(path, encoding="utf-8").read()
    m = re.search(r"<svg[^>]*>", text)
    root = m.group(0)
    w = float(re.search(r'width="([\d.]+)"', root).group(1))
    h = float(re.search(r'height="([\d.]+)"', root).group(1))
    pv = re.search(r'data-pivot="([\d.\-]+) ([\d.\-]+)"', root)
    pivot = (float(pv.group(1)), float(pv.group(2))) if pv else (0.5, 0.5)
    inner = text[m.end():text.rindex("</svg>")]
    inner = re.sub(r'id="([^"]+)"', lambda k: 'id="%s%s"' % (prefix, k.group(1)), inner)
    inner = re.sub(r"url\(#([^)]+)\)", lambda k: "url(#%s%s)" % (prefix, k.group(1)), inner)
    return w, h, pivot, inner


def doll(skel, skins, pics, material, skin, pose, cracks, gem, ox, counter):
    parts = {p["field"]: p for p in skel["parts"]}
    world = {}
    for p in skel["parts"]:
        ang = p["rotation"] + pose.get(p["field"], 0)
        if p["parent"] is None:
            world[p["field"]] = ((ox + p["position"][0], p["position"][1]), ang)
        else:
            (px, py), pa = world[p["parent"]]
            r = math.radians(pa)
            x, y = p["position"]
            world[p["field"]] = ((px + x * math.cos(r) - y * math.sin(r), py + x * math.sin(r) + y * math.cos(r)),
                                 pa + ang)
    items = []  # (order, picture, field, offset in part frame, scale)
    for p in skel["parts"]:
        if material:
            items.append((p["sortingOrder"], "%s %s" % (material, p["object"]), p["field"], (0, 0), 1.0, True))
        if cracks:
            items.append((p["cracks"]["sortingOrder"], p["cracks"]["picture"], p["field"], (0, 0), 1.0, True))
    if skin:
        for slot, pic in zip(skins["slotOrder"], skin["slots"]):
            if pic:
                lay = next(l for l in skel["clothingLayers"] if l["slot"] == slot)
                items.append((lay["sortingOrder"], pic, lay["part"], (0, 0), 1.0, True))
    if gem:
        g = skel["gemSpots"][0]
        items.append((g["sortingOrder"], skel["gemPicture"], g["parent"], tuple(g["position"]), g["scale"], False))
    items.sort(key=lambda t: t[0])
    out = []
    for order, pic, field, off, sc, pivoted in items:
        if pic not in pics:
            print("missing picture:", pic, file=sys.stderr)
            continue
        counter[0] += 1
        w, h, pivot, inner = load(pics[pic], "c%d" % counter[0])
        if not pivoted:
            pivot = (0.5, 0.5)
        (wx, wy), ang = world[field]
        r = math.radians(ang)
        ex = wx + off[0] * math.cos(r) - off[1] * math.sin(r)
        ey = wy + off[0] * math.sin(r) + off[1] * math.cos(r)
        out.append('<g transform="translate(%.2f %.2f) rotate(%.2f) scale(%.3f) translate(%.2f %.2f)">%s</g>' % (
            ex * 100, (3.6 - ey) * 100, -ang, sc, -pivot[0] * w, -(1 - pivot[1]) * h, inner))
    return out


def main():
    args = sys.argv[1:]
    out_path = args[0]

    def opt(name, default):
        return args[args.index(name) + 1] if name in args else default

    skel = json.load(open(os.path.join(ROOT, "content", "fighter", "skeleton.json")))
    skins = json.load(open(os.path.join(ROOT, "content", "fighter", "skins.json")))
    pics = index_pictures()
    mats = opt("--material", "Wood")
    mats = [m["material"] for m in json.load(open(os.path.join(ROOT, "content", "fighter", "materials.json")))[
        "materials"]] if mats == "all" else ([] if mats == "none" else mats.split(","))
    sk = opt("--skin", "none")
    if sk == "all":
        skin_list = skins["skins"][1:]
    elif sk == "none":
        skin_list = [None]
    else:
        skin_list = [s for s in skins["skins"] if s["name"] in sk.split(",")]
    pose = POSES[opt("--pose", "rest")]
    combos = [(m, s) for s in skin_list for m in (mats or [None])] if len(skin_list) > 1 or skin_list[0] else \
        [(m, None) for m in mats]
    if len(skin_list) > 1 and len(mats) == 1:
        combos = [(mats[0], s) for s in skin_list]
    counter = [0]
    body = []
    for i, (m, s) in enumerate(combos):
        body += doll(skel, skins, pics, m, s, pose, "--cracks" in args, "--gem" in args, 1.1 + 2.0 * i, counter)
    width = int(200 * len(combos) + 20)
    svg = ('<svg xmlns="http://www.w3.org/2000/svg" width="%d" height="380" viewBox="0 0 %d 380">'
           '<rect width="%d" height="380" fill="#8fa3b0"/><rect y="360" width="%d" height="20" fill="#5b6b4e"/>%s'
           '</svg>\n') % (width, width, width, width, "\n".join(body))
    open(out_path, "w").write(svg)


if __name__ == "__main__":
    main()
