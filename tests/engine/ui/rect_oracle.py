#!/usr/bin/env python3
"""Rects and corners of nested rect transforms, from the documented formulas alone.

Prints JSON: a list of cases; each has the nodes of one chain (root first) with their
settings, an optional resize of the root, and for each node the expected rect, local
position and world corners (bottom-left, top-left, top-right, bottom-right) after the
resize.
"""
import json
import math
import random


def place(node, parent_rect):
    px, py, pw, ph = parent_rect
    amin, amax, pivot = node["anchorMin"], node["anchorMax"], node["pivot"]
    size = [(amax[i] - amin[i]) * (pw, ph)[i] + node["sizeDelta"][i] for i in range(2)]
    rect = [-pivot[0] * size[0], -pivot[1] * size[1], size[0], size[1]]
    anchor = [amin[i] + (amax[i] - amin[i]) * pivot[i] for i in range(2)]
    local = [(px, py)[i] + anchor[i] * (pw, ph)[i] + node["anchoredPosition"][i] for i in range(2)]
    return rect, local


def mat_mul(a, b):
    return [[sum(a[r][k] * b[k][c] for k in range(3)) for c in range(3)] for r in range(3)]


def local_matrix(local, deg, scale):
    c, s = math.cos(math.radians(deg)), math.sin(math.radians(deg))
    return [[c * scale[0], -s * scale[1], local[0]], [s * scale[0], c * scale[1], local[1]], [0, 0, 1]]


def solve(case):
    out = []
    parent_rect = (0.0, 0.0, 0.0, 0.0)
    world = [[1, 0, 0], [0, 1, 0], [0, 0, 1]]
    for i, node in enumerate(case["nodes"]):
        n = dict(node)
        if i == 0 and case.get("resize") is not None:
            n["sizeDelta"] = case["resize"]
        rect, local = place(n, parent_rect)
        world = mat_mul(world, local_matrix(local, n["rotationZ"], n["scale"]))
        x0, y0, x1, y1 = rect[0], rect[1], rect[0] + rect[2], rect[1] + rect[3]
        corners = []
        for (x, y) in ((x0, y0), (x0, y1), (x1, y1), (x1, y0)):
            corners.append([world[0][0] * x + world[0][1] * y + world[0][2],
                            world[1][0] * x + world[1][1] * y + world[1][2], 0.0])
        out.append({"rect": rect, "localPosition": local, "worldCorners": corners})
        parent_rect = tuple(rect)
    return out


def node(amin, amax, pivot, pos, size, rot=0.0, scale=(1.0, 1.0)):
    return {"anchorMin": list(amin), "anchorMax": list(amax), "pivot": list(pivot),
            "anchoredPosition": list(pos), "sizeDelta": list(size), "rotationZ": rot, "scale": list(scale)}


def cases():
    root = node((0, 0), (0, 0), (0.5, 0.5), (960, 540), (1920, 1080))
    fixed = [
        ("point anchors at centre", [root, node((.5, .5), (.5, .5), (.5, .5), (0, 0), (100, 50))], None),
        ("point anchor top-left, pivot top-left", [root, node((0, 1), (0, 1), (0, 1), (10, -20), (200, 80))], None),
        ("stretch both with offsets", [root, node((0, 0), (1, 1), (.5, .5), (5, -5), (-40, -60))], None),
        ("horizontal stretch at the bottom", [root, node((0, 0), (1, 0), (.5, 0), (0, 12), (-10, 90))], None),
        ("pivot outside the rect", [root, node((.5, .5), (.5, .5), (1.5, -0.5), (3, 4), (30, 20))], None),
        ("nested stretch in stretch", [root, node((0, 0), (1, 1), (.5, .5), (0, 0), (-100, -100)),
                                       node((.25, .25), (.75, .75), (0, 1), (7, 9), (10, -10))], None),
        ("parent resize moves and sizes stretched children",
         [root, node((0, 0), (1, 1), (.5, .5), (0, 0), (-20, -20)), node((1, 1), (1, 1), (1, 1), (-5, -5), (50, 50))],
         [800, 600]),
        ("rotated and scaled parent", [node((0, 0), (0, 0), (.5, .5), (400, 300), (800, 600), 30, (2, 0.5)),
                                       node((0, 1), (1, 1), (.5, 1), (0, -10), (-20, 40), -15, (1, 1))], None),
        ("zero-size parent", [node((0, 0), (0, 0), (.5, .5), (0, 0), (0, 0)),
                              node((0, 0), (1, 1), (.5, .5), (0, 0), (0, 0))], None),
    ]
    out = [{"name": n, "nodes": nodes, "resize": resize} for n, nodes, resize in fixed]
    rng = random.Random(20240611)
    for k in range(40):
        depth = rng.randint(2, 6)
        nodes = [node((0, 0), (0, 0), (.5, .5), (rng.uniform(0, 500), rng.uniform(0, 500)),
                      (rng.uniform(100, 2000), rng.uniform(100, 2000)))]
        for _ in range(depth - 1):
            if rng.random() < 0.5:
                a = (round(rng.random(), 2), round(rng.random(), 2))
                amin = amax = a
            else:
                amin = (round(rng.uniform(0, .5), 2), round(rng.uniform(0, .5), 2))
                amax = (round(rng.uniform(.5, 1), 2), round(rng.uniform(.5, 1), 2))
            nodes.append(node(amin, amax, (round(rng.random(), 2), round(rng.random(), 2)),
                              (rng.uniform(-50, 50), rng.uniform(-50, 50)),
                              (rng.uniform(-30, 200), rng.uniform(-30, 200)),
                              rng.choice([0, 0, 90, rng.uniform(-180, 180)]),
                              (rng.choice([1, 1, rng.uniform(.2, 3)]), rng.choice([1, rng.uniform(.2, 3)]))))
        resize = [rng.uniform(50, 3000), rng.uniform(50, 3000)] if rng.random() < 0.5 else None
        out.append({"name": "random %d" % k, "nodes": nodes, "resize": resize})
    for c in out:
        c["expected"] = solve(c)
    return out


if __name__ == "__main__":
    print(json.dumps(cases()))
