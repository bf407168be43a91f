#!/usr/bin/env python3
"""Reads one JSON string per line and prints "start length number" of every match of the
rich text's tag grammar (dot matching line feeds), numbers as the widget reads them (0 for an
empty group or a lone minus sign), one line per input."""
import json
import re
import sys

TAG = re.compile(r"\[(\-{0,1}\d{0,})#(.+?)\]", re.DOTALL)

for line in sys.stdin:
    text = json.loads(line)
    out = []
    for m in TAG.finditer(text):
        g = m.group(1)
        n = 0 if g in ("", "-") else int(g)
        out.append("%d %d %d" % (m.start(), m.end() - m.start(), n))
    print(" ".join(out))
