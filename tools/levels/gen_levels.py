#!/usr/bin/env python3
"""Writes the three level places as templates: content/templates/level_{street,square,park}.json.

Each place is built from the renderer's primitives. Solid things (buildings, cars, barriers, trunks,
benches, columns) carry a BoxVolume so they block bodies and are cut out of the level's navigation
surface; ground markings (lanes, paving, paths, grass) are flat meshes without a volume, so they show
motion without changing the walkable floor. Run from the repository root:

    python3 tools/levels/gen_levels.py
"""
import json
import math
import os
import subprocess
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))


def solid(name, pos, size, color, shape="Box", shadows=True):
    fields = {"shape": shape, "color": color}
    if not shadows:
        fields["castShadows"] = False
    return {"name": name, "position": list(pos), "scale": list(size),
            "components": [{"type": "MeshRenderer", "fields": fields}, {"type": "BoxVolume"}]}


def deco(name, pos, size, color, shape="Box", rot=None):
    """A mesh that blocks nothing (markings, roofs and canopies above head height)."""
    o = {"name": name, "position": list(pos), "scale": list(size),
         "components": [{"type": "MeshRenderer", "fields": {"shape": shape, "color": color, "castShadows": shape != "Box" or pos[1] > 0.5}}]}
    if rot:
        o["rotation"] = list(rot)
    return o


def mark(name, x, z, sx, sz, color, y=0.01):
    """A flat ground marking, 1 cm thick, no volume and no shadow."""
    return {"name": name, "position": [x, y, z], "scale": [sx, 0.02, sz],
            "components": [{"type": "MeshRenderer", "fields": {"shape": "Box", "color": color, "castShadows": False}}]}


def r(v):
    return round(v, 3)


ASPHALT_LINE = [0.92, 0.9, 0.82]
KERB = [0.62, 0.62, 0.6]
PAVEMENT = [0.58, 0.55, 0.5]
FACADES = [[0.72, 0.55, 0.42], [0.62, 0.6, 0.55], [0.78, 0.72, 0.6], [0.55, 0.5, 0.52], [0.68, 0.48, 0.4]]
WINDOW = [0.25, 0.3, 0.38]
CARS = [[0.7, 0.12, 0.1], [0.15, 0.3, 0.62], [0.85, 0.85, 0.82], [0.2, 0.2, 0.22], [0.85, 0.65, 0.12], [0.3, 0.5, 0.35]]
BARRIER = [0.92, 0.92, 0.9]
BARRIER_STRIPE = [0.85, 0.15, 0.1]
TRUNK = [0.38, 0.26, 0.16]
LEAVES = [[0.22, 0.48, 0.2], [0.28, 0.55, 0.22], [0.18, 0.42, 0.22]]
GRASS = [0.32, 0.52, 0.26]
PATH = [0.72, 0.66, 0.52]
STONE = [0.75, 0.73, 0.68]
WATER = [0.35, 0.6, 0.8]
WOOD = [0.52, 0.34, 0.18]
METAL = [0.25, 0.27, 0.3]


