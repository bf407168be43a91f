#!/usr/bin/env python3
"""Prints the contextual presentation forms of each Arabic letter, from Unicode's own
decomposition data: one line per base letter, "BASE isolated initial medial final" in hex,
"-" where the letter has no such form. Only single-letter forms (no ligatures)."""
import unicodedata

forms = {}
for cp in list(range(0xFB50, 0xFE00)) + list(range(0xFE70, 0xFF00)):
    d = unicodedata.decomposition(chr(cp)).split()
    if len(d) != 2 or d[0] not in ("<isolated>", "<initial>", "<medial>", "<final>"):
        continue
    base = int(d[1], 16)
    if not 0x0620 <= base <= 0x06FF:
        continue
    slot = forms.setdefault(base, {})
    slot.setdefault(d[0], cp)  # the first form listed wins, as in the block's own order

for base in sorted(forms):
    f = forms[base]
    cols = ["%04X" % f[k] if k in f else "-" for k in ("<isolated>", "<initial>", "<medial>", "<final>")]
    print("%04X %s" % (base, " ".join(cols)))
