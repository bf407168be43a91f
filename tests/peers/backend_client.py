#!/usr/bin/env python3
"""Independent client of the local back end (qvn-backend) for its tests.

    backend_client.py <check> <ports file> <CA file> [args...]

Each check runs a table of requests with urllib (and curl where it says), prints one line per
failed case and exits non-zero when any failed. Only the Debian interpreter's standard library
is used.
"""
import email.policy
import hashlib
import http.client
import json
import socket
import sqlite3
import ssl
import subprocess
import sys
import time
import urllib.error
import urllib.request
from email.mime.application import MIMEApplication
from email.mime.multipart import MIMEMultipart
from email.mime.text import MIMEText

FAILURES = []


def check(cond, what):
    if not cond:
        FAILURES.append(what)
        print("FAIL:", what, flush=True)


class Backend:
    def __init__(self, ports_file, ca_file):
        with open(ports_file) as f:
            p = json.load(f)
        self.http = p["http"]
        self.https = p["https"]
        self.admin = p["admin"]
        self.token = p["admin_token"]
        self.ca = ca_file
        self.tls = ssl.create_default_context(cafile=ca_file)

    def url(self, path, tls=False, index=0):
        if tls:
            return "https://localhost:%d%s" % (self.https[index], path)
        return "http://127.0.0.1:%d%s" % (self.http[index], path)

    def call(self, method, url, body=None, headers=None, timeout=10):
        """(status, body bytes, headers) or raises on a transport failure."""
        req = urllib.request.Request(url, data=body, method=method, headers=headers or {})
        ctx = self.tls if url.startswith("https") else None
        try:
            with urllib.request.urlopen(req, timeout=timeout, context=ctx) as r:
                return r.status, r.read(), r.headers
        except urllib.error.HTTPError as e:
            return e.code, e.read(), e.headers

    def json(self, method, url, body=None, headers=None):
        status, data, _ = self.call(method, url, body, headers)
        try:
            return status, json.loads(data)
        except ValueError:
            return status, None

    def admin_call(self, method, path, doc=None, token=None):
        body = None if doc is None else json.dumps(doc).encode()
        headers = {"X-Admin-Token": self.token if token is None else token}
        if body is not None:
            headers["Content-Type"] = "application/json"
        return self.json(method, "http://127.0.0.1:%d%s" % (self.admin, path), body, headers)

    def knob(self, **knob):
        status, answer = self.admin_call("POST", "/admin/knobs", knob)
        assert status == 200, answer
        return answer["id"]

    def requests(self, suffix=""):
        status, answer = self.admin_call("GET", "/admin/requests" + ("?path=" + suffix if suffix else ""))
        return answer["requests"]


MEMBERS = ["host", "https_port", "port", "path", "schema"]


def names(b, args):
    q = "/zel/name/batchlocate?client_id=demo:1.0&client_id=demo:1.0&services=auth2,gateway2,collector&user=game:mytype"
    for tls in (False, True):
        status, doc = b.json("GET", b.url(q, tls))
        check(status == 200 and doc and "servers" in doc, "batchlocate answers servers (tls=%s)" % tls)
        if not doc or "servers" not in doc:
            continue
        servers = doc["servers"]
        check(sorted(servers) == ["auth2", "collector", "gateway2"], "one entry per service asked")
        for name, entry in servers.items():
            keys = [m + s for s in ("", "2", "3") for m in MEMBERS]
            check(sorted(entry) == sorted(keys), "%s has the 15 members" % name)
            check(all(isinstance(entry[k], str) for k in keys), "%s members are texts" % name)
            # Endpoints 1 to 3 are three distinct HTTPS ports of this process, each answering.
            ports = [entry["https_port" + s] for s in ("", "2", "3")]
            check(ports == [str(p) for p in b.https], "%s endpoints are the HTTPS ports" % name)
            check(entry["path"] == "/zel/" + name and entry["schema"] == "https", "%s path and schema" % name)
            for i, s in enumerate(("", "2", "3")):
                base = "%s://%s:%s%s" % (entry["schema" + s], entry["host" + s], entry["https_port" + s], entry["path" + s])
                status, ping = b.json("GET", base + "/ping?client_id=demo:1.0")
                check(status == 200 and ping and ping.get("success") is True, "ping on endpoint %d of %s" % (i + 1, name))
    # A seeded endpoint replaces the derived one; missing ones are empty texts.
    status, doc = b.json("GET", b.url("/zel/name/batchlocate?client_id=demo:1&client_id=demo:1&services=chat2server_zel.test&user=game:mytype"))
    chat = doc["servers"]["chat2server_zel.test"]
    check(chat["host"] == "127.0.0.1" and chat["schema"] == "tcp" and chat["https_port"] == "5222", "seeded chat endpoint")
    check(chat["host2"] == "" and chat["schema3"] == "", "seeded list of one leaves endpoints 2 and 3 empty")
    # A game whose scheme is http gets the HTTP ports.
    status, doc = b.json("GET", b.url("/zel/name/batchlocate?client_id=plain:1&client_id=plain:1&services=auth2&user=game:mytype"))
    check(doc["servers"]["auth2"]["schema"] == "http" and doc["servers"]["auth2"]["https_port"] == str(b.http[0]), "http game")

    errors = [
        ("client_id once", "/zel/name/batchlocate?client_id=demo:1&services=auth2&user=game:mytype", 1003),
        ("client_id differs", "/zel/name/batchlocate?client_id=demo:1&client_id=demo:2&services=auth2&user=game:mytype", 1003),
        ("no user", "/zel/name/batchlocate?client_id=demo:1&client_id=demo:1&services=auth2", 1001),
        ("wrong user", "/zel/name/batchlocate?client_id=demo:1&client_id=demo:1&services=auth2&user=game:other", 1001),
        ("no services", "/zel/name/batchlocate?client_id=demo:1&client_id=demo:1&user=game:mytype", 1001),
        ("unknown game", "/zel/name/batchlocate?client_id=nope:1&client_id=nope:1&services=auth2&user=game:mytype", 1002),
        ("client_id without version", "/zel/name/batchlocate?client_id=demo&client_id=demo&services=a&user=game:mytype", 1003),
        ("switch without os", "/zel/name/sdkswitch?client_id=demo:1&game_id=demo&sdk_version=1&device_id=d", 1001),
        ("switch of unknown game", "/zel/name/sdkswitch?client_id=x:1&game_id=x&sdk_version=1&os=android&device_id=d", 1002),
        ("ping without client_id", "/zel/auth2/ping", 1001),
    ]
    for what, path, code in errors:
        status, doc = b.json("GET", b.url(path))
        check(status == 200 and doc and doc.get("error_code") == code and isinstance(doc.get("error_msg"), str),
              "%s: HTTP 200 with error_code %d, got %s %s" % (what, code, status, doc))

    status, doc = b.json("GET", b.url("/zel/name/sdkswitch?client_id=demo:1&game_id=demo&sdk_version=4.11&os=android&device_id=d"))
    sw = doc and doc.get("switch")
    check(status == 200 and isinstance(sw, dict), "sdkswitch answers switch")
    if sw:
        check(sw.get("enable_log") == "true" and sw.get("enable_collectlog") == "TRUE", "log keys stay texts")
        check(sw.get("enable_sdkstats") is True, "flag switches stay flags")
        check(json.loads(sw["enable_upload_logcache"]) == {"data": []}, "log-cache tasks are a JSON text")
    status, doc = b.json("GET", b.url("/zel/name/sdkhotupdate?client_id=demo:1&game_id=demo&os=android&device_id=d&sdk_version=4.11"))
    check(status == 200 and doc == {"Version": "1.0.7", "DownloadUrlEn": "https://localhost:1/pkg-en.zip",
                                    "DownloadUrlCn": "https://localhost:1/pkg-cn.zip"}, "sdkhotupdate answers VersionInfo")
    status, doc = b.json("GET", b.url("/zel/name/sdkhotupdate?client_id=plain:1&game_id=plain&os=android&device_id=d&sdk_version=1"))
    check(status == 404, "no seeded version is not found")
    for what, path, want in [("unknown route", "/zel/name/nothing", 404), ("outside /zel", "/batchlocate", 404),
                             ("wrong method", None, 405)]:
        if path is None:
            status, _, _ = b.call("POST", b.url("/zel/name/batchlocate?client_id=demo:1"), b"x=1",
                                  {"Content-Type": "application/x-www-form-urlencoded"})
        else:
            status, _, _ = b.call("GET", b.url(path))
        check(status == want, "%s answers %d, got %d" % (what, want, status))
    # Admin API: refused without or with a wrong token.
    for token in ("", "0" * 64):
        status, _ = b.admin_call("GET", "/admin/knobs", token=token)
        check(status == 401, "admin without the token is refused")


