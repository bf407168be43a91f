#!/usr/bin/env python3
"""Draws a UI test scene with Pillow from a JSON list of draw operations.

Usage: pillow_scene.py scene.json out.png

Coordinates are pixels with the origin at the bottom-left (as the engine's screen); the
image is flipped when written. Operations, in drawing order:
  {"op": "clear", "color": [r, g, b, a]}                      (0..255)
  {"op": "rect", "x", "y", "w", "h", "color": [r,g,b,a floats], "alpha": k, "clip": [x0,y0,x1,y1]?}
  {"op": "texture", "x", "y", "w", "h", "pixels": [[r,g,b,a]...] bottom row first, "tw", "th",
   "uv": [u0, v0, u1, v1], "alpha": k}
  {"op": "polygon", "points": [[x, y]...], "color": [...], "alpha": k}
"""
import json
import sys

from PIL import Image, ImageDraw


def over(base, layer):
    return Image.alpha_composite(base, layer)


def flip_box(x0, y0, x1, y1, h):
    return (x0, h - y1, x1, h - y0)


def main():
    ops = json.load(open(sys.argv[1]))
    width, height = ops[0]["width"], ops[0]["height"]
    img = Image.new("RGBA", (width, height), (0, 0, 0, 255))
    for op in ops[1:]:
        kind = op["op"]
        layer = Image.new("RGBA", (width, height), (0, 0, 0, 0))
        if kind == "clear":
            img = Image.new("RGBA", (width, height), tuple(op["color"]))
            continue
        if kind == "rect":
            r, g, b, a = op["color"]
            a *= op.get("alpha", 1)
            x0, y0, x1, y1 = op["x"], op["y"], op["x"] + op["w"], op["y"] + op["h"]
            if "clip" in op:
                cx0, cy0, cx1, cy1 = op["clip"]
                x0, y0, x1, y1 = max(x0, cx0), max(y0, cy0), min(x1, cx1), min(y1, cy1)
            if x1 <= x0 or y1 <= y0:
                continue
            box = flip_box(x0, y0, x1 - 1, y1 - 1, height - 1)
            ImageDraw.Draw(layer).rectangle(box, fill=(round(r * 255), round(g * 255), round(b * 255), round(a * 255)))
        elif kind == "texture":
            tw, th = op["tw"], op["th"]
            tex = Image.new("RGBA", (tw, th))
            # Bottom row first in, top row first in Pillow.
            tex.putdata([tuple(p) for row in reversed(range(th)) for p in op["pixels"][row * tw:(row + 1) * tw]])
            u0, v0, u1, v1 = op["uv"]
            box = (u0 * tw, (1 - v1) * th, u1 * tw, (1 - v0) * th)
            part = tex.resize((int(op["w"]), int(op["h"])), Image.BILINEAR, box=box)
            if op.get("alpha", 1) != 1:
                a = part.getchannel("A").point(lambda v: round(v * op["alpha"]))
                part.putalpha(a)
            layer.paste(part, (int(op["x"]), int(height - op["y"] - op["h"])))
        elif kind == "polygon":
            r, g, b, a = op["color"]
            a *= op.get("alpha", 1)
            pts = [(x - 0.5, height - y - 0.5) for x, y in op["points"]]
            ImageDraw.Draw(layer).polygon(pts, fill=(round(r * 255), round(g * 255), round(b * 255), round(a * 255)))
        img = over(img, layer)
    img.save(sys.argv[2])


if __name__ == "__main__":
    main()
