"""The fighter's skeleton: parts, joints, outlines and picture frames (world units, y up).

Every part is drawn in its own frame: the pivot (0, 0) is its joint with its parent, the
fighter faces +x, and at rest (rotation 0) the pictures compose the standing pose.
"""
import geom

# field, object name, parent field, pivot in the parent's frame, kind, sorting order,
# hinge limits (lower, upper degrees; None for the root), mass
PARTS = [
    ("hips", "Hips", None, (0.0, 1.51), "hips", 90, None, 3.0),
    ("spine", "Spine", "hips", (0.0, 0.12), "spine", 80, (-40, 20), 2.0),
    ("chest", "Chest", "spine", (0.0, 0.34), "chest", 100, (-30, 20), 4.0),
    ("neck", "Neck", "chest", (0.03, 0.60), "neck", 70, (-30, 30), 0.5),
    ("head", "Head", "neck", (0.0, 0.12), "head", 110, (-45, 45), 2.0),
    ("backUpperArm", "B Upper Arm", "chest", (-0.05, 0.47), "upperArm", 40, (-70, 180), 1.0),
    ("backForearm", "B Forearm", "backUpperArm", (0.0, -0.56), "forearm", 50, (0, 150), 0.8),
    ("backHand", "B Hand", "backForearm", (0.0, -0.50), "hand", 60, (-60, 60), 0.4),
    ("frontUpperArm", "F Upper Arm", "chest", (0.01, 0.47), "upperArm", 150, (-70, 180), 1.0),
    ("frontForearm", "F Forearm", "frontUpperArm", (0.0, -0.56), "forearm", 160, (0, 150), 0.8),
    ("frontHand", "F Hand", "frontForearm", (0.0, -0.50), "hand", 170, (-60, 60), 0.4),
    ("backThigh", "B Thigh", "hips", (-0.03, -0.06), "thigh", 10, (-40, 120), 2.0),
    ("backShin", "B Shin", "backThigh", (0.0, -0.68), "shin", 20, (-150, 0), 1.5),
    ("backFoot", "B Foot", "backShin", (0.0, -0.62), "foot", 30, (-35, 30), 0.6),
    ("frontThigh", "F Thigh", "hips", (0.03, -0.06), "thigh", 120, (-40, 120), 2.0),
    ("frontShin", "F Shin", "frontThigh", (0.0, -0.68), "shin", 130, (-150, 0), 1.5),
    ("frontFoot", "F Foot", "frontShin", (0.0, -0.62), "foot", 140, (-35, 30), 0.6),
]

FIELD = {p[0]: p for p in PARTS}
BY_NAME = {p[1]: p for p in PARTS}


def is_back(field):
    return field.startswith("back")


# capsule kinds: (start, radius, end, radius); the end is the child's joint where there is one
CAPS = {
    "spine": ((0.0, -0.02), 0.145, (0.0, 0.36), 0.15),
    "neck": ((0.0, -0.03), 0.075, (0.0, 0.13), 0.075),
    "upperArm": ((0.0, 0.0), 0.105, (0.0, -0.56), 0.088),
    "forearm": ((0.0, 0.0), 0.088, (0.0, -0.50), 0.074),
    "thigh": ((0.0, 0.0), 0.145, (0.0, -0.68), 0.112),
    "shin": ((0.0, 0.0), 0.112, (0.0, -0.62), 0.086),
}

BLOBS = {
    "hips": [(-0.24, 0.10), (-0.12, 0.17), (0.05, 0.18), (0.20, 0.13), (0.25, 0.0), (0.21, -0.12),
             (0.08, -0.17), (-0.09, -0.17), (-0.21, -0.11), (-0.26, 0.0)],
    "chest": [(-0.15, -0.07), (0.0, -0.09), (0.15, -0.07), (0.21, 0.08), (0.255, 0.30), (0.25, 0.48),
              (0.18, 0.60), (0.04, 0.655), (-0.12, 0.635), (-0.22, 0.52), (-0.245, 0.30), (-0.21, 0.08)],
    "head": [(-0.20, 0.12), (-0.225, 0.27), (-0.16, 0.44), (0.02, 0.52), (0.18, 0.475), (0.255, 0.37),
             (0.272, 0.295), (0.338, 0.215), (0.285, 0.168), (0.282, 0.11), (0.25, 0.035), (0.14, -0.015),
             (0.02, -0.03), (-0.11, 0.02)],
    "hand": [(-0.065, 0.03), (0.04, 0.04), (0.085, -0.02), (0.115, -0.07), (0.10, -0.115), (0.08, -0.17),
             (0.02, -0.205), (-0.05, -0.19), (-0.085, -0.12), (-0.085, -0.03)],
    "foot": [(-0.085, 0.06), (0.05, 0.07), (0.12, 0.0), (0.24, -0.04), (0.31, -0.09), (0.30, -0.14),
             (0.20, -0.155), (-0.04, -0.155), (-0.11, -0.13), (-0.12, -0.05)],
}

# long axis of each kind (texture direction)
AXIS = {"hips": (1, 0), "spine": (0, 1), "chest": (0, 1), "neck": (0, 1), "head": (1, 0), "upperArm": (0, 1),
        "forearm": (0, 1), "hand": (0, 1), "thigh": (0, 1), "shin": (0, 1), "foot": (1, 0)}

