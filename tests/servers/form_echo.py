#!/usr/bin/env python3
"""An HTTP server that echoes what a form sends.

usage: form_echo.py PORT DIRECTORY LOG

Serves the files of DIRECTORY (python3's http.server) on 127.0.0.1:PORT. A GET
of /echo with a query and a POST to /echo are answered with a page titled
"Echo" that shows the method and what was sent; each such request is also
appended to LOG as one line: method, path, query, content type and body,
separated by tabs (a form's encoded query and body hold no tab or line end).
"""
import html
import http.server
import os
import sys
import urllib.parse


class EchoHandler(http.server.SimpleHTTPRequestHandler):
    protocol_version = "HTTP/1.0"

    def log_message(self, *args):
        pass

    def echo(self, method, body):
        parts = urllib.parse.urlsplit(self.path)
        record = {
            "method": method,
            "path": parts.path,
            "query": parts.query,
            "type": self.headers.get("Content-Type", ""),
            "body": body.decode("latin-1"),
        }
        with open(self.server.log_path, "a", encoding="latin-1") as log:
            log.write("\t".join(record[k] for k in ("method", "path", "query", "type", "body")) + "\n")
        sent = record["query"] if method == "GET" else record["body"]
        page = (
            "<html><head><title>Echo</title></head><body><h1>Echo</h1>"
            "<p>Method %s</p><pre>%s</pre>"
            '<p><a href="/form.html">Again</a></p></body></html>\n'
            % (method, html.escape(sent))
        ).encode("utf-8")
        self.send_response(200)
        self.send_header("Content-Type", "text/html")
        self.send_header("Content-Length", str(len(page)))
        self.end_headers()
        self.wfile.write(page)

    def do_GET(self):
        if urllib.parse.urlsplit(self.path).path == "/echo":
            self.echo("GET", b"")
        else:
            super().do_GET()

    def do_POST(self):
        length = int(self.headers.get("Content-Length", "0") or "0")
        body = self.rfile.read(length) if length > 0 else b""
        self.echo("POST", body)


def main():
    port, directory, log_path = int(sys.argv[1]), sys.argv[2], sys.argv[3]
    os.chdir(directory)
    handler = lambda *a, **k: EchoHandler(*a, directory=directory, **k)
    server = http.server.HTTPServer(("127.0.0.1", port), handler)
    server.log_path = log_path
    server.serve_forever()


if __name__ == "__main__":
    main()
