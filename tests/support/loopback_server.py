"""Loopback FTP and HTTP servers for the updater's tests.

    loopback_server.py ftp ROOT USER PASSWORD [--tls]
    loopback_server.py http ROOT [--break-after N] [--chunked] [--auth USER:PASSWORD]
    loopback_server.py silent ROOT

Serves ROOT on 127.0.0.1 at a free port, prints the port on the first line of
standard output and serves until standard input is closed (so a test that dies
takes its server with it). --break-after N sends every file's full
Content-Length but only its first N bytes, then drops the connection.
--chunked sends files in chunks without announcing their length (HEAD too),
as servers of generated content do; with --break-after it drops the connection
in the middle of a chunk.
--auth answers 401 to requests without that login. --tls offers TLS on the FTP
control connection with a self-signed certificate made on the spot. "silent"
accepts connections and never answers, for a client that must wait.
"""
import base64
import functools
import os
import sys
import threading


def exit_when_stdin_closes():
    def watch():
        sys.stdin.buffer.read()
        os._exit(0)
    threading.Thread(target=watch, daemon=True).start()


def self_signed_certificate():
    import tempfile
    from OpenSSL import crypto
    key = crypto.PKey()
    key.generate_key(crypto.TYPE_RSA, 2048)
    cert = crypto.X509()
    cert.get_subject().CN = "127.0.0.1"
    cert.set_serial_number(1)
    cert.gmtime_adj_notBefore(0)
    cert.gmtime_adj_notAfter(3600)
    cert.set_issuer(cert.get_subject())
    cert.set_pubkey(key)
    cert.sign(key, "sha256")
    f = tempfile.NamedTemporaryFile(suffix=".pem", delete=False)
    f.write(crypto.dump_privatekey(crypto.FILETYPE_PEM, key))
    f.write(crypto.dump_certificate(crypto.FILETYPE_PEM, cert))
    f.close()
    return f.name


def serve_ftp(root, user, password, tls):
    from pyftpdlib.authorizers import DummyAuthorizer
    from pyftpdlib.handlers import FTPHandler, TLS_FTPHandler
    from pyftpdlib.servers import FTPServer
    import logging
    logging.getLogger("pyftpdlib").setLevel(logging.CRITICAL)
    authorizer = DummyAuthorizer()
    authorizer.add_user(user, password, root, perm="elr")
    handler = FTPHandler
    if tls:
        handler = TLS_FTPHandler
        handler.certfile = self_signed_certificate()
    handler.authorizer = authorizer
    handler.auth_failed_timeout = 0
    server = FTPServer(("127.0.0.1", 0), handler)
    print(server.socket.getsockname()[1], flush=True)
    exit_when_stdin_closes()
    server.serve_forever()


def serve_http(root, break_after, auth, chunked):
    from email.utils import formatdate
    from http.server import SimpleHTTPRequestHandler, ThreadingHTTPServer

    class Handler(SimpleHTTPRequestHandler):
        def log_message(self, *args):
            pass

        def chunked_headers(self, path):
            self.protocol_version = "HTTP/1.1"
            self.send_response(200)
            self.send_header("Content-Type", "application/octet-stream")
            self.send_header("Last-Modified", formatdate(os.path.getmtime(path), usegmt=True))
            self.send_header("Transfer-Encoding", "chunked")
            self.end_headers()

        def send_chunked(self, path):
            with open(path, "rb") as f:
                data = f.read()
            self.chunked_headers(path)
            sent = 0
            for start in range(0, len(data), 1000):
                piece = data[start:start + 1000]
                if break_after is not None and sent + len(piece) > break_after:
                    self.wfile.write(b"%x\r\n" % len(piece) + piece[:break_after - sent])
                    self.wfile.flush()
                    self.close_connection = True
                    return
                self.wfile.write(b"%x\r\n" % len(piece) + piece + b"\r\n")
                sent += len(piece)
            self.wfile.write(b"0\r\n\r\n")
            self.wfile.flush()
            self.close_connection = True

        def authorised(self):
            if not auth:
                return True
            expected = "Basic " + base64.b64encode(auth.encode()).decode()
            if self.headers.get("Authorization") == expected:
                return True
            self.send_response(401)
            self.send_header("WWW-Authenticate", 'Basic realm="zeva"')
            self.send_header("Content-Length", "0")
            self.end_headers()
            return False

        def do_HEAD(self):
            if not self.authorised():
                return
            path = self.translate_path(self.path)
            if chunked and os.path.isfile(path):
                self.chunked_headers(path)
                self.close_connection = True
                return
            super().do_HEAD()

        def do_GET(self):
            if not self.authorised():
                return
            path = self.translate_path(self.path)
            if chunked and os.path.isfile(path):
                return self.send_chunked(path)
            if break_after is None or not os.path.isfile(path):
                return super().do_GET()
            with open(path, "rb") as f:
                data = f.read()
            self.send_response(200)
            self.send_header("Content-Type", "application/octet-stream")
            self.send_header("Content-Length", str(len(data)))
            self.end_headers()
            self.wfile.write(data[:break_after])
            self.wfile.flush()
            self.close_connection = True

    server = ThreadingHTTPServer(("127.0.0.1", 0), functools.partial(Handler, directory=root))
    print(server.server_address[1], flush=True)
    exit_when_stdin_closes()
    server.serve_forever()


def serve_silent():
    import socket
    server = socket.socket()
    server.bind(("127.0.0.1", 0))
    server.listen(8)
    print(server.getsockname()[1], flush=True)
    exit_when_stdin_closes()
    held = []
    while True:
        conn, _ = server.accept()
        held.append(conn)


def main(argv):
    kind, root = argv[1], argv[2]
    if kind == "silent":
        serve_silent()
        return
    if kind == "ftp":
        serve_ftp(root, argv[3], argv[4], "--tls" in argv[5:])
        return
    break_after = None
    auth = None
    chunked = False
    rest = argv[3:]
    while rest:
        if rest[0] == "--chunked":
            chunked = True
            rest = rest[1:]
            continue
        if rest[0] == "--break-after":
            break_after = int(rest[1])
        elif rest[0] == "--auth":
            auth = rest[1]
        rest = rest[2:]
    serve_http(root, break_after, auth, chunked)


if __name__ == "__main__":
    main(sys.argv)
