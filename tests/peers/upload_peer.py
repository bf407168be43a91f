#!/usr/bin/env python3
"""Loopback upload peer: takes request bodies of any method and says what came.

  upload_peer.py --port P [--cert C --key K]      (TLS with a certificate and key)

Any method to /echo      -> 200 {"method", "length", "sha256", "headers": [[name, value]...]},
                            the body read by its Content-Length, or chunk by chunk
Any method to /bounce    -> 307 to /echo, after reading the body (so it is sent twice)
GET /setcookie           -> 200 with the cookie "sid=s3cr3t" for the whole site
GET /hold?s=N            -> 200 "late" after N seconds (a slow answer)
Prints "READY <port>" once listening.
"""
import argparse
import hashlib
import json
import ssl
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def read_body(self):
        if self.headers.get("Transfer-Encoding", "").lower() == "chunked":
            data = b""
            while True:
                size = int(self.rfile.readline().strip().split(b";")[0], 16)
                if size == 0:
                    self.rfile.readline()
                    return data
                data += self.rfile.read(size)
                self.rfile.readline()
        return self.rfile.read(int(self.headers.get("Content-Length", "0")))

    def send(self, status, body, extra=()):
        self.send_response(status)
        for name, value in extra:
            self.send_header(name, value)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def handle_any(self):
        path = self.path.split("?", 1)[0]
        if path == "/echo":
            body = self.read_body()
            answer = {"method": self.command, "length": len(body),
                      "sha256": hashlib.sha256(body).hexdigest(),
                      "headers": [[k, v] for k, v in self.headers.items()]}
            self.send(200, json.dumps(answer).encode(), [("Content-Type", "application/json")])
        elif path == "/setcookie":
            self.read_body()
            self.send(200, b"", [("Set-Cookie", "sid=s3cr3t; Path=/")])
        elif path == "/bounce":
            self.read_body()
            self.send(307, b"", [("Location", "/echo")])
        elif path == "/hold":
            seconds = float(self.path.split("s=", 1)[1]) if "s=" in self.path else 5
            time.sleep(seconds)
            self.send(200, b"late")
        else:
            self.read_body()
            self.send(404, b"")

    do_GET = do_POST = do_PUT = do_PATCH = do_DELETE = handle_any


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--port", type=int, required=True)
    parser.add_argument("--cert")
    parser.add_argument("--key")
    args = parser.parse_args()
    server = ThreadingHTTPServer(("127.0.0.1", args.port), Handler)
    server.daemon_threads = True
    if args.cert:
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(args.cert, args.key)
        server.socket = context.wrap_socket(server.socket, server_side=True)
    # Port 0 picks a free port; the line names the one bound.
    print("READY", server.server_address[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main()
