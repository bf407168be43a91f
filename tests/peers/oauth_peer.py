#!/usr/bin/env python3
"""Independent OAuth 2.0 authorization server (RFC 6749 authorization code with RFC 7636 PKCE
required), built on oauthlib, for the browser sign-in tests.

  oauth_peer.py --port-file FILE [--client-id ID] [--client-secret SECRET]

Listens on 127.0.0.1 on a free port and writes the port to FILE.
  GET  /authorize   approves at once for the user "alice": 302 to the redirect URI (loopback
                    only) with the code and the state, or with the error oauthlib answers
  POST /token       code exchange and refresh; the client authenticates with HTTP Basic
"""

import argparse
import base64
import os
import sys
from http.server import BaseHTTPRequestHandler, HTTPServer

# oauthlib refuses plain http unless told; the peer only ever listens on loopback.
os.environ["OAUTHLIB_INSECURE_TRANSPORT"] = "1"

from oauthlib.oauth2 import RequestValidator, WebApplicationServer  # noqa: E402
from oauthlib.oauth2.rfc6749 import errors  # noqa: E402


class Client:
    def __init__(self, client_id):
        self.client_id = client_id


class Validator(RequestValidator):
    def __init__(self, client_id, secret):
        self.client_id = client_id
        self.secret = secret
        self.codes = {}
        self.refresh_tokens = {}

    @staticmethod
    def loopback(uri):
        return any(uri.startswith(p) for p in ("http://localhost:", "http://127.0.0.1:"))

    def validate_client_id(self, client_id, request, *args, **kwargs):
        return client_id == self.client_id

    def validate_redirect_uri(self, client_id, redirect_uri, request, *args, **kwargs):
        return self.loopback(redirect_uri)

    def get_default_redirect_uri(self, client_id, request, *args, **kwargs):
        return None

    def validate_response_type(self, client_id, response_type, client, request, *args, **kwargs):
        return response_type == "code"

    def validate_scopes(self, client_id, scopes, client, request, *args, **kwargs):
        return True

    def get_default_scopes(self, client_id, request, *args, **kwargs):
        return ["profile"]

    def is_pkce_required(self, client_id, request):
        return True

    def save_authorization_code(self, client_id, code, request, *args, **kwargs):
        self.codes[code["code"]] = {
            "client_id": client_id,
            "redirect_uri": request.redirect_uri,
            "scopes": request.scopes,
            "challenge": request.code_challenge,
            "method": request.code_challenge_method,
        }

    def client_authentication_required(self, request, *args, **kwargs):
        return True

    def authenticate_client(self, request, *args, **kwargs):
        auth = request.headers.get("Authorization", "")
        if not auth.startswith("Basic "):
            return False
        try:
            client_id, _, secret = base64.b64decode(auth[6:]).decode("utf-8").partition(":")
        except ValueError:
            return False
        if client_id != self.client_id or secret != self.secret:
            return False
        request.client = Client(client_id)
        return True

    def authenticate_client_id(self, client_id, request, *args, **kwargs):
        return False

    def validate_code(self, client_id, code, client, request, *args, **kwargs):
        entry = self.codes.get(code)
        if not entry or entry["client_id"] != client_id:
            return False
        request.scopes = entry["scopes"]
        request.user = "alice"
        return True

    def get_code_challenge(self, code, request):
        return self.codes.get(code, {}).get("challenge")

    def get_code_challenge_method(self, code, request):
        return self.codes.get(code, {}).get("method")

    def confirm_redirect_uri(self, client_id, code, redirect_uri, client, request, *args, **kwargs):
        return self.codes.get(code, {}).get("redirect_uri") == redirect_uri

    def validate_grant_type(self, client_id, grant_type, client, request, *args, **kwargs):
        return grant_type in ("authorization_code", "refresh_token")

    def save_bearer_token(self, token, request, *args, **kwargs):
        if "refresh_token" in token:
            self.refresh_tokens[token["refresh_token"]] = request.scopes

    def invalidate_authorization_code(self, client_id, code, request, *args, **kwargs):
        self.codes.pop(code, None)

    def validate_refresh_token(self, refresh_token, client, request, *args, **kwargs):
        if refresh_token not in self.refresh_tokens:
            return False
        request.user = "alice"
        return True

    def get_original_scopes(self, refresh_token, request, *args, **kwargs):
        return self.refresh_tokens.get(refresh_token, [])

    def validate_bearer_token(self, token, scopes, request):
        return False


def make_handler(server):
    class Handler(BaseHTTPRequestHandler):
        def log_message(self, fmt, *args):
            pass

        def reply(self, status, headers, body):
            self.send_response(status)
            for name, value in (headers or {}).items():
                self.send_header(name, value)
            data = (body or "").encode("utf-8")
            self.send_header("Content-Length", str(len(data)))
            self.send_header("Connection", "close")
            self.end_headers()
            self.wfile.write(data)

        def uri(self):
            return "http://%s%s" % (self.headers.get("Host", "127.0.0.1"), self.path)

        def do_GET(self):
            if not self.path.startswith("/authorize"):
                return self.reply(404, {}, "not found")
            try:
                scopes, _ = server.validate_authorization_request(self.uri(), "GET", None, dict(self.headers))
                headers, body, status = server.create_authorization_response(
                    self.uri(), "GET", None, dict(self.headers), scopes, {"user": "alice"})
            except errors.FatalClientError as e:
                return self.reply(e.status_code, {"Content-Type": "application/json"}, e.json)
            except errors.OAuth2Error as e:
                return self.reply(302, {"Location": e.in_uri(e.redirect_uri)}, "")
            self.reply(status, headers, body)

        def do_POST(self):
            if self.path != "/token":
                return self.reply(404, {}, "not found")
            length = int(self.headers.get("Content-Length", "0"))
            body = self.rfile.read(length).decode("utf-8")
            headers, answer, status = server.create_token_response(self.uri(), "POST", body, dict(self.headers))
            self.reply(status, headers, answer)

    return Handler


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--port-file", required=True)
    parser.add_argument("--client-id", default="qvn-client")
    parser.add_argument("--client-secret", default="peer-secret")
    args = parser.parse_args()
    server = WebApplicationServer(Validator(args.client_id, args.client_secret))
    httpd = HTTPServer(("127.0.0.1", 0), make_handler(server))
    tmp = args.port_file + ".tmp"
    with open(tmp, "w") as f:
        f.write(str(httpd.server_address[1]))
    os.replace(tmp, args.port_file)
    try:
        httpd.serve_forever()
    except KeyboardInterrupt:
        pass
    return 0


if __name__ == "__main__":
    sys.exit(main())
