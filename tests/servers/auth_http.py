#!/usr/bin/env python3
"""python3's http.server asking for Basic authorisation in the ways nginx does not.

usage: auth_http.py PORT LOG

Every request is answered by path; the user "folk" with the password "tale" is
let in everywhere. Each request appends one line to LOG: the request target, a
tab, and its Authorization header ("-" when it had none).

  /folded/...     the WWW-Authenticate header folded over two lines, and a
                  WWW-Protection-Template of "folded/*.html"
  /slow/...       the refusal's status line alone, then after a pause its headers
                  and a page of 30000 "x" between two markers
  /pubkey/...     asks for the Pubkey scheme only
  /both/...       asks for Pubkey and for Basic
  /vast/...       asks for Basic in a realm of 3 MB: "Vast " and "v" after it
  http://HOST:PORT/...  (a proxy's request) asks, in the realm "Site HOST:PORT",
                  for the origin server named in the URL
"""
import base64
import http.server
import sys
import time

GOOD = "Basic " + base64.b64encode(b"folk:tale").decode()
PAGE = "<html><head><title>Inside</title></head><body><p>inside %s</p></body></html>\n"
REFUSAL = "<html><head><title>401</title></head><body><p>refused</p></body></html>\n"


class Handler(http.server.BaseHTTPRequestHandler):
    def log_message(self, *args):
        pass

    def record(self):
        with open(sys.argv[2], "a") as log:
            log.write("%s\t%s\n" % (self.path, self.headers.get("Authorization", "-")))

    def page(self):
        body = (PAGE % self.path).encode()
        self.send_response(200)
        self.send_header("Content-Type", "text/html")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def refuse(self, challenges, extra=()):
        body = REFUSAL.encode()
        self.send_response(401)
        for challenge in challenges:
            self.send_header("WWW-Authenticate", challenge)
        for name, value in extra:
            self.send_header(name, value)
        self.send_header("Content-Type", "text/html")
        self.end_headers()
        self.wfile.write(body)

    def slow_refusal(self):
        body = ("<html><body><p>start of the refusal " + "x" * 30000 + " end of the refusal</p></body></html>\n").encode()
        self.wfile.write(b"HTTP/1.0 401 Unauthorized\r\n")
        self.wfile.flush()
        time.sleep(0.3)
        self.wfile.write(b"WWW-Authenticate: Basic realm=\"Slow\"\r\nContent-Type: text/html\r\n\r\n" + body)

    def do_GET(self):
        self.record()
        if self.headers.get("Authorization") == GOOD:
            return self.page()
        path = self.path
        if path.startswith("http://"):
            origin = path[len("http://"):].split("/", 1)[0]
            return self.refuse(['Basic realm="Site %s"' % origin])
        if path.startswith("/folded/"):
            # A header continued on the next line, as a server may fold it.
            return self.refuse(['Basic\r\n\trealm="Folded"'], [("WWW-Protection-Template", "folded/*.html")])
        if path.startswith("/slow/"):
            return self.slow_refusal()
        if path.startswith("/pubkey/"):
            return self.refuse(['Pubkey realm="Keys"'])
        if path.startswith("/vast/"):
            return self.refuse(['Basic realm="Vast %s"' % ("v" * (3 << 20))])
        if path.startswith("/both/"):
            return self.refuse(['Pubkey realm="Both"', 'Basic realm="Both"'])
        return self.page()


if __name__ == "__main__":
    server = http.server.HTTPServer(("127.0.0.1", int(sys.argv[1])), Handler)
    server.serve_forever()