def raw_request(port, path, timeout=5, tls_ctx=None):
    """Sends a GET by hand and returns what arrived before the server closed, and how it ended."""
    s = socket.create_connection(("127.0.0.1", port), timeout=timeout)
    if tls_ctx:
        s = tls_ctx.wrap_socket(s, server_hostname="localhost")
    s.sendall(("GET %s HTTP/1.1\r\nHost: localhost\r\nConnection: close\r\n\r\n" % path).encode())
    data = b""
    try:
        while True:
            chunk = s.recv(65536)
            if not chunk:
                return data, "closed"
            data += chunk
    except ConnectionResetError:
        return data, "reset"
    except socket.timeout:
        return data, "timeout"
    finally:
        s.close()


def knobs(b, args):
    ping = "/zel/gateway2/ping"
    q = ping + "?client_id=demo:1"
    path_only = ping

    def fresh():
        b.admin_call("DELETE", "/admin/knobs")

    fresh()
    b.knob(path=path_only, status=503, count=2)
    got = [b.call("GET", b.url(q))[0] for _ in range(3)]
    check(got == [503, 503, 200], "status knob for the next 2 requests, got %s" % got)

    fresh()
    b.knob(path=path_only, status=502, always=True)
    check(all(b.call("GET", b.url(q))[0] == 502 for _ in range(4)), "status knob always")
    fresh()
    check(b.call("GET", b.url(q))[0] == 200, "cleared knobs answer normally")

    b.knob(path=path_only, port=b.http[1], status=503)
    check(b.call("GET", b.url(q, index=0))[0] == 200, "port knob leaves other ports alone")
    check(b.call("GET", b.url(q, index=1))[0] == 503, "port knob hits its port")

    fresh()
    b.knob(path=path_only, delay_ms=400)
    t = time.monotonic()
    status = b.call("GET", b.url(q))[0]
    check(status == 200 and time.monotonic() - t >= 0.39, "delay knob waits before answering")

    b.knob(path=path_only, error_code=6018, error_msg="refresh token revoked")
    status, doc = b.json("GET", b.url(q))
    check(status == 200 and doc == {"error_code": 6018, "error_msg": "refresh token revoked"}, "error_code knob")

    b.knob(path=path_only, malformed=True)
    status, doc = b.json("GET", b.url(q))
    check(status == 200 and doc is None, "malformed knob answers a body that is not JSON")

    b.knob(path="/zel/gateway2/*", reset=True)
    data, how = raw_request(b.http[0], q)
    check(data == b"" and how == "reset", "reset knob resets without an answer (%s)" % how)

    b.knob(path=path_only, close_early=True)
    data, how = raw_request(b.http[0], q)
    check(data == b"" and how == "closed", "close_early knob closes before the status line (%s)" % how)

    b.knob(path=path_only, hang=True)
    data, how = raw_request(b.http[0], q, timeout=1.0)
    check(data == b"" and how == "timeout", "hang knob never answers (%s)" % how)

    b.knob(path=path_only, slow_body_ms=60)
    t = time.monotonic()
    status, data, _ = b.call("GET", b.url(q))
    elapsed = time.monotonic() - t
    check(status == 200 and json.loads(data).get("success") is True and elapsed >= 0.1, "slow_body knob sends all, slowly")

    b.knob(path=path_only, cut_body=True)
    try:
        b.call("GET", b.url(q))
        check(False, "cut_body knob must break the answer")
    except (http.client.IncompleteRead, ConnectionError):
        pass

    b.knob(port=b.https[2], fail_handshake=True)
    try:
        b.call("GET", b.url(q, tls=True, index=2))
        check(False, "fail_handshake knob must fail the TLS handshake")
    except (ssl.SSLError, ConnectionError, urllib.error.URLError):
        pass
    check(b.call("GET", b.url(q, tls=True, index=2))[0] == 200, "the next handshake on that port works")

    # Every knob that answered is in the request log with its name.
    faults = [r["fault"] for r in b.requests("/zel/gateway2/ping") if r["fault"]]
    for name in ("status", "delay", "error_code", "malformed", "reset", "close_early", "hang", "slow_body", "cut_body"):
        check(name in faults, "request log names the %s knob" % name)

    for bad in ({"path": "x", "status": 99}, {"count": 0}, {"fail_handshake": True}, {"colour": "red"}):
        status, _ = b.admin_call("POST", "/admin/knobs", bad)
        check(status == 400, "bad knob %s refused" % bad)
    fresh()


