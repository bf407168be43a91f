#!/usr/bin/env python3
"""Independent reader and writer of the web-asset cache index ("WebAssetsManifest").

  index_peer.py dump FILE          prints one JSON list [url, version, cacheTime, expiration] a line
  index_peer.py write FILE JSON    writes the entries of a JSON list of such lists

Layout, little-endian: int32 count; per entry url and version (7-bit length, UTF-8),
int64 cacheTime, int32 expiration. The reader insists that the bytes end with the last entry.
"""
import json
import struct
import sys


def read_text(data, at):
    length = 0
    shift = 0
    while True:
        byte = data[at]
        at += 1
        length |= (byte & 0x7F) << shift
        shift += 7
        if byte < 0x80:
            break
    text = data[at:at + length]
    if len(text) != length:
        raise ValueError("short text")
    return text.decode("utf-8"), at + length


def write_text(text):
    raw = text.encode("utf-8")
    n = len(raw)
    out = bytearray()
    while n >= 0x80:
        out.append((n & 0x7F) | 0x80)
        n >>= 7
    out.append(n)
    return bytes(out) + raw


def dump(path):
    data = open(path, "rb").read()
    (count,) = struct.unpack_from("<i", data, 0)
    at = 4
    for _ in range(count):
        url, at = read_text(data, at)
        version, at = read_text(data, at)
        cache_time, expiration = struct.unpack_from("<qi", data, at)
        at += 12
        print(json.dumps([url, version, cache_time, expiration], ensure_ascii=False))
    if at != len(data):
        raise ValueError("%d trailing bytes" % (len(data) - at))


def write(path, entries):
    out = struct.pack("<i", len(entries))
    for url, version, cache_time, expiration in entries:
        out += write_text(url) + write_text(version) + struct.pack("<qi", cache_time, expiration)
    open(path, "wb").write(out)


if __name__ == "__main__":
    if sys.argv[1] == "dump":
        dump(sys.argv[2])
    else:
        write(sys.argv[2], json.loads(sys.argv[3]))
