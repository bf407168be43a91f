#!/usr/bin/env python3
"""Independent peer of the game-server transport, written from the wire description.

Handshake (all u32 little-endian):
  client -> server: u32 N, N bytes RSA-OAEP(SHA-1, MGF1-SHA-1, no label) of K_c (16 bytes)
  server -> client: u32 16, AES-128-CTR(key K_c, counter K_c) of K_s (16 bytes)
Afterwards each direction runs its own AES-128-CTR keystream with key K_s, counter K_s.

Frames:
  cpack: u32 L (= body + 5), flags (bits 0-4 index mod 31, 0x20 crc, 0x40 encrypted,
         0x80 LZ4 packed: u32 big-endian length + one block), u32 crc32, body
  qvn:   u32 L, L bytes encrypted; server-to-client plaintext starts with a flag byte
         (0 plain, 1 zlib stream)

Commands:
  xmlkey --key PEM [--public]       print the key in the RSAKeyValue XML form
  lz4 HEX / unlz4 HEX               pack / unpack one LZ4 body (big-endian length prefix)
  serve --key PEM ...               play the server (see --help)
  connect --pub PEM --port P ...    play the client against a server that echoes
"""
import argparse
import base64
import json
import os
import random
import secrets
import socket
import struct
import sys
import threading
import time
import zlib

from cryptography.hazmat.primitives import hashes, serialization
from cryptography.hazmat.primitives.asymmetric import padding
from cryptography.hazmat.primitives.ciphers import Cipher, algorithms, modes

try:
    import lz4.block as lz4block
except ImportError:  # only the LZ4 flag needs it
    lz4block = None

OAEP = padding.OAEP(mgf=padding.MGF1(algorithm=hashes.SHA1()), algorithm=hashes.SHA1(), label=None)
MAX_HANDSHAKE = 64 * 1024


def log(*args):
    print("[peer]", *args, file=sys.stderr, flush=True)


def ctr(key):
    return Cipher(algorithms.AES(key), modes.CTR(key)).encryptor()


