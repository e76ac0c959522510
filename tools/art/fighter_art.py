#!/usr/bin/env python3
"""Writes the fighter's art and data from one place:

  content/fighter/skeleton.json                      parts, joints, colliders, orders, gem spots, mounts
  content/fighter/skins.json                         19 skins x 19 slots of picture names
  content/fighter/materials.json                     17 body pictures and the hit-effect chip per material
  content/pictures/fighter/<material>/<Material> <Part>.svg
  content/pictures/fighter/cracks/Cracks <Part>.svg
  content/pictures/fighter/skins/<skin>/<Skin> <Layer>.svg
  content/pictures/effects/Chip <Material>.svg, Gem Spot.svg

Usage: python3 tools/art/fighter_art.py [--root REPO]   (standard library only)
"""
import json
import os
import re
import shutil
import sys
import zlib

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import body  # noqa: E402
import costumes  # noqa: E402
import effects  # noqa: E402
import materials  # noqa: E402
from svgkit import Canvas  # noqa: E402


def seed_of(*names):
    return zlib.crc32("/".join(names).encode())


def part_canvas(field):
    kind = body.kind_of(field)
    return Canvas(body.FRAMES[kind], tone=0.8 if body.is_back(field) else 1.0)


def write(path, text):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w", encoding="utf-8", newline="\n") as f:
        f.write(text)


def r4(v):
    return round(v, 4)


def skeleton_json():
    parts = []
    for field, name, parent, pos, kind, order, limits, mass in body.PARTS:
        frame = body.FRAMES[kind]
        cv = Canvas(frame)
        px, py = cv.pivot()
        entry = {
            "field": field,
            "object": name,
            "parent": parent,
            "position": [r4(pos[0]), r4(pos[1])],
            "rotation": 0,
            "collider": body.COLLIDERS[kind],
            "sortingOrder": order,
            "limits": None if limits is None else {"lower": limits[0], "upper": limits[1]},
            "mass": mass,
            "picture": "<Material> " + name,
            "pictureSize": [cv.w, cv.h],
            "pivot": [r4(px), r4(py)],
            "cracks": {"object": "Cracks", "picture": "Cracks " + name,
                       "sortingOrder": order + body.CRACKS_OFFSET},
        }
        kids = [p for p in body.PARTS if p[2] == field]
        end = body.TIPS.get(kind) or kids[0][3]
        entry["end"] = [r4(end[0]), r4(end[1])]
        parts.append(entry)
    layers = []
    for slot in body.SLOTS:
        lname, field, order = body.layer_of_slot(slot)
        layers.append({"slot": slot, "layer": lname, "object": "Skin " + lname, "part": field,
                       "sortingOrder": order})
    gems = [{"parent": f, "object": "Gem", "position": [p[0], p[1]], "scale": s,
             "sortingOrder": body.FIELD[f][5] + (body.GEM_OFFSET + 1 if f == "head" else body.GEM_OFFSET)}
            for f, p, s in body.GEMS]
    return {
        "about": "The fighter doll at rest, facing right. World units (100 px of picture per unit), y up, "
                 "angles in degrees counter-clockwise. 'position' is the part's pivot (its joint with the "
                 "parent) in the parent's frame; the hips hang on the fighter root, whose origin is on the "
                 "floor between the feet. Pictures are drawn in the part's frame with their data-pivot at "
                 "the joint, so rest rotation 0 everywhere gives the standing pose. 'limits' are hinge "
                 "limits of the child relative to its parent (knees bend negative, elbows positive, "
                 "thighs swing forward positive). 'end' is the far end of the part (its child's joint, or "
                 "the tip of a hand, foot or face) in its own frame, for aiming and IK. Colliders are in the part's frame; a capsule is the "
                 "segment a-b swept by the radius. 'mass' is a hint in kilograms.",
        "heightWorld": 3.2,
        "pixelsPerUnit": 100,
        "parts": parts,
        "clothingLayers": layers,
        "clothingNote": "A clothing layer is a child object of the part it dresses, named 'Skin <layer>'. "
                        "Skin pictures are named '<skin name> <layer>' (see skins.json); a picture dresses "
                        "the layer whose name ends its own name. The three head layers sit on the head.",
        "gemSpots": gems,
        "gemPicture": "Gem Spot",
        "itemMount": dict(body.MOUNT, parents=["backHand", "frontHand"], object="Mount",
                          note="grip point of a held item in the hand's frame; rotation -90 lines the "
                               "item's +x up with the hand's length (pointing away from the wrist)"),
        "meleeSpawn": dict(body.MELEE_SPAWN, object="Melee Spawn",
                           note="holder of the stowed melee weapon, across the back; the weapon's +x "
                                "points down and back"),
    }


