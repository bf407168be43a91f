#!/usr/bin/env python3
"""Independent game-server peer for the message layer above the transport.

Speaks the transport's handshake and qvn frames (from transport_peer.py), and on top
of them the message body: u32 little-endian message id, then the protobuf encoding.
Ids are the BKDR hash (h = h * 131 + unit, mod 2^32) of the short type name over its
UTF-16 units. Protobuf is encoded and decoded here by hand (varints and
length-delimited fields), independently of the client's protobuf runtime.

Server to client frames carry a flag byte: 0 plain, 1 zlib stream.

Messages the peer understands (field numbers as in the tests' .proto):
  EchoReq {1 seq, 2 text}                 -> EchoAck {1 seq, 2 text}
  PeerCommand {1 op, 2 count, 3 size, 4 seq}
    op "plain"     count PeerEvent {seq = i, blob of size bytes}, flag 0
    op "zlib"      the same with flag 1
    op "body"      one PeerEvent whose whole body is exactly size bytes, flag 1
    op "badzlib"   a flag-1 frame with a broken zlib header, then PeerEvent {seq}
    op "empty"     a frame of length 0, then PeerEvent {seq}
    op "unhandled" count Unhandled {seq = i}, flag 0
    op "close"     closes the connection

Commands:
  keygen --out DIR      writes key.pem, pub.xml and pair.xml (1024-bit RSA)
  serve --key PEM ...   plays the game server
"""
import argparse
import os
import socket
import struct
import sys
import threading
import zlib

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import transport_peer as tp  # noqa: E402

from cryptography.hazmat.primitives import serialization  # noqa: E402
from cryptography.hazmat.primitives.asymmetric import rsa  # noqa: E402


def bkdr(name):
    h = 0
    units = name.encode("utf-16-le")
    for i in range(0, len(units), 2):
        h = (h * 131 + (units[i] | units[i + 1] << 8)) & 0xFFFFFFFF
    return h


def varint(n):
    out = bytearray()
    n &= 0xFFFFFFFFFFFFFFFF
    while True:
        b = n & 0x7F
        n >>= 7
        if n:
            out.append(b | 0x80)
        else:
            out.append(b)
            return bytes(out)


def field_varint(num, value):
    return varint(num << 3) + varint(value) if value else b""


def field_bytes(num, data):
    return varint(num << 3 | 2) + varint(len(data)) + data if data else b""


def decode(data):
    """{field number: value} of a flat message (varint and length-delimited fields)."""
    fields, i = {}, 0
    while i < len(data):
        key, i = read_varint(data, i)
        num, wire = key >> 3, key & 7
        if wire == 0:
            fields[num], i = read_varint(data, i)
        elif wire == 2:
            n, i = read_varint(data, i)
            fields[num] = data[i:i + n]
            i += n
        else:
            raise ValueError("wire type %d" % wire)
    return fields


def read_varint(data, i):
    shift = value = 0
    while True:
        b = data[i]
        i += 1
        value |= (b & 0x7F) << shift
        if not b & 0x80:
            return value, i
        shift += 7


def pattern(n, seq):
    return bytes((i * 31 + seq) & 0xFF for i in range(n))


def body(name, payload):
    return struct.pack("<I", bkdr(name)) + payload


def peer_event(seq, blob):
    return body("PeerEvent", field_varint(1, seq) + field_bytes(2, blob))


def exact_event(size, seq):
    head = len(field_varint(1, seq)) + 4 + 1
    for vl in range(1, 6):
        n = size - head - vl
        if n > 0 and len(varint(n)) == vl:
            return peer_event(seq, pattern(n, seq))
    raise ValueError("no PeerEvent of %d bytes" % size)


def send_plain(s, plaintext):
    with s.lock:
        s.sock.sendall(struct.pack("<I", len(plaintext)) + s.enc.update(plaintext))


def send_body(s, data, compress=False):
    send_plain(s, (b"\x01" + zlib.compress(data)) if compress else (b"\x00" + data))


def handle(s, data):
    (msg_id,) = struct.unpack("<I", data[:4])
    fields = decode(data[4:])
    if msg_id == bkdr("EchoReq"):
        send_body(s, body("EchoAck", field_varint(1, fields.get(1, 0)) + field_bytes(2, fields.get(2, b""))))
        return True
    if msg_id != bkdr("PeerCommand"):
        tp.log("unknown message id", msg_id)
        return True
    op = fields.get(1, b"").decode()
    count, size, seq = fields.get(2, 0), fields.get(3, 0), fields.get(4, 0)
    if op in ("plain", "zlib"):
        for i in range(count):
            send_body(s, peer_event(i, pattern(size, i)), op == "zlib")
    elif op == "body":
        send_body(s, exact_event(size, seq), True)
    elif op == "badzlib":
        send_plain(s, b"\x01\x00\x00" + b"\x5a" * 16)
        send_body(s, peer_event(seq, b"after"))
    elif op == "empty":
        send_plain(s, b"")
        send_body(s, peer_event(seq, b"after"))
    elif op == "unhandled":
        for i in range(count):
            send_body(s, body("Unhandled", field_varint(1, i)))
    elif op == "close":
        return False
    else:
        tp.log("unknown op", op)
    return True


def serve_one(conn, addr, key):
    try:
        conn.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        try:
            ks = tp.server_handshake(conn, key, "echo")
        except EOFError:
            return  # a reachability probe
        s = tp.Session(conn, ks, "qvn", True)
        while True:
            try:
                data = s.recv()
            except EOFError:
                break
            if not handle(s, data):
                break
    except Exception as e:  # report and drop this connection only
        tp.log("connection error:", type(e).__name__, e)
    finally:
        try:
            conn.shutdown(socket.SHUT_RDWR)
        except OSError:
            pass
        conn.close()


def cmd_serve(args):
    key = tp.load_private(args.key)
    lsock = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    lsock.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    lsock.bind(("127.0.0.1", 0))
    lsock.listen(16)
    tmp = args.port_file + ".tmp"
    with open(tmp, "w") as f:
        f.write(str(lsock.getsockname()[1]))
    os.rename(tmp, args.port_file)
    while True:
        conn, addr = lsock.accept()
        threading.Thread(target=serve_one, args=(conn, addr, key), daemon=True).start()


def cmd_keygen(args):
    key = rsa.generate_private_key(public_exponent=65537, key_size=1024)
    os.makedirs(args.out, exist_ok=True)
    with open(os.path.join(args.out, "key.pem"), "wb") as f:
        f.write(key.private_bytes(serialization.Encoding.PEM, serialization.PrivateFormat.PKCS8,
                                  serialization.NoEncryption()))
    with open(os.path.join(args.out, "pub.xml"), "w") as f:
        f.write(tp.xml_key(key, True))
    with open(os.path.join(args.out, "pair.xml"), "w") as f:
        f.write(tp.xml_key(key, False))


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    sub = ap.add_subparsers(dest="cmd", required=True)
    k = sub.add_parser("keygen")
    k.add_argument("--out", required=True)
    s = sub.add_parser("serve")
    s.add_argument("--key", required=True)
    s.add_argument("--port-file", required=True)
    args = ap.parse_args()
    if args.cmd == "keygen":
        cmd_keygen(args)
    else:
        cmd_serve(args)


if __name__ == "__main__":
    main()
