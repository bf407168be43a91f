#!/usr/bin/env python3
"""Reads one JSON string per line and prints the spans (start end, in code points) of every
match of the text effects' tag expression, with its flags, on one line per input."""
import json
import re
import sys

TAG_REGEX = re.compile(r"<(\S*?)[^>]*>.*?|<.*? />", re.IGNORECASE | re.MULTILINE | re.DOTALL | re.VERBOSE)

for line in sys.stdin:
    text = json.loads(line)
    print(" ".join("%d %d" % (m.start(), m.end()) for m in TAG_REGEX.finditer(text)))
