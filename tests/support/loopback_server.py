"""Loopback FTP and HTTP servers for the updater's tests.

    loopback_server.py ftp ROOT USER PASSWORD [--tls] [--size N] [--log FILE]
    loopback_server.py http ROOT [--break-after N] [--chunked] [--no-length] [--endless]
                                 [--drip SECONDS] [--length N] [--auth USER:PASSWORD] [--log FILE]
                                 [--redirect URL] [--ca FILE]
    loopback_server.py silent ROOT
    loopback_server.py record LOG

With --ca FILE the server's certificate is signed by a test CA made on the
spot, whose certificate is written to FILE (FTP with --tls; HTTP then speaks
TLS only).
"record" stands for a proxy: it appends whatever a client sends to LOG and
answers every request with "502 Bad Gateway".

Serves ROOT on 127.0.0.1 at a free port, prints the port on the first line of
standard output and serves until standard input is closed (so a test that dies
takes its server with it). --break-after N sends every file's full
Content-Length but only its first N bytes, then drops the connection.
--chunked sends files in chunks without announcing their length (HEAD too),
as servers of generated content do; with --break-after it drops the connection
in the middle of a chunk.
--no-length sends files (and answers HEAD) without Content-Length, the end of
the connection ending the body; with --break-after the body is cut there.
--endless answers a file with a body without length that never ends.
--drip announces the file's length and then sends one byte every SECONDS.
--length N announces N as every file's length (HEAD and GET) and sends the
file as it is.
--auth answers 401 to requests without that login. --redirect URL answers
every request with a redirect (302) to URL. --tls offers TLS on the FTP
control connection with a self-signed certificate made on the spot; without it
the FTP server refuses AUTH TLS ("500"). --size N gives N as every file's size
in SIZE and LIST answers and leaves the size out of MLSD answers.
--log FILE appends a line per FTP command (its name only: "USER", "PASS", ...)
or per HTTP request ("GET /path auth" or "GET /path -", whether credentials
came with it).
"silent" accepts connections and never answers, for a client that must wait.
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


def ca_signed_certificate(ca_file):
    """A key and certificate for 127.0.0.1 in one PEM file, signed by a new CA
    whose certificate goes to ca_file."""
    import datetime
    import ipaddress
    import tempfile
    from cryptography import x509
    from cryptography.hazmat.primitives import hashes, serialization
    from cryptography.hazmat.primitives.asymmetric import ec
    from cryptography.x509.oid import NameOID
    now = datetime.datetime.utcnow()

    def build(subject, issuer, key, signer, ca):
        b = (x509.CertificateBuilder().subject_name(subject).issuer_name(issuer)
             .public_key(key.public_key()).serial_number(x509.random_serial_number())
             .not_valid_before(now - datetime.timedelta(minutes=5))
             .not_valid_after(now + datetime.timedelta(hours=1))
             .add_extension(x509.BasicConstraints(ca=ca, path_length=None), critical=True))
        if ca:
            b = b.add_extension(x509.KeyUsage(False, False, False, False, False, True, True, False, False),
                                critical=True)
        else:
            b = b.add_extension(x509.SubjectAlternativeName([x509.IPAddress(ipaddress.ip_address("127.0.0.1"))]),
                                critical=False)
        return b.sign(signer, hashes.SHA256())

    ca_key = ec.generate_private_key(ec.SECP256R1())
    ca_name = x509.Name([x509.NameAttribute(NameOID.COMMON_NAME, "ZEVA test CA")])
    ca_cert = build(ca_name, ca_name, ca_key, ca_key, True)
    key = ec.generate_private_key(ec.SECP256R1())
    cert = build(x509.Name([x509.NameAttribute(NameOID.COMMON_NAME, "127.0.0.1")]), ca_name, key, ca_key, False)
    with open(ca_file, "wb") as f:
        f.write(ca_cert.public_bytes(serialization.Encoding.PEM))
    f = tempfile.NamedTemporaryFile(suffix=".pem", delete=False)
    f.write(key.private_bytes(serialization.Encoding.PEM, serialization.PrivateFormat.TraditionalOpenSSL,
                              serialization.NoEncryption()))
    f.write(cert.public_bytes(serialization.Encoding.PEM))
    f.close()
    return f.name


def append_log(log, line):
    if log:
        with open(log, "a") as f:
            f.write(line + "\n")


def serve_ftp(root, user, password, tls, size, log, ca):
    from pyftpdlib.authorizers import DummyAuthorizer
    from pyftpdlib.filesystems import AbstractedFS
    from pyftpdlib.handlers import FTPHandler, TLS_FTPHandler
    from pyftpdlib.servers import FTPServer
    import logging
    # A handler of its own keeps pyftpdlib from setting up its console log.
    logging.getLogger("pyftpdlib").addHandler(logging.NullHandler())
    logging.getLogger("pyftpdlib").setLevel(logging.CRITICAL)
    authorizer = DummyAuthorizer()
    authorizer.add_user(user, password, root, perm="elr")
    base = TLS_FTPHandler if tls else FTPHandler

    class FS(AbstractedFS):
        def getsize(self, path):
            return size if size is not None and os.path.isfile(path) else super().getsize(path)

        def lstat(self, path):
            st = super().lstat(path)
            if size is None or not os.path.isfile(path):
                return st
            fields = list(st[:10])
            fields[6] = size
            return os.stat_result(fields)

    class Handler(base):
        def __init__(self, *args, **kwargs):
            super().__init__(*args, **kwargs)
            if size is not None:
                self._current_facts = [f for f in self._current_facts if f != "size"]

        def found_terminator(self):
            # Before the command is run, also for commands refused as unknown.
            line = b"".join(self._in_buffer)
            append_log(log, line.split(b" ")[0].decode("ascii", "replace").strip().upper())
            super().found_terminator()

    handler = Handler
    handler.abstracted_fs = FS
    if tls:
        from pyftpdlib.handlers import TLS_DTPHandler

        class DataHandler(TLS_DTPHandler):
            # libcurl starts TLS on the data connection before it sends the
            # command; pyftpdlib would take that early hello for a hang-up.
            def readable(self):
                return self._ssl_accepting or super().readable()

        handler.dtp_handler = DataHandler
        handler.certfile = ca_signed_certificate(ca) if ca else self_signed_certificate()
    handler.authorizer = authorizer
    handler.auth_failed_timeout = 0
    server = FTPServer(("127.0.0.1", 0), handler)
    print(server.socket.getsockname()[1], flush=True)
    exit_when_stdin_closes()
    server.serve_forever()


def serve_http(root, opts):
    from email.utils import formatdate
    from http.server import SimpleHTTPRequestHandler, ThreadingHTTPServer
    import time
    break_after = opts.get("break_after")
    auth = opts.get("auth")
    log = opts.get("log")

    class Handler(SimpleHTTPRequestHandler):
        def log_message(self, *args):
            pass

        def file_headers(self, path, length=None, chunked=False):
            self.send_response(200)
            self.send_header("Content-Type", "application/octet-stream")
            self.send_header("Last-Modified", formatdate(os.path.getmtime(path), usegmt=True))
            if chunked:
                self.send_header("Transfer-Encoding", "chunked")
            if length is not None:
                self.send_header("Content-Length", str(length))
            if length is None and not chunked:
                self.send_header("Connection", "close")
            self.end_headers()

        def chunked_headers(self, path):
            self.protocol_version = "HTTP/1.1"
            self.file_headers(path, chunked=True)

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

        def send_endless(self, path):
            self.file_headers(path)
            block = bytes(range(256)) * 64
            try:
                while True:
                    self.wfile.write(block)
            except OSError:
                pass
            self.close_connection = True

        def send_drip(self, path):
            size = os.path.getsize(path)
            self.file_headers(path, length=size)
            try:
                with open(path, "rb") as f:
                    while True:
                        b = f.read(1)
                        if not b:
                            break
                        self.wfile.write(b)
                        self.wfile.flush()
                        time.sleep(opts["drip"])
            except OSError:
                pass
            self.close_connection = True

        def authorised(self):
            append_log(log, "%s %s %s" % (self.command, self.path,
                                          "auth" if self.headers.get("Authorization") else "-"))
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

        def redirected(self):
            if not opts.get("redirect"):
                return False
            self.send_response(302)
            self.send_header("Location", opts["redirect"])
            self.send_header("Content-Length", "0")
            self.end_headers()
            return True

        def do_HEAD(self):
            if not self.authorised() or self.redirected():
                return
            path = self.translate_path(self.path)
            if not os.path.isfile(path):
                return super().do_HEAD()
            if opts.get("chunked"):
                self.chunked_headers(path)
                self.close_connection = True
            elif opts.get("no_length") or opts.get("endless"):
                self.file_headers(path)
                self.close_connection = True
            elif "length" in opts:
                self.file_headers(path, length=opts["length"])
            else:
                super().do_HEAD()

        def do_GET(self):
            if not self.authorised() or self.redirected():
                return
            path = self.translate_path(self.path)
            if not os.path.isfile(path):
                return super().do_GET()
            if opts.get("chunked"):
                return self.send_chunked(path)
            if opts.get("endless"):
                return self.send_endless(path)
            if "drip" in opts:
                return self.send_drip(path)
            with open(path, "rb") as f:
                data = f.read()
            if opts.get("no_length"):
                self.file_headers(path)
            elif "length" in opts:
                self.file_headers(path, length=opts["length"])
            elif break_after is None:
                return super().do_GET()
            else:
                self.file_headers(path, length=len(data))
            self.wfile.write(data if break_after is None else data[:break_after])
            self.wfile.flush()
            self.close_connection = True

    server = ThreadingHTTPServer(("127.0.0.1", 0), functools.partial(Handler, directory=root))
    server.daemon_threads = True
    if opts.get("ca"):
        import ssl
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(ca_signed_certificate(opts["ca"]))
        server.socket = context.wrap_socket(server.socket, server_side=True)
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


def serve_record(log):
    import socket
    server = socket.socket()
    server.bind(("127.0.0.1", 0))
    server.listen(8)
    print(server.getsockname()[1], flush=True)
    exit_when_stdin_closes()

    def answer(conn):
        with conn:
            conn.settimeout(10)
            seen = b""
            try:
                while b"\r\n\r\n" not in seen:
                    data = conn.recv(4096)
                    if not data:
                        break
                    seen += data
                    with open(log, "ab") as f:
                        f.write(data)
                conn.sendall(b"HTTP/1.1 502 Bad Gateway\r\nContent-Length: 0\r\nConnection: close\r\n\r\n")
            except OSError:
                pass

    while True:
        conn, _ = server.accept()
        threading.Thread(target=answer, args=(conn,), daemon=True).start()


def main(argv):
    kind, root = argv[1], argv[2]
    if kind == "silent":
        serve_silent()
        return
    if kind == "record":
        serve_record(root)
        return
    rest = argv[5:] if kind == "ftp" else argv[3:]
    opts = {}
    while rest:
        name = rest[0][2:].replace("-", "_")
        if name in ("tls", "chunked", "no_length", "endless"):
            opts[name] = True
            rest = rest[1:]
        elif name in ("break_after", "size", "length"):
            opts[name] = int(rest[1])
            rest = rest[2:]
        elif name == "drip":
            opts[name] = float(rest[1])
            rest = rest[2:]
        else:
            opts[name] = rest[1]
            rest = rest[2:]
    if kind == "ftp":
        serve_ftp(root, argv[3], argv[4], opts.get("tls", False), opts.get("size"), opts.get("log"),
                  opts.get("ca"))
    else:
        serve_http(root, opts)


if __name__ == "__main__":
    main(sys.argv)
