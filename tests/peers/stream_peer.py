#!/usr/bin/env python3
"""Loopback stand-in of the identity pool and the data stream, over TLS.

  stream_peer.py --port P --cert C --key K --pool POOL

POST /identity          {"IdentityPoolId"} -> temporary credentials (the configured pool only)
POST /stream            a signed put-record request -> {"SequenceNumber", "ShardId"}
POST /_knob             {"refuse": n, "status": s, "identity_refuse": n} refuses the next n
                        put-record requests with status s (500 by default), or n identity calls
GET  /_records          the records accepted so far, each {"StreamName", "PartitionKey", "Data",
                        "SequenceNumber", "Region"}; "refused" and "identity" count the rest
Prints "READY <port>" once listening.
"""
import argparse
import base64
import hashlib
import hmac
import json
import secrets
import ssl
import threading
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

LOCK = threading.Lock()
STATE = {"records": [], "refuse": 0, "status": 500, "identity_refuse": 0, "refused": 0,
         "identity": 0, "keys": {}, "seq": 49000000000000000000}


def sign(secret, date, region, body):
    text = "POST\n" + date + "\n" + region + "\n" + hashlib.sha256(body).hexdigest()
    return hmac.new(secret.encode(), text.encode(), hashlib.sha256).hexdigest()


class Handler(BaseHTTPRequestHandler):
    def log_message(self, *args):
        pass

    def answer(self, status, obj):
        data = json.dumps(obj).encode()
        self.send_response(status)
        self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        self.wfile.write(data)

    def body(self):
        return self.rfile.read(int(self.headers.get("Content-Length", "0")))

    def do_GET(self):
        if self.path == "/_records":
            with LOCK:
                self.answer(200, {"records": STATE["records"], "refused": STATE["refused"],
                                  "identity": STATE["identity"],
                                  "identity_paths": STATE.get("identity_paths", [])})
        else:
            self.answer(404, {})

    def do_POST(self):
        raw = self.body()
        if self.path == "/_knob":
            knob = json.loads(raw)
            with LOCK:
                for name in ("refuse", "status", "identity_refuse"):
                    if name in knob:
                        STATE[name] = knob[name]
            self.answer(200, {})
            return
        if self.path.startswith("/identity"):
            req = json.loads(raw)
            with LOCK:
                STATE["identity"] += 1
                STATE.setdefault("identity_paths", []).append(self.path)
                if STATE["identity_refuse"] > 0:
                    STATE["identity_refuse"] -= 1
                    self.answer(400, {"message": "refused"})
                    return
            if req.get("IdentityPoolId") != ARGS.pool:
                self.answer(400, {"message": "unknown pool"})
                return
            key_id = "AKID" + secrets.token_hex(8).upper()
            secret = secrets.token_hex(20)
            token = secrets.token_hex(32)
            with LOCK:
                STATE["keys"][key_id] = (secret, token)
            self.answer(200, {"IdentityId": ARGS.pool.split(":")[0] + ":" + secrets.token_hex(16),
                              "Credentials": {"AccessKeyId": key_id, "SecretKey": secret,
                                              "SessionToken": token,
                                              "Expiration": int(time.time()) + 3600}})
            return
        if self.path.startswith("/stream"):
            auth = self.headers.get("Authorization", "")
            date = self.headers.get("X-Qvn-Date", "")
            token = self.headers.get("X-Qvn-Security-Token", "")
            try:
                scheme, rest = auth.split(" ", 1)
                fields = dict(p.strip().split("=", 1) for p in rest.split(","))
                key_id, region = fields["Credential"].split("/", 1)
                secret, expected_token = STATE["keys"][key_id]
            except (ValueError, KeyError):
                self.answer(403, {"message": "unsigned"})
                return
            if scheme != "QVN1-HMAC-SHA256" or token != expected_token or \
                    not hmac.compare_digest(fields.get("Signature", ""), sign(secret, date, region, raw)):
                self.answer(403, {"message": "bad signature"})
                return
            req = json.loads(raw)
            with LOCK:
                if STATE["refuse"] > 0:
                    STATE["refuse"] -= 1
                    STATE["refused"] += 1
                    self.answer(STATE["status"], {"message": "refused by knob"})
                    return
                STATE["seq"] += 1
                seq = str(STATE["seq"])
                STATE["records"].append({"StreamName": req["StreamName"], "PartitionKey": req["PartitionKey"],
                                         "Data": req["Data"], "SequenceNumber": seq, "Region": region})
            base64.b64decode(req["Data"], validate=True)
            self.answer(200, {"SequenceNumber": seq, "ShardId": "shardId-000000000000"})
            return
        self.answer(404, {})


parser = argparse.ArgumentParser()
parser.add_argument("--port", type=int, required=True)
parser.add_argument("--cert", required=True)
parser.add_argument("--key", required=True)
parser.add_argument("--pool", required=True)
ARGS = parser.parse_args()

server = ThreadingHTTPServer(("127.0.0.1", ARGS.port), Handler)
context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
context.load_cert_chain(ARGS.cert, ARGS.key)
server.socket = context.wrap_socket(server.socket, server_side=True)
# Port 0 picks a free port; the line names the one bound.
print("READY", server.server_address[1], flush=True)
server.serve_forever()
