#!/usr/bin/env python3
"""A console of the remote evaluation service, written from the wire description: the
transport's key exchange and cpack frames (see transport_peer.py), one UTF-8 line per message.

  eval_console.py --pub PEM --port P [--source-port S] [--abort] [--expect N] LINE...

Sends each LINE as one message, then prints each received message as one JSON string per
line on stdout until N answers arrived (default: one per LINE). With --abort the connection
is reset right after sending (no answer awaited); with --source-port the socket is bound to
that local port first, so a second run can reconnect from the same address and port.
"""
import argparse
import json
import os
import secrets
import socket
import struct
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import transport_peer as tp  # noqa: E402


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--pub", required=True)
    ap.add_argument("--host", default="127.0.0.1")
    ap.add_argument("--port", type=int, required=True)
    ap.add_argument("--source-port", type=int, default=0)
    ap.add_argument("--abort", action="store_true")
    ap.add_argument("--expect", type=int)
    ap.add_argument("--timeout", type=float, default=10.0)
    ap.add_argument("lines", nargs="*")
    args = ap.parse_args()

    pub = tp.load_public(args.pub)
    sock = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    sock.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    sock.settimeout(args.timeout)
    if args.source_port:
        sock.bind((args.host, args.source_port))
    sock.connect((args.host, args.port))
    sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
    kc = secrets.token_bytes(16)
    block = pub.encrypt(kc, tp.OAEP)
    sock.sendall(struct.pack("<I", len(block)) + block)
    (n,) = struct.unpack("<I", tp.recv_exact(sock, 4))
    if n != 16:
        raise SystemExit("answer of %d bytes" % n)
    ks = tp.ctr(kc).update(tp.recv_exact(sock, 16))
    session = tp.Session(sock, ks, "cpack", False)
    print(json.dumps("connected"), flush=True)
    for line in args.lines:
        session.send(line.encode("utf-8"), 0x60)
    if args.abort:
        # A reset, not a close: no TIME_WAIT, so the same local port can connect again at once.
        sock.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
        sock.close()
        return
    expect = len(args.lines) if args.expect is None else args.expect
    for _ in range(expect):
        print(json.dumps(session.recv().decode("utf-8", "replace")), flush=True)
    sock.close()


if __name__ == "__main__":
    main()