def b64(n):
    raw = n.to_bytes((n.bit_length() + 7) // 8 or 1, "big")
    return base64.b64encode(raw).decode()


def load_private(path):
    with open(path, "rb") as f:
        return serialization.load_pem_private_key(f.read(), password=None)


def load_public(path):
    with open(path, "rb") as f:
        data = f.read()
    try:
        return serialization.load_pem_public_key(data)
    except ValueError:
        return serialization.load_pem_private_key(data, password=None).public_key()


def xml_key(key, public):
    if public:
        pn = key.public_key().public_numbers()
        return "<RSAKeyValue><Modulus>%s</Modulus><Exponent>%s</Exponent></RSAKeyValue>" % (b64(pn.n), b64(pn.e))
    p = key.private_numbers()
    pn = p.public_numbers
    return ("<RSAKeyValue><Modulus>%s</Modulus><Exponent>%s</Exponent><P>%s</P><Q>%s</Q><DP>%s</DP>"
            "<DQ>%s</DQ><InverseQ>%s</InverseQ><D>%s</D></RSAKeyValue>") % (
        b64(pn.n), b64(pn.e), b64(p.p), b64(p.q), b64(p.dmp1), b64(p.dmq1), b64(p.iqmp), b64(p.d))


def lz4_pack(body):
    return struct.pack(">I", len(body)) + lz4block.compress(body, store_size=False)


def lz4_unpack(data):
    (n,) = struct.unpack(">I", data[:4])
    return lz4block.decompress(data[4:], uncompressed_size=n)


def recv_exact(sock, n):
    buf = b""
    while len(buf) < n:
        chunk = sock.recv(n - len(buf))
        if not chunk:
            raise EOFError("peer closed after %d of %d bytes" % (len(buf), n))
        buf += chunk
    return buf


class Session:
    """The framed, encrypted channel after the handshake (one side of it)."""

    def __init__(self, sock, ks, frames, is_server):
        self.sock = sock
        self.enc = ctr(ks)
        self.dec = ctr(ks)
        self.frames = frames
        self.is_server = is_server
        self.send_idx = 0
        self.recv_idx = 0
        self.lock = threading.Lock()

    def send(self, body, flags=0, zlib_flag=False):
        with self.lock:
            if self.frames == "cpack":
                payload = body
                if flags & 0x80:
                    payload = lz4_pack(payload)
                if flags & 0x40:
                    payload = self.enc.update(payload)
                crc = zlib.crc32(payload) if flags & 0x20 else 0
                head = struct.pack("<IBI", len(payload) + 5, (self.send_idx % 31) | (flags & 0xE0), crc)
                self.send_idx = (self.send_idx + 1) % 31
                self.sock.sendall(head + payload)
            else:
                plain = body
                if self.is_server:
                    plain = (b"\x01" + zlib.compress(body)) if zlib_flag else (b"\x00" + body)
                self.sock.sendall(struct.pack("<I", len(plain)) + self.enc.update(plain))

    def send_raw(self, data):
        with self.lock:
            self.sock.sendall(data)

    def recv(self):
        (length,) = struct.unpack("<I", recv_exact(self.sock, 4))
        if length >= (1 << 30):
            raise ValueError("frame length %d beyond the limit" % length)
        data = recv_exact(self.sock, length)
        if self.frames == "qvn":
            plain = self.dec.update(data)
            if not self.is_server and plain[:1] == b"\x00":
                return plain[1:]
            if not self.is_server and plain[:1] == b"\x01":
                return zlib.decompress(plain[1:])
            return plain
        flags, crc = data[0], struct.unpack("<I", data[1:5])[0]
        body = data[5:]
        if flags & 0x1F != self.recv_idx:
            raise ValueError("index %d, expected %d" % (flags & 0x1F, self.recv_idx))
        if crc != (zlib.crc32(body) if flags & 0x20 else 0):
            raise ValueError("bad checksum")
        if flags & 0x40:
            body = self.dec.update(body)
        if flags & 0x80:
            body = lz4_unpack(body)
        self.recv_idx = (self.recv_idx + 1) % 31
        return body


def server_handshake(conn, key, mode):
    """Returns K_s, or None when the mode stops the exchange."""
    (n,) = struct.unpack("<I", recv_exact(conn, 4))
    if n > MAX_HANDSHAKE:
        raise ValueError("key block of %d bytes" % n)
    kc = key.decrypt(recv_exact(conn, n), OAEP)
    if len(kc) != 16:
        raise ValueError("client key of %d bytes" % len(kc))
    if mode == "silent":
        log("silent: holding the key exchange")
        while conn.recv(4096):
            pass
        return None
    if mode == "bad-answer":
        conn.sendall(struct.pack("<I", 32) + ctr(kc).update(secrets.token_bytes(32)))
        while conn.recv(4096):
            pass
        return None
    ks = secrets.token_bytes(16)
    conn.sendall(struct.pack("<I", 16) + ctr(kc).update(ks))
    return ks


def serve_one(conn, addr, args, key, script):
    try:
        conn.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        try:
            ks = server_handshake(conn, key, args.mode)
        except EOFError:
            return  # a reachability probe or a client that gave up
        if ks is None:
            return
        log("session up with", addr)
        s = Session(conn, ks, args.frames, True)
        if args.mode == "huge-length":
            s.send_raw(struct.pack("<I", 1 << 30) + b"\x00" * 8)
            while conn.recv(4096):
                pass
            return
        if args.mode == "close-mid-frame":
            s.send_raw(struct.pack("<I", 100) + b"\x00" * 10)
            time.sleep(0.2)
            return
        for item in script:
            if "raw" in item:
                s.send_raw(bytes.fromhex(item["raw"]))
            else:
                s.send(bytes.fromhex(item.get("hex", "")), item.get("flags", 0), item.get("zlib", False))
        if args.mode == "script":
            while conn.recv(4096):
                pass
            return
        count = 0
        while True:
            try:
                body = s.recv()
            except EOFError:
                break
            count += 1
            flags = 0
            if args.reply_flags == "cycle":
                flags = [0, 0x40, 0x20, 0x60, 0x80, 0xC0, 0xE0][count % 7]
            elif args.reply_flags:
                flags = int(args.reply_flags, 0)
            s.send(body, flags, args.zlib and count % 2 == 0)
        log("session with", addr, "ended after", count, "frames")
    except Exception as e:  # report and drop this connection only
        log("connection error:", type(e).__name__, e)
    finally:
        conn.close()


def cmd_serve(args):
    key = load_private(args.key)
    script = []
    if args.script:
        with open(args.script) as f:
            script = json.load(f)
    lsock = socket.socket(socket.AF_INET6 if ":" in args.host else socket.AF_INET, socket.SOCK_STREAM)
    lsock.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    lsock.bind((args.host, args.port))
    lsock.listen(16)
    port = lsock.getsockname()[1]
    if args.port_file:
        tmp = args.port_file + ".tmp"
        with open(tmp, "w") as f:
            f.write(str(port))
        os.rename(tmp, args.port_file)
    print("PORT", port, flush=True)
    while True:
        conn, addr = lsock.accept()
        threading.Thread(target=serve_one, args=(conn, addr, args, key, script), daemon=True).start()


def cmd_connect(args):
    pub = load_public(args.pub)
    sock = socket.create_connection((args.host, args.port), timeout=args.timeout)
    sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
    kc = secrets.token_bytes(16)
    block = pub.encrypt(kc, OAEP)
    sock.sendall(struct.pack("<I", len(block)))
    sock.sendall(block)
    (n,) = struct.unpack("<I", recv_exact(sock, 4))
    if n != 16:
        raise SystemExit("answer of %d bytes" % n)
    ks = ctr(kc).update(recv_exact(sock, 16))
    s = Session(sock, ks, args.frames, False)
    rng = random.Random(args.seed)
    flag_cycle = [0, 0x40, 0x20, 0x60, 0x80, 0xC0, 0xE0, 0xA0]
    for i in range(args.count):
        body = bytes(rng.getrandbits(8) for _ in range(rng.randint(0, args.size)))
        s.send(body, flag_cycle[i % len(flag_cycle)] if args.mixed else 0)
        back = s.recv()
        if back != body:
            raise SystemExit("echo %d differs: sent %d bytes, got %d" % (i, len(body), len(back)))
    print("OK", args.count, flush=True)
    sock.close()


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    sub = ap.add_subparsers(dest="cmd", required=True)
    x = sub.add_parser("xmlkey")
    x.add_argument("--key", required=True)
    x.add_argument("--public", action="store_true")
    z = sub.add_parser("lz4")
    z.add_argument("hex")
    u = sub.add_parser("unlz4")
    u.add_argument("hex")
    s = sub.add_parser("serve")
    s.add_argument("--key", required=True, help="server private key (PEM)")
    s.add_argument("--host", default="127.0.0.1")
    s.add_argument("--port", type=int, default=0)
    s.add_argument("--port-file", help="write the listening port here once ready")
    s.add_argument("--frames", choices=["cpack", "qvn"], default="cpack")
    s.add_argument("--mode", default="echo",
                   choices=["echo", "script", "silent", "bad-answer", "huge-length", "close-mid-frame"])
    s.add_argument("--script", help="JSON list of frames to send after the handshake: "
                   "{hex, flags (cpack 0x20/0x40/0x80), zlib (qvn)} or {raw}")
    s.add_argument("--reply-flags", default="", help="cpack flags of echoed frames, or 'cycle'")
    s.add_argument("--zlib", action="store_true", help="qvn: compress every second echo")
    c = sub.add_parser("connect")
    c.add_argument("--pub", required=True, help="server public key (PEM)")
    c.add_argument("--host", default="127.0.0.1")
    c.add_argument("--port", type=int, required=True)
    c.add_argument("--frames", choices=["cpack", "qvn"], default="cpack")
    c.add_argument("--count", type=int, default=10)
    c.add_argument("--size", type=int, default=3000)
    c.add_argument("--seed", type=int, default=1)
    c.add_argument("--mixed", action="store_true", help="cycle through the cpack flag combinations")
    c.add_argument("--timeout", type=float, default=10.0)
    args = ap.parse_args()
    if args.cmd == "xmlkey":
        print(xml_key(load_private(args.key), args.public))
    elif args.cmd == "lz4":
        print(lz4_pack(bytes.fromhex(args.hex)).hex())
    elif args.cmd == "unlz4":
        print(lz4_unpack(bytes.fromhex(args.hex)).hex())
    elif args.cmd == "serve":
        cmd_serve(args)
    else:
        cmd_connect(args)


if __name__ == "__main__":
    main()
