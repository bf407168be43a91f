#!/usr/bin/env python3
"""Writes a bank-info XML of many banks and, beside it, the dependency table computed
independently: a bank that excludes media depends on every other bank including any of them."""
import json
import random
import sys
import xml.etree.ElementTree as ET

out_xml, out_json, count = sys.argv[1], sys.argv[2], int(sys.argv[3])
rng = random.Random(20261227)
root = ET.Element("SoundBanksInfo")
banks = ET.SubElement(root, "SoundBanks")
for i in range(count):
    b = ET.SubElement(banks, "SoundBank", Id=str(i))
    ET.SubElement(b, "ShortName").text = f"Bank{i}"
    localized = rng.random() < 0.1
    ET.SubElement(b, "Path").text = f"Chinese\\Bank{i}.bnk" if localized else f"Bank{i}.bnk"
    for kind in ("IncludedMemoryFiles", "ExcludedMemoryFiles"):
        if rng.random() < 0.6:
            files = ET.SubElement(b, kind)
            for _ in range(rng.randint(0, 4)):
                ET.SubElement(files, "File", Id=str(rng.randint(1, 300)))
    if rng.random() < 0.5:
        events = ET.SubElement(b, "IncludedEvents")
        for e in range(rng.randint(1, 3)):
            ev = ET.SubElement(events, "Event", Name=f"Play_{i}_{e}")
            kind = rng.choice(("IncludedMemoryFiles", "ExcludedMemoryFiles"))
            files = ET.SubElement(ev, kind)
            for _ in range(rng.randint(1, 3)):
                ET.SubElement(files, "File", Id=str(rng.randint(1, 300)))
ET.ElementTree(root).write(out_xml, encoding="utf-8")

# Read back from the written file, as the client would.
parsed = ET.parse(out_xml).getroot()
info = {}
for b in parsed.iter("SoundBank"):
    path = b.findtext("Path") or ""
    key = path.replace("\\", "/").replace(".bnk", "") if "\\" in path else b.findtext("ShortName")
    inc = {f.get("Id") for f in b.findall("IncludedMemoryFiles/File")}
    exc = {f.get("Id") for f in b.findall("ExcludedMemoryFiles/File")}
    ev = b.find("IncludedEvents")
    if ev is not None:
        for e in ev:
            inc |= {f.get("Id") for f in e.findall("IncludedMemoryFiles/File")}
            exc |= {f.get("Id") for f in e.findall("ExcludedMemoryFiles/File")}
    info[key] = (inc, exc)
table = {}
for key, (inc, exc) in info.items():
    if not exc:
        continue
    table[key] = [k for k, (i2, _) in info.items() if k != key and i2 and i2 & exc]  # element order
json.dump(table, open(out_json, "w"), sort_keys=True)
