#!/usr/bin/env python3
"""Loopback stand-in of the GM web endpoint, over plain HTTP.

  gm_peer.py --port P

POST /gm         one GM request: recorded (path, content type, body) and answered with the
                 scripted answer
POST /_answer    {"status": s, "body": "<text>"} scripts the answer of the next GM requests
GET  /_requests  {"requests": [{"path", "content_type", "headers", "body"}]}
"""
import argparse
import json
import threading
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

LOCK = threading.Lock()
STATE = {"requests": [], "status": 200, "body": '{"msg":"ok","timestamp":0,"data":[]}'}


class Handler(BaseHTTPRequestHandler):
    def log_message(self, *args):
        pass

    def answer(self, status, text):
        data = text.encode()
        self.send_response(status)
        self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        self.wfile.write(data)

    def body(self):
        length = int(self.headers.get("Content-Length", "0"))
        return self.rfile.read(length).decode("utf-8", "replace")

    def do_GET(self):
        if self.path != "/_requests":
            self.answer(404, "{}")
            return
        with LOCK:
            self.answer(200, json.dumps({"requests": STATE["requests"]}))

    def do_POST(self):
        text = self.body()
        if self.path == "/_answer":
            script = json.loads(text)
            with LOCK:
                STATE["status"] = script.get("status", 200)
                STATE["body"] = script.get("body", "")
            self.answer(200, "{}")
            return
        with LOCK:
            STATE["requests"].append({"path": self.path,
                                      "content_type": self.headers.get("Content-Type", ""),
                                      "headers": sorted(k.lower() for k in self.headers.keys()),
                                      "body": text})
            status, body = STATE["status"], STATE["body"]
        self.answer(status, body)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--port", type=int, required=True)
    port = parser.parse_args().port
    server = ThreadingHTTPServer(("127.0.0.1", port), Handler)
    # Port 0 picks a free port; the line names the one bound.
    print("READY %d" % server.server_address[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main()