# picture frames (minx, miny, maxx, maxy): room around the body part for clothes
FRAMES = {
    "hips": (-0.37, -0.45, 0.36, 0.27),
    "spine": (-0.24, -0.25, 0.25, 0.59),
    "chest": (-0.34, -0.17, 0.36, 0.76),
    "neck": (-0.17, -0.13, 0.18, 0.24),
    "head": (-0.47, -0.16, 0.53, 0.93),
    "upperArm": (-0.19, -0.72, 0.19, 0.18),
    "forearm": (-0.17, -0.65, 0.17, 0.16),
    "hand": (-0.16, -0.28, 0.19, 0.12),
    "thigh": (-0.23, -0.86, 0.23, 0.22),
    "shin": (-0.20, -0.78, 0.21, 0.19),
    "foot": (-0.23, -0.24, 0.39, 0.15),
}

# far ends of the parts without children (hand and foot tips, the face), and the chest's top
TIPS = {"hand": (0.01, -0.19), "foot": (0.30, -0.10), "head": (0.30, 0.26), "chest": (0.03, 0.60)}

# colliders in the part's frame, a little inside the drawing
COLLIDERS = {
    "hips": {"type": "box", "center": [0.0, 0.0], "size": [0.46, 0.30], "angle": 0},
    "spine": {"type": "capsule", "a": [0.0, 0.0], "b": [0.0, 0.34], "radius": 0.12},
    "chest": {"type": "box", "center": [0.0, 0.28], "size": [0.44, 0.64], "angle": 0},
    "neck": {"type": "capsule", "a": [0.0, 0.0], "b": [0.0, 0.12], "radius": 0.065},
    "head": {"type": "circle", "center": [0.04, 0.25], "radius": 0.245},
    "upperArm": {"type": "capsule", "a": [0.0, -0.02], "b": [0.0, -0.54], "radius": 0.085},
    "forearm": {"type": "capsule", "a": [0.0, -0.02], "b": [0.0, -0.48], "radius": 0.07},
    "hand": {"type": "circle", "center": [0.01, -0.09], "radius": 0.085},
    "thigh": {"type": "capsule", "a": [0.0, -0.02], "b": [0.0, -0.66], "radius": 0.115},
    "shin": {"type": "capsule", "a": [0.0, -0.02], "b": [0.0, -0.60], "radius": 0.09},
    "foot": {"type": "box", "center": [0.09, -0.05], "size": [0.40, 0.19], "angle": 0},
}

_cache = {}


def outline(kind):
    """The body part's silhouette (dense, ccw)."""
    if kind not in _cache:
        if kind in CAPS:
            a, ra, b, rb = CAPS[kind]
            poly = geom.capsule(a, ra, b, rb)
        else:
            poly = geom.blob(BLOBS[kind], 10)
        _cache[kind] = geom.ccw(geom.simplify(geom.resample(poly, 0.005), 0.0015))
    return _cache[kind]


def kind_of(field):
    return FIELD[field][4]


def world_pivots():
    """World position of every part's pivot at rest (fighter root at (0, 0), on the floor)."""
    out = {}
    for f, name, parent, pos, *_ in PARTS:
        base = out[parent] if parent else (0.0, 0.0)
        out[f] = (base[0] + pos[0], base[1] + pos[1])
    return out


# gem spots: (part field, position in the part's frame, suggested scale of the "Gem Spot" picture)
GEMS = [
    ("chest", (0.12, 0.26), 0.7),
    ("head", (-0.05, 0.30), 0.8),
    ("hips", (0.0, 0.01), 0.85),
    ("backThigh", (0.0, -0.30), 0.7),
    ("frontThigh", (0.0, -0.30), 0.7),
    ("backUpperArm", (0.0, -0.27), 0.55),
    ("frontUpperArm", (0.0, -0.27), 0.55),
]

# where a held item's grip goes, in the hand's frame
MOUNT = {"position": [0.01, -0.095], "rotation": -90}
# holder of the stowed melee weapon, in the chest's frame (diagonally across the back)
MELEE_SPAWN = {"parent": "chest", "position": [-0.2, 0.36], "rotation": -115, "sortingOrder": 65}

# clothing layers: every skin slot dresses one part; the three head slots all dress the head
SLOTS = ["backFoot", "backForearm", "backHand", "backHead", "backShin", "backThigh", "backUpperArm", "chest",
         "frontFoot", "frontForearm", "frontHand", "frontHead", "frontShin", "frontThigh", "frontUpperArm", "face",
         "hips", "neck", "spine"]
HEAD_LAYERS = {"backHead": ("Back Head", 2), "face": ("Face", 4), "frontHead": ("Front Head", 6)}
CLOTHES_OFFSET = 4   # clothes draw at part order + 4
GEM_OFFSET = 6       # gem spot at part order + 6 (head: 7)
CRACKS_OFFSET = 8    # cracks at part order + 8 (over clothes)


def layer_of_slot(slot):
    """(layer name, part field, sorting order) of a skin slot."""
    if slot in HEAD_LAYERS:
        name, off = HEAD_LAYERS[slot]
        return name, "head", FIELD["head"][5] + off
    p = FIELD[slot]
    return p[1], slot, p[5] + CLOTHES_OFFSET