def building(name, x, z, sx, sz, h, color, face_dir):
    """A block of a given footprint with a row of windows on the side facing the street (face_dir x sign)."""
    out = [solid(name, (x, h / 2, z), (sx, h, sz), color)]
    fx = x + face_dir * (sx / 2 + 0.03)
    floors = int(h // 3)
    n = max(1, int(sz // 3))
    for f in range(floors):
        for i in range(n):
            wz = z - sz / 2 + (i + 0.5) * sz / n
            out.append(deco(f"{name}Win{f}_{i}", (r(fx), r(1.8 + f * 3), r(wz)), (0.06, 1.4, 1.2), WINDOW))
    return out


def car(name, x, z, color, along_z=True):
    sx, sz = (2.0, 4.4) if along_z else (4.4, 2.0)
    return [solid(name, (x, 0.55, z), (sx, 1.1, sz), color),
            deco(name + "Cabin", (x, 1.4, z), (sx * 0.85 if along_z else sx * 0.5, 0.6, sz * 0.5 if along_z else sz * 0.85), [0.3, 0.35, 0.42])]


def barrier(name, x, z, length):
    """A crowd barrier: a solid low fence with red stripes."""
    out = [solid(name, (x, 0.55, z), (length, 1.1, 0.5), BARRIER)]
    n = int(length // 2)
    for i in range(n):
        bx = x - length / 2 + (i + 0.5) * length / n
        out.append(deco(f"{name}Stripe{i}", (r(bx), 0.75, z), (0.6, 0.35, 0.54), BARRIER_STRIPE))
    return out


def tree(name, x, z, k=0, h=3.0):
    return [solid(name, (x, 1.2, z), (0.5, 2.4, 0.5), TRUNK, shape="Box"),
            deco(name + "Crown", (x, h + 0.6, z), (3.0, 2.8, 3.0), LEAVES[k % 3], shape="Sphere")]


def lamp(name, x, z):
    return [solid(name, (x, 2.0, z), (0.25, 4.0, 0.25), METAL),
            deco(name + "Head", (x, 4.1, z), (0.6, 0.25, 0.6), [0.95, 0.92, 0.7])]


def bench(name, x, z, along_x=True):
    sx, sz = (2.4, 0.7) if along_x else (0.7, 2.4)
    return [solid(name, (x, 0.25, z), (sx, 0.5, sz), WOOD),
            deco(name + "Back", (x, 0.8, z + (0.3 if along_x else 0)), (sx if along_x else 0.12, 0.5, 0.12 if along_x else sz), WOOD)]


# ---------------------------------------------------------------- the street (60 x 60, walls at +-30)
def street():
    c = []
    # the road: centre dashes every 4 m and edge lines, so running shows on the ground
    for i in range(14):
        z = -26 + i * 4
        if abs(z - 26) < 2.5:  # the goal area keeps clear
            continue
        c.append(mark(f"Dash{i}", 0, z, 0.25, 2.0, ASPHALT_LINE))
    for s, x in (("W", -9.5), ("E", 9.5)):
        c.append(mark(f"EdgeLine{s}", x, 0, 0.2, 56, ASPHALT_LINE))
        # pavement on each side with kerb
        c.append(mark(f"Pavement{s}", math.copysign(17, x), 0, 14, 59, PAVEMENT, y=0.012))
        c.append(mark(f"Kerb{s}", math.copysign(10.1, x), 0, 0.3, 59, KERB, y=0.02))
    # zebra crossing near the start
    for i in range(8):
        c.append(mark(f"Zebra{i}", -7 + i * 2, -15, 1.0, 3.0, ASPHALT_LINE))
    # building rows along both sides with side alleys between the blocks
    blocks = [(-30, -7), (-3, 11), (15, 23)]
    for s, sign in (("W", -1), ("E", 1)):
        for b, (z0, z1) in enumerate(blocks):
            h = [9, 12, 7][(b + (sign > 0)) % 3]
            c += building(f"Block{s}{b}", 27 * sign, (z0 + z1) / 2, 6, z1 - z0, h, FACADES[(b * 2 + (sign > 0)) % 5], -sign)
        # alley backs: a lower wall closing each alley
        for a, (z0, z1) in enumerate(((-7, -3), (11, 15))):
            c.append(solid(f"AlleyEnd{s}{a}", (29.5 * sign, 1.5, (z0 + z1) / 2), (1, 3, z1 - z0), [0.45, 0.42, 0.4]))
            c.append(solid(f"Bin{s}{a}", (25.2 * sign, 0.6, z0 + 1.0), (1.0, 1.2, 1.0), [0.2, 0.35, 0.25]))
    # parked cars along both kerbs, clear of the zebra and the bus stop
    cars_w = [-22, -9, 4, 17]
    cars_e = [-22, 2, 8, 20]
    for i, z in enumerate(cars_w):
        c += car(f"CarW{i}", -11.5, z, CARS[i % 6])
    for i, z in enumerate(cars_e):
        c += car(f"CarE{i}", 11.5, z, CARS[(i + 3) % 6])
    # police crowd barriers making the slalom across the road
    c += barrier("Barrier0", -12, 0, 20)
    c += barrier("Barrier1", 12.5, 12, 19)  # its end keeps clear of the band that waits beside it
    # bus stop on the east pavement
    c.append(solid("BusStopBack", (17.5, 1.3, -10), (0.2, 2.6, 4.5), [0.55, 0.7, 0.75]))
    c.append(deco("BusStopRoof", (16.8, 2.7, -10), (1.8, 0.12, 4.8), METAL))
    c.append(solid("BusStopBench", (17.0, 0.25, -10), (0.6, 0.5, 3.5), WOOD))
    c.append(solid("BusStopSign", (15.5, 1.5, -12.8), (0.15, 3.0, 0.15), METAL))
    c.append(deco("BusStopSignPlate", (15.5, 2.8, -12.8), (0.1, 0.6, 0.6), [0.1, 0.4, 0.8]))
    c.append(mark("BusLane", 8.2, -10, 2.2, 10, [0.62, 0.3, 0.25], y=0.015))
    for i, z in enumerate((-20, -5, 8, 22)):
        c += lamp(f"LampW{i}", -10.6, z)
        c += lamp(f"LampE{i}", 10.6, z + 3)
    for i, z in enumerate((-26, -16, 2, 18)):
        c += tree(f"TreeW{i}", -20, z, i)
    # the finish banner across the road over the goal
    c.append(solid("BannerPostW", (-5, 2.5, 27.5), (0.3, 5, 0.3), METAL))
    c.append(solid("BannerPostE", (5, 2.5, 27.5), (0.3, 5, 0.3), METAL))
    c.append(deco("Banner", (0, 4.6, 27.5), (10, 0.8, 0.1), [0.85, 0.2, 0.2]))
    return {"id": "level-street", "name": "Street", "children": c}


def police_section(name, x, y=0.0):
    """One 2 m section of the police line (the kit's crowd barrier) standing at height y: a look, no volume."""
    return {"name": name, "position": [x, y, 0],
            "components": [{"type": "MeshRenderer", "fields": {"shape": "Model", "model": "models/police_barrier.gltf", "color": [1, 1, 1]}}]}


# Along z = -20 between the posts: the officers hold the gaps, where the protesters' ways to the goal
# points behind the line cross it, and the middle gap lets the player out from the start.
LINE_SECTIONS = (-26, -24, -22, -12, -10, -8, -6, 6, 8, 10, 23, 25)


def police_line():
    """The police line across the square. Its two end stretches close the line against the walls and are
    solid (one box each, as before, so the navigation surface does not change); the sections between the
    posts are looks only, so nobody's way through the square changes."""
    out = []
    for s, sign in (("W", -1), ("E", 1)):
        out.append({"name": f"LineBarrier{s}", "position": [31 * sign, 0.55, -20],
                    "components": [{"type": "BoxVolume", "fields": {"size": [8, 1.1, 0.5]}}],
                    "children": [police_section(f"Section{i}", x - 3, -0.55) for i, x in enumerate((0, 2, 4, 6))]})
    out.append({"name": "PoliceLine", "position": [0, 0, -20],
                "children": [police_section(f"Section{i}", x) for i, x in enumerate(LINE_SECTIONS)]})
    return out


# ---------------------------------------------------------------- the square (80 x 80, walls at +-40)
def square():
    c = []
    # paving: a grid of slabs in two tones shows motion across the square
    for i in range(-3, 4):
        c.append(mark(f"PaveX{i + 3}", 0, i * 10, 78, 0.4, [0.5, 0.49, 0.46]))
        c.append(mark(f"PaveZ{i + 3}", i * 10, 0, 0.4, 78, [0.5, 0.49, 0.46]))
    c.append(mark("Plaza", 0, 0, 26, 26, [0.66, 0.62, 0.55], y=0.008))
    # the public building closing the north side: steps, columns, pediment
    c.append(solid("HallBody", (0, 8, 46.5), (50, 16, 12), [0.82, 0.79, 0.72]))
    c.append(solid("HallSteps", (0, 0.3, 38.6), (36, 0.6, 1.6), STONE))
    for i in range(8):
        c.append(solid(f"HallColumn{i}", (-17.5 + i * 5, 5, 39.9), (1.2, 5, 1.2), [0.9, 0.88, 0.82], shape="Cylinder"))
    c.append(deco("HallPediment", (0, 10.8, 40.2), (40, 1.6, 2.4), [0.88, 0.85, 0.78]))
    c.append(deco("HallRoof", (0, 16.5, 46.5), (52, 1, 13), [0.45, 0.3, 0.28]))
    c.append(deco("HallFlag", (0, 19, 46.5), (0.15, 4, 0.15), METAL))
    c.append(deco("HallFlagCloth", (1.2, 20.2, 46.5), (2.2, 1.4, 0.06), [0.8, 0.15, 0.15]))
    # the monument at the centre (the old kiosk's footprint) with its plinth
    c.append(solid("Monument", (0, 1.5, 0), (6, 3, 6), STONE))
    c.append(solid("MonumentStatue", (0, 4.5, 0), (1.6, 3, 1.6), [0.35, 0.45, 0.42], shape="Capsule"))
    # blocks on the east and west edges with side streets between them (the protesters' way in)
    blocks = [(-40, -24), (-8, 14)]
    for s, sign in (("W", -1), ("E", 1)):
        c.append(solid(f"WallNorth{s}", (32.5 * sign, 1.5, 40), (15, 3, 1), FACADES[1]))
        for b, (z0, z1) in enumerate(blocks):
            c += building(f"Block{s}{b}", 36.5 * sign, (z0 + z1) / 2, 7, z1 - z0, [10, 14, 8][b], FACADES[(b + (sign > 0) * 2) % 5], -sign)
        for a, (z0, z1) in enumerate(((-24, -8), (14, 30))):
            c.append(mark(f"SideStreet{s}{a}", 36.5 * sign, (z0 + z1) / 2, 7, z1 - z0, [0.32, 0.32, 0.34], y=0.012))
    # trees and lamps ring the square
    k = 0
    for x in (-26, 26):
        for z in (-10, 18, 30):
            c += tree(f"Tree{k}", x, z, k, 3.5)
            k += 1
    for i, (x, z) in enumerate(((-14, -14), (14, -14), (-14, 14), (14, 14))):
        c += lamp(f"Lamp{i}", x, z)
    # police posts along the line: a painted square under each officer, then the police line itself
    for i, x in enumerate((-19, -17, 13, 15, 20)):
        c.append(mark(f"Post{i + 1}", x, -20, 1.4, 1.4, [0.15, 0.2, 0.55], y=0.015))
    c += police_line()
    # vans parked behind the line
    c.append(solid("VanW", (-28, 1.2, -32), (2.4, 2.4, 5.5), [0.15, 0.2, 0.45]))
    c.append(solid("VanE", (28, 1.2, -32), (2.4, 2.4, 5.5), [0.15, 0.2, 0.45]))
    return {"id": "level-square", "name": "Square", "children": c}


# ---------------------------------------------------------------- the park (70 x 70, walls at +-35)
def park():
    c = []
    c.append(mark("Lawn", 0, 0, 69, 69, GRASS, y=0.005))
    # paths: a cross, a ring round the fountain and diagonals to the gates
    c.append(mark("PathNS", 0, 0, 4, 69, PATH))
    c.append(mark("PathEW", 0, 0, 69, 4, PATH))
    for i in range(24):
        a = i * math.pi / 12
        c.append({"name": f"Ring{i}", "position": [r(9 * math.cos(a)), 0.012, r(9 * math.sin(a))],
                  "rotation": [0, r(-math.degrees(a)), 0], "scale": [3, 0.02, 2.6],
                  "components": [{"type": "MeshRenderer", "fields": {"shape": "Box", "color": PATH, "castShadows": False}}]})
    for s, sign in (("W", -1), ("E", 1)):
        c.append({"name": f"PathGate{s}", "position": [16.5 * sign, 0.011, -16.5], "rotation": [0, 45 * sign, 0],
                  "scale": [3, 0.02, 46], "components": [{"type": "MeshRenderer", "fields": {"shape": "Box", "color": PATH, "castShadows": False}}]})
    # the fountain: a basin rim in four pieces with the paths crossing it, a spray in the middle
    for i in range(4):
        a = (i + 0.5) * math.pi / 2
        c.append({"name": f"FountainRim{i}", "position": [r(4 * math.cos(a)), 0.35, r(4 * math.sin(a))],
                  "rotation": [0, r(-math.degrees(a)), 0], "scale": [0.6, 0.7, 2.8],
                  "components": [{"type": "MeshRenderer", "fields": {"shape": "Box", "color": STONE}}, {"type": "BoxVolume"}]})
    c.append(mark("FountainWater", 0, 0, 7, 7, WATER, y=0.02))
    c.append(deco("FountainSpray", (0, 1.6, 0), (0.5, 1.6, 0.5), [0.75, 0.88, 0.95], shape="Cylinder"))
    # the pavilion: a ring of columns under a roof, north of the fountain
    for i in range(6):
        a = i * math.pi / 3
        c.append(solid(f"PavilionColumn{i}", (r(4 * math.cos(a)), 1.6, r(24 + 4 * math.sin(a))), (0.5, 3.2, 0.5), [0.92, 0.9, 0.85], shape="Cylinder"))
    c.append(deco("PavilionRoof", (0, 3.6, 24), (10, 1.4, 10), [0.6, 0.25, 0.2], shape="Cone"))
    c.append(mark("PavilionFloor", 0, 24, 9, 9, STONE, y=0.015))
    # the fence with gates at the two southern corners (the exits)
    for s, sign in (("W", -1), ("E", 1)):
        c.append(deco(f"Gate{s}PostA", (r(sign * 29.5), 1.6, -34.5), (0.6, 3.2, 0.6), STONE))
        c.append(deco(f"Gate{s}PostB", (r(sign * 34.5), 1.6, -29.5), (0.6, 3.2, 0.6), STONE))
        c.append(deco(f"Gate{s}Arch", (r(sign * 32), 3.4, -32), (7, 0.5, 0.5), METAL, rot=(0, 45 * sign, 0)))
    # hedges inside the fence, gaps at the gates
    c.append(solid("HedgeN", (0, 0.7, 33.8), (66, 1.4, 1.2), LEAVES[2]))
    c.append(solid("HedgeWN", (-33.8, 0.7, 2), (1.2, 1.4, 60), LEAVES[2]))
    c.append(solid("HedgeEN", (33.8, 0.7, 2), (1.2, 1.4, 60), LEAVES[2]))
    c.append(solid("HedgeS", (0, 0.7, -33.8), (52, 1.4, 1.2), LEAVES[2]))
    # trees in groves between the paths, clear of the points
    k = 0
    for gx, gz in ((-22, -8), (22, -8), (-22, 24), (24, 12), (-10, -20), (10, -20)):
        for dx, dz in ((0, 0), (4, 2.5), (-3, 3.5)):
            c += tree(f"Tree{k}", gx + dx, gz + dz, k, 3.2 + (k % 3) * 0.5)
            k += 1
    # benches along the paths
    for i, (x, z, ax) in enumerate(((-8, -3.2, True), (8, -3.2, True), (-8, 3.2, True), (8, 3.2, True),
                                     (-3.2, -14, False), (3.2, 14, False))):
        c += bench(f"Bench{i}", x, z, ax)
    for i, (x, z) in enumerate(((-6, -28), (6, -28), (-12, 6), (12, 6))):
        c += lamp(f"Lamp{i}", x, z)
    return {"id": "level-park", "name": "Park", "children": c}


def main():
    for fn, gen in (("level_street.json", street), ("level_square.json", square), ("level_park.json", park)):
        path = os.path.join(ROOT, "content", "templates", fn)
        with open(path, "w") as f:
            json.dump({"templates": [gen()]}, f, indent=2, ensure_ascii=False)
            f.write("\n")
        fmt = os.path.join(ROOT, "tools", "format_json.py")
        if os.path.exists(fmt):
            subprocess.run([sys.executable, fmt, path], check=False)


if __name__ == "__main__":
    main()
