#!/usr/bin/env python3
"""Loopback stand-in of the log service's web-tracking endpoint, over plain HTTP.

  sls_peer.py --port P

GET  /logstores/<store>/track?APIVersion=0.6.0&Name=value...
                        one record: its fields are the query items (percent-decoded)
POST /_knob             {"refuse": n, "status": s, "hold": bool} refuses the next n track
                        requests with status s (500 by default); with hold, track requests
                        wait (at most 20 s) until /_release
POST /_release          lets every held request answer
GET  /_records          {"records": [{"host", "store", "query", "fields"}], "refused", "held"}
Prints "READY <port>" once listening.
"""
import argparse
import json
import threading
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
from urllib.parse import parse_qsl, unquote, urlsplit

LOCK = threading.Lock()
RELEASE = threading.Event()
STATE = {"records": [], "refuse": 0, "status": 500, "hold": False, "refused": 0, "held": 0}


class Handler(BaseHTTPRequestHandler):
    def log_message(self, *args):
        pass

    def answer(self, status, obj=None):
        data = json.dumps(obj).encode() if obj is not None else b""
        self.send_response(status)
        self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        self.wfile.write(data)

    def do_GET(self):
        url = urlsplit(self.path)
        if url.path == "/_records":
            with LOCK:
                self.answer(200, {"records": STATE["records"], "refused": STATE["refused"],
                                  "held": STATE["held"]})
            return
        parts = url.path.split("/")
        if len(parts) != 4 or parts[1] != "logstores" or parts[3] != "track":
            self.answer(404, {"error": "no such path"})
            return
        fields = parse_qsl(url.query, keep_blank_values=True)
        if not fields or fields[0] != ("APIVersion", "0.6.0"):
            self.answer(400, {"error": "APIVersion"})
            return
        with LOCK:
            hold = STATE["hold"]
            if hold:
                STATE["held"] += 1
        if hold:
            RELEASE.wait(20)
            with LOCK:
                STATE["held"] -= 1
        with LOCK:
            if STATE["refuse"] > 0:
                STATE["refuse"] -= 1
                STATE["refused"] += 1
                status = STATE["status"]
            else:
                status = 200
                STATE["records"].append({"host": self.headers.get("Host", ""), "store": unquote(parts[2]),
                                         "query": url.query, "fields": fields[1:]})
        self.answer(status)

    def do_POST(self):
        length = int(self.headers.get("Content-Length", "0"))
        raw = self.rfile.read(length) if length else b"{}"
        if self.path == "/_knob":
            knob = json.loads(raw or b"{}")
            with LOCK:
                STATE["refuse"] = int(knob.get("refuse", 0))
                STATE["status"] = int(knob.get("status", 500))
                STATE["hold"] = bool(knob.get("hold", False))
                if STATE["hold"]:
                    RELEASE.clear()
            self.answer(200, {})
        elif self.path == "/_release":
            with LOCK:
                STATE["hold"] = False
            RELEASE.set()
            self.answer(200, {})
        else:
            self.answer(404, {})


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--port", type=int, required=True)
    args = parser.parse_args()
    server = ThreadingHTTPServer(("127.0.0.1", args.port), Handler)
    server.daemon_threads = True
    # Port 0 picks a free port; the line names the one bound.
    print("READY", server.server_address[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main()
