"""Writes the processor name that the client reads from a cpuinfo file: the text after
the last ':' of the last line starting with "Hardware" (case ignored), trimmed; the
single word NONE when no line matches."""
import sys

with open(sys.argv[1], encoding="utf-8", errors="replace", newline="\n") as src:
    found = None
    for line in src.read().split("\n"):
        if line[:8].lower() == "hardware":
            found = line
    if found is None:
        result = "NONE"
    else:
        result = found[found.rfind(":") + 1:].strip() if ":" in found else found.strip()
with open(sys.argv[2], "w", encoding="utf-8") as out:
    out.write(result)