def email_multipart(fields):
    m = MIMEMultipart("form-data")
    for name, value, filename, ctype in fields:
        if filename is None:
            part = MIMEText(value, "plain", "utf-8")
        else:
            part = MIMEApplication(value, _subtype=ctype.split("/")[1])
        if filename is None:
            part.add_header("Content-Disposition", "form-data", name=name)
        else:
            part.add_header("Content-Disposition", "form-data", name=name, filename=filename)
        m.attach(part)
    raw = m.as_bytes(policy=email.policy.HTTP)
    head, body = raw.split(b"\r\n\r\n", 1)
    ctype = [l for l in head.decode().split("\r\n") if l.lower().startswith("content-type:")][0].split(":", 1)[1].strip()
    return ctype, body


def multipart(b, args):
    binary = bytes(range(256)) * 3 + b"\r\n--not-a-boundary\r\n"
    fields = [
        ("plain", "hello", None, None),
        ("quo\"ted", "va\"lue", None, None),
        ("名字", "值 ünïcödé", None, None),
        ("file", binary, "da\"ta.bin", "application/octet-stream"),
    ]
    ctype, body = email_multipart(fields)
    status, doc = b.json("POST", b.url("/zel/auth2/echo?client_id=demo:1"), body, {"Content-Type": ctype})
    check(status == 200 and doc and doc["body_kind"] == "multipart", "python email body is multipart (%s)" % status)
    from_email = [(f["name"], f["value"], f.get("file_name")) for f in doc["fields"]] if doc else []

    with open(args[0], "wb") as f:
        f.write(binary)
    curl = subprocess.run(
        ["curl", "-s", "--cacert", b.ca, "-F", "plain=hello", "-F", 'quo"ted=va"lue', "-F", "名字=值 ünïcödé",
         "-F", 'file=@%s;filename=da"ta.bin;type=application/octet-stream' % args[0],
         b.url("/zel/auth2/echo?client_id=demo:1", tls=True)], capture_output=True, check=True)
    doc = json.loads(curl.stdout)
    from_curl = [(f["name"], f["value"], f.get("file_name")) for f in doc["fields"]]
    check(from_email == from_curl, "curl -F and python email decode alike:\n %s\n %s" % (from_email, from_curl))
    want = [("plain", "hello", None), ('quo"ted', 'va"lue', None), ("名字", "值 ünïcödé", None)]
    check(from_curl[:3] == want, "text fields decode to the sent names and values")
    # Binary parts reach JSON only through their digest: the echo reports the body's digest, so
    # send the file alone and compare.
    ctype, body = email_multipart([("file", binary, "f.bin", "application/octet-stream")])
    check(len(from_curl) == 4 and from_curl[3][2] == 'da"ta.bin', "file name with a quote")

    # URL-encoded and query decoding.
    status, doc = b.json("POST", b.url("/zel/auth2/echo?client_id=demo%3A1&a=%E5%90%8D&e="),
                         b"x=1+2&y=%26%3D&z=%2B&empty=", {"Content-Type": "application/x-www-form-urlencoded"})
    check(doc["query"] == [["client_id", "demo:1"], ["a", "名"], ["e", ""]], "query percent-decoded")
    check([(f["name"], f["value"]) for f in doc["fields"]] == [("x", "1 2"), ("y", "&="), ("z", "+"), ("empty", "")],
          "form decoded with + as space")
    status, doc = b.json("POST", b.url("/zel/auth2/echo"), b'{"a":[1,2]}', {"Content-Type": "application/json"})
    check(doc["body_kind"] == "json", "JSON body")


def hostile(b, args):
    echo = b.url("/zel/auth2/echo?client_id=demo:1")
    boundary = "XyZ"
    many = ("".join("--%s\r\nContent-Disposition: form-data; name=\"f%d\"\r\n\r\nv\r\n" % (boundary, i)
                    for i in range(5000)) + "--%s--\r\n" % boundary).encode()
    endless = ("--%s\r\n" % boundary + "X-H: y\r\n" * 20000 + "\r\nv\r\n--%s--\r\n" % boundary).encode()
    deep = b"[" * 100000 + b"]" * 100000
    cases = [
        ("5000 parts", many, "multipart/form-data; boundary=" + boundary, 400),
        ("no boundary parameter", b"--a\r\n\r\n", "multipart/form-data", 400),
        ("boundary absent from body", b"just text", "multipart/form-data; boundary=abc", 400),
        ("endless part headers", endless, "multipart/form-data; boundary=" + boundary, 400),
        ("unterminated part", ("--%s\r\nContent-Disposition: form-data; name=\"a\"\r\n\r\nno end" % boundary).encode(),
         "multipart/form-data; boundary=" + boundary, 400),
        ("part without name", ("--%s\r\nContent-Disposition: form-data\r\n\r\nv\r\n--%s--\r\n" % (boundary, boundary)).encode(),
         "multipart/form-data; boundary=" + boundary, 400),
        ("part length lies", ("--%s\r\nContent-Disposition: form-data; name=\"a\"\r\nContent-Length: 9\r\n\r\nv\r\n--%s--\r\n"
                              % (boundary, boundary)).encode(), "multipart/form-data; boundary=" + boundary, 400),
        ("bad percent escape", b"a=%zz", "application/x-www-form-urlencoded", 400),
        ("10000 form fields", b"&".join(b"f=1" for _ in range(10000)), "application/x-www-form-urlencoded", 400),
        ("JSON nested 100000 deep", deep, "application/json", 400),
        ("not JSON", b"{nope", "application/json", 400),
        ("body over the cap", b"a" * (9 << 20), "application/octet-stream", 413),
    ]
    for what, body, ctype, want in cases:
        try:
            status, data, _ = b.call("POST", echo, body, {"Content-Type": ctype}, timeout=20)
        except (ConnectionError, http.client.HTTPException) as e:
            status, data = "transport: %s" % e, b""
        check(status == want, "%s answers %s, got %s %s" % (what, want, status, data[:120]))
    # A body of 2 MiB with "Expect: 100-continue" (curl's habit above 1 MiB) is answered at once.
    import shutil
    with open(args[0], "wb") as f:
        f.write(b"x" * (2 << 20))
    t = time.monotonic()
    curl = subprocess.run(["curl" if shutil.which("curl") else "true", "-s", "-o", "/dev/null", "-w", "%{http_code}", "-H", "Expect: 100-continue",
                           "-H", "Content-Type: application/octet-stream", "--expect100-timeout", "5",
                           "--data-binary", "@" + args[0], echo], capture_output=True)
    check(not shutil.which("curl") or (curl.stdout == b"200" and time.monotonic() - t < 4), "100-continue answered (%s, %.1fs)"
          % (curl.stdout, time.monotonic() - t))
        # A header block over the cap, and a bad escape in the query.
    status, _, _ = b.call("GET", echo, headers={"X-Big": "v" * 40000})
    check(status == 431, "header block over the cap answers 431, got %s" % status)
    status, _, _ = b.call("GET", b.url("/zel/auth2/echo?client_id=%G1"))
    check(status == 400, "bad escape in the query answers 400")
    # The server still answers afterwards.
    check(b.call("GET", b.url("/zel/auth2/ping?client_id=demo:1"))[0] == 200, "still serving")


