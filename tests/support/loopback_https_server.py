#!/usr/bin/env python3
"""A loopback HTTPS server for tests: serves the files below a folder.

usage: loopback_https_server.py ROOT CERTIFICATE KEY [DELAY_SECONDS]

Listens on 127.0.0.1 on a free port, prints that port on one line, then
serves until it is killed. Every answer waits DELAY_SECONDS first, to play a
slow server. A missing file is answered with 404 and an HTML page.
"""
import functools
import http.server
import ssl
import sys
import time


class Handler(http.server.SimpleHTTPRequestHandler):
    delay = 0.0

    def do_GET(self):
        time.sleep(self.delay)
        super().do_GET()

    def log_message(self, *args):
        pass


class Server(http.server.ThreadingHTTPServer):
    daemon_threads = True

    def handle_error(self, request, client_address):
        # Clients that give up (curl's time limit) are expected here.
        pass


def main():
    root, certificate, key = sys.argv[1:4]
    Handler.delay = float(sys.argv[4]) if len(sys.argv) > 4 else 0.0
    server = Server(("127.0.0.1", 0), functools.partial(Handler, directory=root))
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(certificate, key)
    server.socket = context.wrap_socket(server.socket, server_side=True)
    print(server.server_address[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main()