def dumps(obj):
    """JSON with short number arrays kept on one line."""
    text = json.dumps(obj, indent=1, ensure_ascii=False)
    text = re.sub(r"\[\s*(-?[\d.]+),\s*(-?[\d.]+)\s*\]", r"[\1, \2]", text)
    text = re.sub(r"\{\s*\"lower\": (-?[\d.]+),\s*\"upper\": (-?[\d.]+)\s*\}", r'{"lower": \1, "upper": \2}', text)
    return text + "\n"


def main():
    root = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
    if "--root" in sys.argv:
        root = os.path.abspath(sys.argv[sys.argv.index("--root") + 1])
    pics = os.path.join(root, "content", "pictures")
    fighter_pics = os.path.join(pics, "fighter")
    if os.path.isdir(fighter_pics):
        shutil.rmtree(fighter_pics)
    count = 0
    mats_json = []
    for mat in materials.MATERIALS:
        names = []
        for field, name, *_ in body.PARTS:
            cv = part_canvas(field)
            materials.body_picture(cv, body.kind_of(field), mat, seed_of(mat.name, body.kind_of(field)))
            pic = "%s %s" % (mat.name, name)
            write(os.path.join(fighter_pics, mat.name.lower(), pic + ".svg"), cv.text())
            names.append(pic)
            count += 1
        mats_json.append({"material": mat.name, "value": len(mats_json), "sprites": names,
                          "chip": "Chip " + mat.name})
    for field, name, *_ in body.PARTS:
        cv = Canvas(body.FRAMES[body.kind_of(field)])
        materials.cracks_picture(cv, body.kind_of(field), seed_of("cracks", name))
        write(os.path.join(fighter_pics, "cracks", "Cracks %s.svg" % name), cv.text())
        count += 1
    skins_json = []
    for pos, skin in enumerate(costumes.SKINS):
        slots = []
        for slot in body.SLOTS:
            lname, field, _ = body.layer_of_slot(slot)
            draw = skin.layers.get(slot)
            if draw is None:
                slots.append("")
                continue
            fld = field if slot not in body.HEAD_LAYERS else "head"
            cv = part_canvas(fld)
            draw(cv, fld)
            pic = "%s %s" % (skin.name, lname)
            write(os.path.join(fighter_pics, "skins", skin.folder, pic + ".svg"), cv.text())
            slots.append(pic)
            count += 1
        skins_json.append({"position": pos, "name": skin.name, "slots": slots})
    eff = os.path.join(pics, "effects")
    if os.path.isdir(eff):
        shutil.rmtree(eff)
    for name, text in effects.pictures():
        write(os.path.join(eff, name + ".svg"), text)
        count += 1
    data = os.path.join(root, "content", "fighter")
    write(os.path.join(data, "skeleton.json"), dumps(skeleton_json()))
    write(os.path.join(data, "skins.json"), dumps({
        "about": "Skins in catalogue order; each has its 19 pictures in the fixed slot order below, "
                 "'' where the skin sets nothing.",
        "slotOrder": body.SLOTS,
        "skins": skins_json}))
    write(os.path.join(data, "materials.json"), dumps({
        "about": "Body pictures per material (value = Character.Materials), in the part order of "
                 "skeleton.json; a material's picture of a part is '<Material> <part object>'.",
        "materials": mats_json}))
    print("wrote %d pictures" % count)


if __name__ == "__main__":
    main()