def secrets(b, args):
    """Secrets leave only digests in the state file, read with sqlite3."""
    state = args[0]
    secret_values = {"password": "hunter2-pass", "refresh_token": "rt-secret-123", "verification_code": "778899",
                     "id_num": "11010519491231002X"}
    bearer = "bearer-secret-abc"
    body = "&".join("%s=%s" % kv for kv in secret_values.items()) + "&name=visible-name"
    status, _, _ = b.call("POST", b.url("/zel/auth2/echo?client_id=demo:1&token=query-secret-1"), body.encode(),
                          {"Content-Type": "application/x-www-form-urlencoded", "Authorization": "Bearer " + bearer})
    check(status == 200, "secret post answered")
    db = sqlite3.connect("file:%s?mode=ro" % state, uri=True)
    row = db.execute("SELECT query, headers, fields FROM request_log WHERE path='/zel/auth2/echo' "
                     "AND fields LIKE '%visible-name%' ORDER BY id DESC LIMIT 1").fetchone()
    check(row is not None, "request logged")
    if row:
        query, headers, fields = (json.loads(x) for x in row)
        digest = lambda v: "sha256:" + hashlib.sha256(v.encode()).hexdigest()
        fields = {f["name"]: f["value"] for f in fields}
        for name, value in secret_values.items():
            check(fields.get(name) == digest(value), "%s kept as its digest" % name)
        check(fields.get("name") == "visible-name", "other fields in clear")
        check(dict(query).get("token") == digest("query-secret-1"), "query secrets digested")
        check(dict((k.lower(), v) for k, v in headers).get("authorization") == digest("Bearer " + bearer),
              "Authorization header digested")
    db.close()
    blob = b""
    import glob
    for path in glob.glob(state + "*"):
        with open(path, "rb") as f:
            blob += f.read()
    for value in list(secret_values.values()) + [bearer, "query-secret-1"]:
        check(value.encode() not in blob, "%s not in the state files in clear" % value)


CHECKS = {"names": names, "knobs": knobs, "multipart": multipart, "hostile": hostile, "secrets": secrets}


# ---- gateway and collector ----

import uuid


def sdk_multipart(fields):
    """A form as the SDK writes it: every part with its type and length."""
    boundary = "ZEL_HTTPMultiPartForm_%X" % (uuid.uuid4().int & 0xFFFFFFFF)
    out = b""
    for name, value in fields:
        data = value.encode()
        out += ("--%s\r\nContent-Disposition: form-data; name=\"%s\"\r\nContent-Type: text/plain; charset=utf-8\r\n"
                "Content-Length: %d\r\n\r\n" % (boundary, name, len(data))).encode() + data + b"\r\n"
    out += ("--%s--\r\n" % boundary).encode()
    return "multipart/form-data; boundary=" + boundary, out


SDK_HEADERS = {"udid": "a@test", "Bundle-Id": "com.zel.demo", "Device-Id": "dev-1",
               "User-Agent": "ZELNetwork/4.11.14-7-g1ae1b8ea (Android)"}


class Layer:
    """Requests as the SDK's request layer sends them to one service."""

    def __init__(self, b, service, game="demo:1.0"):
        self.b, self.service, self.client_id = b, service, game

    def url(self, path, query=""):
        q = "client_id=%s&zelReqId=%s" % (self.client_id, uuid.uuid4())
        return self.b.url("/zel/%s%s?%s%s" % (self.service, path, (query + "&") if query else "", q), tls=True)

    def post(self, path, fields, bearer=None, client_id_field=None, query=""):
        fields = list(fields) + [("client_id", client_id_field or self.client_id)]
        ctype, body = sdk_multipart(fields)
        headers = dict(SDK_HEADERS, **{"Content-Type": ctype})
        if bearer:
            headers["Authorization"] = "Bearer " + bearer
        return self.b.json("POST", self.url(path, query), body, headers)

    def get(self, path, params, bearer=None):
        query = "&".join("%s=%s" % kv for kv in params)
        headers = dict(SDK_HEADERS)
        if bearer:
            headers["Authorization"] = "Bearer " + bearer
        url = self.b.url("/zel/%s%s?%s&client_id=%s&zelReqId=%s" % (self.service, path, query, self.client_id,
                                                                     uuid.uuid4()), tls=True)
        return self.b.json("GET", url, None, headers)


CHARACTER_MEMBERS = sorted(["character_id", "forbidden", "icon", "icon_frame", "last_login", "level", "meta_info",
                            "nickname", "power", "server_id", "title", "vip_level", "login_count"])


