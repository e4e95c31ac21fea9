#!/usr/bin/env python3
"""Serves one folder over HTTPS on 127.0.0.1, for tests of curl transfers.

Makes a fresh self-signed certificate for 127.0.0.1 with openssl in
--cert-dir (cert.pem, key.pem), listens on a free port, prints that port on
one line, and serves files below --root until its standard input closes (the
test that started it ended, however it ended). A missing file is answered
with the usual 404 error page.
"""
import argparse
import functools
import http.server
import os
import ssl
import subprocess
import sys
import threading


class QuietHandler(http.server.SimpleHTTPRequestHandler):
    def log_message(self, format, *args):
        pass


def make_certificate(folder):
    certificate = os.path.join(folder, "cert.pem")
    key = os.path.join(folder, "key.pem")
    subprocess.run(
        ["openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
         "-nodes", "-keyout", key, "-out", certificate, "-days", "2", "-subj", "/CN=127.0.0.1",
         "-addext", "subjectAltName=IP:127.0.0.1"],
        check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return certificate, key


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--root", required=True)
    parser.add_argument("--cert-dir", required=True)
    args = parser.parse_args()

    certificate, key = make_certificate(args.cert_dir)
    handler = functools.partial(QuietHandler, directory=args.root)
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(certificate, key)
    server.socket = context.wrap_socket(server.socket, server_side=True)

    def stop_when_parent_leaves():
        sys.stdin.buffer.read()
        os._exit(0)

    threading.Thread(target=stop_when_parent_leaves, daemon=True).start()
    print(server.server_address[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main()
