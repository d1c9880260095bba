#!/usr/bin/env python3
"""A web server for the publisher's tests on 127.0.0.1: GET serves the files
of --root (what readers fetch); POST is a WebSub hub that appends the request
path and body, one line each, to --log and answers 204 No Content, or the
status given by --post-status."""

import argparse
import http.server
import os


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--port", type=int, required=True)
    p.add_argument("--root", required=True)
    p.add_argument("--log", required=True)
    p.add_argument("--post-status", type=int, default=204)
    a = p.parse_args()

    class Handler(http.server.SimpleHTTPRequestHandler):
        def __init__(self, *args, **kwargs):
            super().__init__(*args, directory=a.root, **kwargs)

        def do_POST(self):
            length = int(self.headers.get("Content-Length", "0"))
            body = self.rfile.read(length)
            with open(a.log, "ab") as log:
                log.write(self.path.encode() + b" " + body + b"\n")
            self.send_response(a.post_status)
            self.send_header("Content-Length", "0")
            self.end_headers()

        def log_message(self, *args):
            pass

    server = http.server.HTTPServer(("127.0.0.1", a.port), Handler)
    server.serve_forever()


if __name__ == "__main__":
    os.umask(0o022)
    main()