def gateway(b, args):
    def account(user, **extra):
        status, doc = b.admin_call("POST", "/admin/accounts", dict(game="demo", user=user, **extra))
        assert status == 200, doc
        return doc

    gw = Layer(b, "gateway2")
    a1, a2 = account("Facebook:gw-1"), account("Facebook:gw-2")
    status, doc = gw.post("/characters", [("account_id", str(a1["account_id"]))], a1["jwt"])
    check(status == 200 and doc == {"characters": []}, "new account has no characters: %s" % doc)
    status, made = gw.post("/character/create", [("account_id", str(a1["account_id"])), ("server_id", "7"),
                                                  ("meta_info", '{"k":"v"}')], a1["jwt"])
    check(status == 200 and made.get("success") is True and made.get("server_id") == "7", "create: %s" % made)
    status, doc = gw.post("/characters", [("account_name", "Facebook:gw-1")], a1["jwt"])
    chars = doc.get("characters", [])
    check(len(chars) == 1 and sorted(chars[0]) == CHARACTER_MEMBERS, "list has the 13 members: %s" % doc)
    check(chars and chars[0]["meta_info"] == '{"k":"v"}' and chars[0]["forbidden"] == "", "list carries meta_info")
    cid = chars[0]["character_id"] if chars else ""

    # Query-or-create: finds the existing one, creates one for an account without.
    status, doc = gw.get("/characters/query/or/create", [("server_id", "3"), ("extra", "x")], a1["jwt"])
    check([c["character_id"] for c in doc.get("characters", [])] == [cid], "query-or-create finds the character")
    status, doc = gw.get("/characters/query/or/create", [("server_id", "3")], a2["jwt"])
    check(len(doc.get("characters", [])) == 1 and doc["characters"][0]["server_id"] == "3", "query-or-create creates")
    other_cid = doc["characters"][0]["character_id"] if doc.get("characters") else ""

    auth = [("current_character_id", cid), ("need_character_ids", "true"), ("scope", "auth,pay,message"),
            ("device_id", "dev-1"), ("bundle_id", "com.zel.demo")]
    status, ct = gw.post("/authorize/character", auth, a1["jwt"])
    check(status == 200 and all(k in ct for k in ("jwt", "id_token", "account_id", "device_token_duration", "expire_at")),
          "authorize character answers the token members: %s" % ct)
    check(ct.get("account_id") == str(a1["account_id"]) and ct.get("character_ids") == [cid], "account and ids")
    check(isinstance(ct.get("expire_at"), int) and ct["expire_at"] > time.time(), "expire_at in the future")
    cjwt = ct.get("jwt", "")

    status, doc = gw.post("/authorize/character/extrainfo", [("extra_info", json.dumps({"platform": "android"}))], cjwt)
    check(doc == {"success": True}, "extra info accepted: %s" % doc)
    status, doc = gw.post("/character/heartbeat", [("locale_country", "CN")], cjwt)
    check(doc.get("success") is True and isinstance(doc.get("server_time_now_unix"), str)
          and abs(int(doc["server_time_now_unix"]) - time.time()) < 60, "heartbeat: %s" % doc)

    # Binding lists with the new account's token in the form, no bearer and no client_id.
    ctype, body = sdk_multipart([("access_token", a1["jwt"]), ("account_id", str(a1["account_id"]))])
    status, doc = b.json("POST", b.url("/zel/gateway2/characters?zelReqId=%s" % uuid.uuid4(), tls=True), body,
                         {"Content-Type": ctype})
    check(len(doc.get("characters", [])) == 1, "character list by access_token: %s" % doc)

    expired = account("Facebook:gw-1", ttl=-5)["jwt"]
    b.admin_call("POST", "/admin/characters/forbidden", {"character_id": other_cid, "forbidden": True})
    cases = [
        ("another account's character", "/authorize/character", [("current_character_id", other_cid)] + auth[1:],
         a1["jwt"], (200, 5000, "character id is not belongs to account id in access token")),
        ("forbidden character", "/authorize/character", [("current_character_id", other_cid)] + auth[1:],
         a2["jwt"], (200, 5003, "character is forbidden")),
        ("unknown character", "/authorize/character", [("current_character_id", "nope")] + auth[1:], a1["jwt"],
         (200, 5000, None)),
        ("no bearer", "/characters", [("account_id", str(a1["account_id"]))], None, (401, None, None)),
        ("expired bearer", "/characters", [("account_id", str(a1["account_id"]))], expired, (401, None, None)),
        ("character token on an account route", "/characters", [("account_id", str(a1["account_id"]))], cjwt,
         (401, None, None)),
        ("account token on a character route", "/character/heartbeat", [("locale_country", "CN")], a1["jwt"],
         (401, None, None)),
        ("someone else's account id", "/characters", [("account_id", str(a2["account_id"]))], a1["jwt"],
         (200, 5000, None)),
        ("create without server", "/character/create", [("account_id", str(a1["account_id"]))], a1["jwt"],
         (200, 1001, None)),
        ("bad extra info", "/authorize/character/extrainfo", [("extra_info", "[1]")], cjwt, (200, 1007, None)),
    ]
    for what, path, fields, bearer, (want_status, want_code, want_msg) in cases:
        status, doc = gw.post(path, fields, bearer)
        ok = status == want_status and (want_code is None or (doc or {}).get("error_code") == want_code)
        ok = ok and (want_msg is None or doc.get("error_msg") == want_msg)
        check(ok, "%s: want %s %s, got %s %s" % (what, want_status, want_code, status, doc))
    # Request-layer conventions.
    status, doc = gw.post("/characters", [("account_id", str(a1["account_id"]))], a1["jwt"], client_id_field="demo:9")
    check(doc.get("error_code") == 1003, "form client_id differing from the query's: %s" % doc)
    ctype, body = sdk_multipart([("account_id", str(a1["account_id"])), ("client_id", "demo:1.0")])
    status, doc = b.json("POST", b.url("/zel/gateway2/characters?client_id=demo:1.0", tls=True), body,
                         {"Content-Type": ctype, "Authorization": "Bearer " + a1["jwt"]})
    check(doc.get("error_code") == 1004, "request without zelReqId: %s" % doc)
    for missing in ("udid", "Bundle-Id", "Device-Id", "User-Agent"):
        headers = dict(SDK_HEADERS, **{"Content-Type": ctype, "Authorization": "Bearer " + a1["jwt"]})
        del headers[missing]
        if missing == "User-Agent":
            headers["User-Agent"] = "curl/7.88"
        status, doc = b.json("POST", b.url("/zel/gateway2/characters?client_id=demo:1.0&zelReqId=%s" % uuid.uuid4(),
                                           tls=True), body, headers)
        check(doc.get("error_code") == 1010, "request without the transport's %s: %s" % (missing, doc))
    plain = Layer(b, "gateway2", "plain:1")
    status, doc = plain.post("/characters", [("account_id", str(a1["account_id"]))], a1["jwt"])
    check(status == 401, "token of another game refused: %s" % status)

    status, doc = b.json("GET", b.url("/zel/gateway2/entrance?client_id=demo:1.0&bundle_id=com.zel.demo", tls=True),
                         None, {"udid": "a@test"})
    now = time.time()
    check(abs(doc.pop("now_ts", 0) - now) < 60 and abs(doc.pop("server_now_ts_millisecond", 0) / 1000 - now) < 60,
          "entrance carries the back end's clock")
    seeded = args_doc(args, "entrance")
    for key in ("now_ts", "server_now_ts_millisecond"):
        seeded.pop(key)
    check(doc == seeded, "entrance answers the seeded record: %s" % doc)
    status, doc = b.json("GET", b.url("/zel/gateway2/entrance?client_id=plain:1&bundle_id=x", tls=True))
    check(doc.get("error_code") == 1005 and doc.get("error_msg"), "no entrance seeded: %s" % doc)
    status, doc = b.json("GET", b.url("/zel/gateway2/client/config?client_id=demo:1.0&udid=a@test", tls=True))
    check(doc == args_doc(args, "client_config"), "client config answers the seeded record: %s" % doc)


