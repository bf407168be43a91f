#!/usr/bin/env python3
"""Independent closed forms of the carousel's 17 easings in float32 (numpy).

Reads progress values (one per line) on stdin; prints, per method 0..16, one line with the
method number and the eased values, space separated, as float32 reprs.
"""
import sys

import numpy as np

f = np.float32
PI = f(3.14159265358979)


def ease_in(r):
    return r * r * r


def ease_out(r):
    s = r - f(1)
    return s * s * s + f(1)


def in_back(r):
    return r * r * (f(2.70158) * r - f(1.70158))


def out_back(r):
    s = r - f(1)
    return s * s * (f(2.70158) * s + f(1.70158)) + f(1)


def in_elastic(r):
    if r == f(0) or r == f(1):
        return r
    return -np.power(f(2), f(10) * (r - f(1))) * np.sin((r - f(1) - f(0.075)) * f(2) * PI / f(0.3))


def out_elastic(r):
    if r == f(0) or r == f(1):
        return r
    return np.power(f(2), f(-10) * r) * np.sin((r - f(0.075)) * f(2) * PI / f(0.3)) + f(1)


def out_bounce(r):
    rd = float(r)
    if rd < 1 / 2.75:
        return f(7.5625) * r * r
    if rd < 2 / 2.75:
        s = r - f(1.5) / f(2.75)
        return f(7.5625) * s * s + f(0.75)
    if rd < 2.5 / 2.75:
        s = r - f(2.25) / f(2.75)
        return f(7.5625) * s * s + f(0.9375)
    s = r - f(2.625) / f(2.75)
    return f(7.5625) * s * s + f(0.984375)


def in_bounce(r):
    return f(1) - out_bounce(f(1) - r)


def combine(a, b):
    return lambda r: a(f(2) * r) / f(2) if r < f(0.5) else b(f(2) * r - f(1)) / f(2) + f(0.5)


METHODS = [
    lambda r: r, ease_in, ease_out, combine(ease_in, ease_out), combine(ease_out, ease_in), in_back, out_back,
    combine(in_back, out_back), combine(out_back, in_back), in_elastic, out_elastic,
    combine(in_elastic, out_elastic), in_bounce, out_bounce, combine(in_bounce, out_bounce),
    combine(out_bounce, in_bounce), combine(ease_in, out_elastic)
]

values = [f(float(line)) for line in sys.stdin if line.strip()]
with np.errstate(all="ignore"):
    for i, fn in enumerate(METHODS):
        print(i, " ".join(repr(float(f(fn(v)))) for v in values))