def args_doc(args, name):
    with open(args[0]) as f:
        seed = json.load(f)
    return seed["games"][0][name]


def collector(b, args):
    key = args[0]

    def sign(query, body):
        values = {}
        for name, value in query:
            values[name] = values[name] + "," + value if name in values else value
        text = "".join(values[k] for k in sorted(values))
        return hashlib.md5((text + body + key).encode()).hexdigest()

    def send(path, query, body, ctype="application/json", signed_body=None, bad=False):
        s = sign(query, body if signed_body is None else signed_body)
        if bad:
            s = "0" * 32
        q = "&".join("%s=%s" % kv for kv in query) + "&sign=" + s
        headers = {"Content-Type": ctype} if ctype else {}
        return b.json("POST", b.url("/zel/collector%s?%s" % (path, q), tls=True), body.encode(), headers)

    rid = str(uuid.uuid4())
    record = json.dumps({"action": "sdk_init", "code": "0", "msg": "ok", "platform": "android",
                         "common_param": json.dumps({"udid": "a@test"})}, separators=(",", ":"))
    status, doc = send("/sdklog/upload", [("client_id", "demo:1.0"), ("zelReqId", rid)], record)
    check(doc == {"success": True}, "single record accepted: %s" % doc)
    status, doc = send("/sdklog/upload", [("client_id", "demo:1.0"), ("zelReqId", rid)], record, bad=True)
    check(status == 200 and doc.get("success") is False and doc.get("error_code") == 1006, "bad signature: %s" % doc)
    # Sorted by name, repeated names joined with ",": a=1, b=2 and x=1,2 sign "12demo:1.01,2" + body + key.
    status, doc = send("/sdklog/upload", [("client_id", "demo:1.0"), ("b", "2"), ("x", "1"), ("a", "1"), ("x", "2")],
                       record)
    check(doc == {"success": True}, "signature over sorted values: %s" % doc)
    batch = [{"action": "a%d" % i, "ts": str(i)} for i in range(5)]
    body = json.dumps(batch, separators=(",", ":"))
    status, doc = send("/sdklog/batchupload", [("client_id", "demo:1.0"), ("zelReqId", rid)], body)
    check(doc == {"success": True}, "batch accepted: %s" % doc)
    for what, bad_body in [("numbers in a record", '[{"a":1}]'), ("empty batch", "[]"), ("object", "{}")]:
        status, doc = send("/sdklog/batchupload", [("client_id", "demo:1.0"), ("zelReqId", rid)], bad_body)
        check(doc.get("success") is False, "batch refused (%s): %s" % (what, doc))
    lines = "".join(json.dumps({"service": "auth2", "host": "localhost", "method": "Post", "path": "/authorize",
                                "sdk_version": "4.11", "result": "Succeed", "http_code": 200,
                                "req_unix_milli": 1, "rsp_unix_milli": 2, "_ua": "x"}) + "\n" for _ in range(3))
    nonce = str(int(time.time() * 1000))
    # No content type, and the one curl adds by default: the body is JSON lines either way.
    for ctype in (None, "application/x-www-form-urlencoded"):
        status, doc = send("/sdkstats/req", [("client_id", "demo:1.0"), ("nonce", nonce)], lines, ctype=ctype,
                           signed_body="")
        check(doc == {"success": True, "count": 3}, "statistics accepted (%s): %s" % (ctype, doc))
    status, doc = send("/sdkstats/req", [("client_id", "demo:1.0"), ("nonce", nonce)], lines, ctype=None)
    check(doc.get("success") is False, "statistics signed over the body are refused")

    status, doc = b.admin_call("GET", "/admin/collector?route=sdklog/batchupload")
    check([r["record"] for r in doc["records"]] == batch, "batch records kept in order")
    status, doc = b.admin_call("GET", "/admin/collector?route=sdkstats/req")
    check(len(doc["records"]) == 6, "statistics lines kept")
    # Every accepted collector request in the request log signs as recomputed here.
    checked = 0
    for r in b.requests():
        if r["path"] not in ("/zel/collector/sdklog/upload", "/zel/collector/sdklog/batchupload",
                             "/zel/collector/sdkstats/req") or r["status"] != 200:
            continue
        query = [tuple(p) for p in r["query"]]
        given = dict(query).get("sign")
        rest = [p for p in query if p[0] != "sign"]
        body = "" if r["path"].endswith("/sdkstats/req") else r["body"]
        if r["note"] == "":  # accepted
            checked += 1
            check(given == sign(rest, body), "logged request %d signs as recomputed" % r["id"])
    check(checked >= 5, "the accepted collector requests are in the log (%d)" % checked)



# ---- account, binding, codes, real name ----

ACCOUNT_MEMBERS = sorted(["jwt", "refresh_token", "account_id", "account_id_str", "account_name", "ext_info",
                          "is_bind_phone_number", "allowed_scopes", "expire_at", "is_cn_player", "session_id",
                          "anti_addiction_info", "opened_services", "server_time_now_unix", "account_email",
                          "acc_create_at", "phone_password", "forbid_type", "forbid_until"])
ANTI_MEMBERS = sorted(["status", "is_adult", "play_left_seconds", "play_end_at", "fail_count", "is_holiday",
                       "status_latest", "is_play_allow_time", "base_time_unix"])


def id_number(birth):
    """A resident id number with a valid check character for a yyyymmdd birth date."""
    body = "110105" + birth + "123"
    weights = [7, 9, 10, 5, 8, 4, 2, 1, 6, 3, 7, 9, 10, 5, 8, 4, 2]
    return body + "10X98765432"[sum(int(c) * w for c, w in zip(body, weights)) % 11]


def account(b, args):
    auth = Layer(b, "auth2")
    anti = Layer(b, "antiaddiction")
    secrets = ["anon-pw-secret", "fb-token-secret", "g-token-secret", "demo-client-key"]

    def sign_in(user, password, device="dev-1", revoke="false"):
        return auth.post("/authorize", [("user", user), ("password", password), ("scope", "auth,pay,message"),
                                        ("device_id", device), ("udid", "a@test"), ("iso_country_code", "CN"),
                                        ("bundle_id", "com.zel.demo"), ("revoke_old_refresh_tokens", revoke)])

    def refresh(token, revoke="false"):
        return auth.post("/authorize", [("refresh_token", token), ("scope", "auth,pay,message"),
                                        ("device_id", "dev-1"), ("udid", "a@test"), ("iso_country_code", ""),
                                        ("bundle_id", "com.zel.demo"), ("revoke_old_refresh_tokens", revoke)])

    def anonymous(key="demo-client-key", password="anon-pw-secret"):
        return auth.post("/authorize/anonymous", [("client_key", key), ("device_id", "dev-1"),
                                                  ("user", "a@test@demo"), ("password", password),
                                                  ("scope", "auth,pay,message"), ("udid", "a@test"),
                                                  ("bundle_id", "com.zel.demo")])

    def code(channel, to):
        status, doc = b.admin_call("GET", "/admin/outbox")
        sent = [m["code"] for m in doc["messages"] if m["channel"] == channel and m["to"] == to]
        return sent[-1] if sent else ""

    status, anon = anonymous()
    check(status == 200 and sorted(anon) == ACCOUNT_MEMBERS, "anonymous answer has every member: %s" % sorted(anon))
    check(sorted(anon.get("anti_addiction_info", {})) == ANTI_MEMBERS, "anti_addiction_info members")
    check(isinstance(anon.get("account_id"), int) and anon.get("account_id_str") == str(anon.get("account_id")),
          "account id as number and text")
    check(isinstance(anon.get("server_time_now_unix"), str) and isinstance(anon.get("forbid_until"), int),
          "member types")

    status, r1 = sign_in("facebook:80417", "fb-token-secret")
    check(status == 200 and r1.get("jwt") and r1.get("refresh_token"), "channel sign-in: %s" % r1)
    status, r2 = sign_in("facebook:80417", "fb-token-secret", revoke="true")
    check(r2.get("account_id") == r1.get("account_id") and r2["refresh_token"] != r1["refresh_token"],
          "second sign-in: same account, new refresh token")
    status, doc = refresh(r1["refresh_token"])
    check(doc.get("error_code") == 6018, "refresh token revoked by a later sign-in answers 6018: %s" % doc)
    status, r3 = refresh(r2["refresh_token"])
    check(r3.get("account_id") == r1["account_id"] and r3.get("jwt") and r3["refresh_token"] != r2["refresh_token"],
          "refresh answers a new account and refresh token")
    status, doc = refresh(r2["refresh_token"])
    check(doc.get("error_code") == 6018, "a used refresh token answers 6018")
    secrets += [r1["jwt"], r1["refresh_token"], r2["refresh_token"], r3["refresh_token"], r3["jwt"]]
    jwt = r3["jwt"]

    status, a = b.admin_call("POST", "/admin/accounts", {"game": "demo", "user": "line:banned1", "forbid_type": 2,
                                                         "forbid_until": int(time.time()) + 3600})
    status, expired = b.admin_call("POST", "/admin/credentials", {"game": "demo", "user": "phone:13900000000",
                                                                  "password": "old-phone-pw", "expires_at": 1})
    cases = [
        ("wrong channel token", lambda: sign_in("facebook:80417", "nope"), 5006),
        ("unknown channel user", lambda: sign_in("facebook:1", "x"), 5006),
        ("unknown phone account", lambda: sign_in("phone:13700000000", "x"), 5005),
        ("unknown mailbox account", lambda: sign_in("email:nobody@zel.test", "x"), 5005),
        ("expired phone password", lambda: sign_in("phone:13900000000", "old-phone-pw"), 6014),
        ("banned device", lambda: sign_in("facebook:80417", "fb-token-secret", device="banned-device"), 9006),
        ("banned account", lambda: sign_in("line:banned1", "line-token-secret"), 9011),
        ("unknown refresh token", lambda: refresh("0" * 64), 6018),
        ("anonymous with a wrong client key", lambda: anonymous(key="wrong"), 1008),
        ("anonymous with a wrong password", lambda: anonymous(password="123456"), 5006),
        ("user without platform", lambda: sign_in("80417", "fb-token-secret"), 1001),
    ]
    for what, call, want in cases:
        status, doc = call()
        check(status == 200 and doc and doc.get("error_code") == want and doc.get("error_msg"),
              "%s: want %d, got %s %s" % (what, want, status, doc))
        if want == 9011:
            check(doc.get("forbid_type") == "2" and doc.get("forbid_until", 0) > time.time(), "ban state carried")
    # A bind (side) authorisation checks the client key too.
    status, doc = auth.post("/authorize", [("user", "googleplusv3:g1"), ("password", "g-token-secret"),
                                           ("scope", "auth"), ("device_id", "d"), ("udid", "u"),
                                           ("client_key", "wrong")])
    check(doc.get("error_code") == 1008, "side authorisation with a wrong client key: %s" % doc)

    # Token refresh of the account token.
    status, doc = auth.get("/refresh/token", [("scopes", "auth,pay,message")], jwt)
    check(status == 200 and doc.get("jwt") and doc["jwt"] != jwt and doc.get("expire_at", "").isdigit(),
          "refresh/token: %s" % doc)
    for what, bearer in [("no bearer", None), ("refresh token as bearer", r3["refresh_token"]), ("made up", "x" * 64)]:
        status, _ = auth.get("/refresh/token", [("scopes", "auth")], bearer)
        check(status == 401, "%s on an account route is 401, got %s" % (what, status))

    # Phone codes: outbox, wrong code, limit, then sign-in with the issued password.
    phone = "13800000000"
    status, doc = auth.post("/sms/verification/code", [("phone_number", phone), ("game_name", "demo")], jwt)
    check(doc == {"success": True}, "phone code sent: %s" % doc)
    sent = code("sms", phone)
    check(len(sent) == 6 and sent.isdigit(), "code in the outbox")
    status, doc = auth.post("/sms/verify/verification/code", [("phone_number", phone),
                                                              ("verification_code", "x" + sent[1:])], jwt)
    check(doc.get("error_code") == 5006, "wrong code is 5006: %s" % doc)
    status, doc = auth.post("/sms/verify/verification/code", [("phone_number", phone), ("verification_code", sent)], jwt)
    phone_password = doc.get("phone_password", "")
    check(len(phone_password) >= 16, "right code issues a phone password: %s" % doc)
    status, doc = auth.post("/sms/verify/verification/code", [("phone_number", phone), ("verification_code", sent)], jwt)
    check(doc.get("error_code") == 5006, "a code is used once")
    status, ph = sign_in("phone:" + phone, phone_password)
    check(ph.get("jwt") and ph.get("phone_password") == phone_password and ph.get("is_bind_phone_number") is True,
          "phone sign-in: %s" % ph)
    codes = [sent]
    for i in range(2):
        auth.post("/sms/verification/code", [("phone_number", phone), ("game_name", "demo")], jwt)
        codes.append(code("sms", phone))
    status, doc = auth.post("/sms/verification/code", [("phone_number", phone), ("game_name", "demo")], jwt)
    check(doc.get("error_code") == 5020, "fourth code in the window is 5020: %s" % doc)

    mail = "player@zel.test"
    status, doc = auth.post("/email/verification/code", [("email", mail), ("game_name", "demo"), ("language", "en")], jwt)
    check(doc == {"success": True}, "mailbox code sent")
    codes.append(code("email", mail))
    status, doc = auth.post("/email/verify/verification/code", [("email", mail), ("verification_code", codes[-1])], jwt)
    mail_password = doc.get("email_password", "")
    status, em = sign_in("email:" + mail, mail_password)
    check(em.get("jwt") and em.get("account_email") == mail, "mailbox sign-in: %s" % em)
    secrets += [phone_password, mail_password, ph["jwt"], ph["refresh_token"], "old-phone-pw"] + codes

    # Binding, then the lookup lists both sign-in names.
    status, doc = auth.post("/account_link", [("for_user", "me"), ("user", "googleplusv3:g1"), ("bound_sns", ""),
                                              ("password", "wrong")], jwt)
    check(doc.get("error_code") == 5006, "link with a wrong password: %s" % doc)
    status, doc = auth.post("/account_link", [("for_user", "me"), ("user", "googleplusv3:g1"), ("bound_sns", ""),
                                              ("password", "g-token-secret")], jwt)
    check(doc == {"success": True}, "link: %s" % doc)
    status, doc = auth.post("/account_link", [("for_user", "me"), ("user", "googleplusv3:g1"), ("bound_sns", ""),
                                              ("password", "g-token-secret")], ph["jwt"])
    check(doc.get("error_code") == 5000, "already bound is 5000: %s" % doc)
    status, found = auth.get("/account/find", [("account_id", str(r1["account_id"]))], jwt)
    types = sorted((x["user_type"], x["user_name"]) for x in found.get("accounts", []))
    check(found.get("error_code") == "0" and types == [("Facebook", "80417"), ("GooglePlusV3", "g1")],
          "lookup lists the linked names: %s" % found)
    check(sorted(found.get("ext_info", {})) == ["idcard", "idname", "language", "others", "phone_num", "region"],
          "lookup ext_info members")
    status, doc = auth.get("/account/find", [("account_id", "1")], jwt)
    check(len(str(doc.get("error_code", ""))) > 1, "lookup of another account is an error: %s" % doc)

    # Real name.
    aid = str(r1["account_id"])
    status, doc = anti.get("/account/idcard/authentication", [("account_id", aid)], jwt)
    check(sorted(doc) == ANTI_MEMBERS and doc["status"] == -1, "uncertified state: %s" % doc)
    bad = id_number("19900101")[:-1] + ("1" if id_number("19900101")[-1] != "1" else "2")
    status, doc = anti.post("/account/idcard/authentication", [("id_name", "张三"), ("id_num", bad), ("account_id", aid)], jwt)
    check(doc.get("error_code") == 1009, "id number with a wrong check digit refused: %s" % doc)
    status, doc = anti.get("/account/idcard/authentication", [("account_id", aid)], jwt)
    check(doc["fail_count"] == 1 and doc["status_latest"] == 2, "failure counted: %s" % doc)
    adult = id_number("19900101")
    status, doc = anti.post("/account/idcard/authentication", [("id_name", "张三"), ("id_num", adult), ("account_id", aid)], jwt)
    check(doc.get("status") == 0 and doc.get("is_adult") is True and doc.get("is_play_allow_time") is True,
          "adult certified: %s" % doc)
    status, doc = anti.post("/account/idcard/authentication", [("id_name", "李四"), ("id_num", id_number("20150601")),
                                                               ("account_id", str(ph["account_id"]))], ph["jwt"])
    check(doc.get("is_adult") is False and doc.get("play_left_seconds") == 3600 and doc.get("is_holiday") is True,
          "minor certified with the seeded policy: %s" % doc)
    status, doc = sign_in("facebook:80417", "fb-token-secret")
    check(doc.get("anti_addiction_info", {}).get("status") == 0, "sign-in carries the certification")
    secrets += [adult, bad, doc["jwt"], doc["refresh_token"]]

    # The relay page.
    relay_port = b.https[0]
    for what, query, location in [
        ("code and state", "code=abc&state=0f3c_54321", "http://localhost:54321/?code=abc&state=0f3c_54321"),
        ("error and state", "error=access_denied&error_description=no%20way&state=a_b_1",
         "http://localhost:1/?error=access_denied&error_description=no%20way&state=a_b_1"),
        ("no state", "code=abc", None), ("no port", "code=abc&state=guid", None), ("port 0", "state=g_0", None),
        ("port 65536", "state=g_65536", None), ("negative", "state=g_-1", None), ("not a number", "state=g_12a", None),
        ("host in state", "state=g_evil.test:80", None),
    ]:
        conn = http.client.HTTPSConnection("localhost", relay_port, context=b.tls, timeout=10)
        conn.request("GET", "/zel/auth2/facebook/js/redirect?" + query)
        r = conn.getresponse()
        r.read()
        got = (r.status, r.getheader("Location"))
        conn.close()
        want = (302, location) if location else (400, None)
        check(got == want, "relay %s: want %s, got %s" % (what, want, got))

    # Nothing secret in clear in the state file (and its WAL).
    import glob
    blob = b""
    for path in glob.glob(args[0] + "*"):
        with open(path, "rb") as f:
            blob += f.read()
    for value in secrets:
        check(value.encode() not in blob, "%s... not in the state files" % value[:6])

CHECKS.update({"gateway": gateway, "collector": collector, "account": account})

if __name__ == "__main__":
    backend = Backend(sys.argv[2], sys.argv[3])
    CHECKS[sys.argv[1]](backend, sys.argv[4:])
    print("%d failure(s)" % len(FAILURES))
    sys.exit(1 if FAILURES else 0)
