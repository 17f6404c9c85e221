#!/usr/bin/env python3
"""Loopback servers for the HTTP and AI client tests.

Starts, on 127.0.0.1 with free ports:
  - an HTTP and an HTTPS server (certificate from a test CA made at start)
    that answer from scripted replies and record every request;
  - an HTTP proxy (CONNECT tunnels and absolute-form requests);
  - a SOCKS5 proxy (no authentication);
both proxies log what they relay. Prints one JSON line with the ports and the
CA file, then serves until stdin closes or it is killed.

Control endpoints (on the HTTP and HTTPS server alike):
  POST /__script    {"replies": [reply, ...]} appended to the reply queue
  POST /__reset     clears the queue, the records and the proxy log, and
                    releases every held reply
  POST /__release   {"name": name} lets the replies held at that name go on
  GET  /__requests  the recorded requests [{method, path, headers, body}]
  GET  /__proxylog  the proxy log [{type, target, ...}]

A reply: {"status": 200, "headers": [[name, value]] or {name: value}, "body": "text",
  "chunks": [{"data": "text" | "b64": "..." | "repeat": "x", "times": n,
  "delay": seconds} | {"hold": name}], "delay_head": seconds, "cut": bool,
  "path": prefix, "match": text}. With "chunks" the body goes out with chunked
transfer encoding, one HTTP chunk per entry; a "hold" entry waits there until
the test releases its name (at most 60 s); "cut" closes the connection after
the chunks without ending the body. A request takes the first queued reply
whose "path" (when given) starts its path and whose "match" (when given)
occurs in its body.
"""
import base64
import http.server
import json
import os
import select
import socket
import socketserver
import ssl
import struct
import subprocess
import sys
import threading
import time

STATE_LOCK = threading.Lock()
REPLIES = []
REQUESTS = []
PROXY_LOG = []
HOLDS = {}
HOLD_LIMIT = 60


def hold_event(name):
    with STATE_LOCK:
        return HOLDS.setdefault(name, threading.Event())


def takes(reply, path, body):
    if "path" in reply and not path.startswith(reply["path"]):
        return False
    return "match" not in reply or reply["match"] in body


def make_certificates(folder):
    ca_key = os.path.join(folder, "ca.key")
    ca_pem = os.path.join(folder, "ca.pem")
    key = os.path.join(folder, "server.key")
    csr = os.path.join(folder, "server.csr")
    pem = os.path.join(folder, "server.pem")
    ext = os.path.join(folder, "server.ext")
    quiet = {"stdout": subprocess.DEVNULL, "stderr": subprocess.DEVNULL, "check": True}
    subprocess.run(["openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
                    "-nodes", "-keyout", ca_key, "-out", ca_pem, "-days", "2", "-subj", "/CN=Kolve Test CA",
                    "-addext", "basicConstraints=critical,CA:TRUE", "-addext", "keyUsage=critical,keyCertSign,cRLSign"],
                   **quiet)
    subprocess.run(["openssl", "req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
                    "-keyout", key, "-out", csr, "-subj", "/CN=localhost"], **quiet)
    with open(ext, "w") as f:
        f.write("subjectAltName=IP:127.0.0.1,DNS:localhost\nbasicConstraints=CA:FALSE\n"
                "extendedKeyUsage=serverAuth\n")
    subprocess.run(["openssl", "x509", "-req", "-in", csr, "-CA", ca_pem, "-CAkey", ca_key, "-CAcreateserial",
                    "-out", pem, "-days", "2", "-extfile", ext], **quiet)
    return ca_pem, pem, key


def log_proxy(entry):
    with STATE_LOCK:
        PROXY_LOG.append(entry)


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def setup(self):
        # Small writes (head, then each chunk) go out at once, as a real
        # streaming service sends them.
        self.request.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        super().setup()

    def _body(self):
        length = int(self.headers.get("Content-Length") or 0)
        return self.rfile.read(length) if length else b""

    def _json(self, status, value):
        data = json.dumps(value).encode()
        self.send_response(status)
        self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        self.wfile.write(data)

    def _control(self, body):
        if self.path == "/__script":
            with STATE_LOCK:
                REPLIES.extend(json.loads(body or b"{}").get("replies", []))
            return self._json(200, {"ok": True})
        if self.path == "/__reset":
            with STATE_LOCK:
                REPLIES.clear()
                REQUESTS.clear()
                PROXY_LOG.clear()
                held = list(HOLDS.values())
                HOLDS.clear()
            for event in held:
                event.set()
            return self._json(200, {"ok": True})
        if self.path == "/__release":
            hold_event(json.loads(body or b"{}").get("name", "")).set()
            return self._json(200, {"ok": True})
        if self.path == "/__requests":
            with STATE_LOCK:
                return self._json(200, list(REQUESTS))
        if self.path == "/__proxylog":
            with STATE_LOCK:
                return self._json(200, list(PROXY_LOG))
        return self._json(404, {"error": "unknown control path"})

    def _handle(self):
        body = self._body()
        if self.path.startswith("/__"):
            return self._control(body)
        text = body.decode("utf-8", "replace")
        with STATE_LOCK:
            REQUESTS.append({"method": self.command, "path": self.path,
                             "headers": [[k, v] for k, v in self.headers.items()],
                             "body": text})
            at = next((i for i, r in enumerate(REPLIES) if takes(r, self.path, text)), None)
            reply = REPLIES.pop(at) if at is not None else None
        if reply is None:
            return self._json(404, {"error": "no scripted reply"})
        self._reply(reply)

    def _reply(self, reply):
        if reply.get("delay_head"):
            time.sleep(reply["delay_head"])
        self.send_response(reply.get("status", 200))
        headers = reply.get("headers", [])
        for name, value in (headers.items() if isinstance(headers, dict) else headers):
            self.send_header(name, value)
        chunks = reply.get("chunks")
        if chunks is None:
            data = reply.get("body", "").encode()
            self.send_header("Content-Length", str(len(data)))
            self.end_headers()
            self.wfile.write(data)
            self.wfile.flush()
            return
        self.send_header("Transfer-Encoding", "chunked")
        self.end_headers()
        self.wfile.flush()
        try:
            for chunk in chunks:
                if chunk.get("delay"):
                    time.sleep(chunk["delay"])
                if "hold" in chunk:
                    hold_event(chunk["hold"]).wait(HOLD_LIMIT)
                    continue
                if "b64" in chunk:
                    data = base64.b64decode(chunk["b64"])
                elif "repeat" in chunk:
                    data = chunk["repeat"].encode() * int(chunk.get("times", 1))
                else:
                    data = chunk.get("data", "").encode()
                if not data:
                    continue
                self.wfile.write(b"%x\r\n" % len(data) + data + b"\r\n")
                self.wfile.flush()
            if reply.get("cut"):
                self.close_connection = True
                self.connection.shutdown(socket.SHUT_RDWR)
                return
            self.wfile.write(b"0\r\n\r\n")
            self.wfile.flush()
        except (BrokenPipeError, ConnectionResetError):
            self.close_connection = True

    do_GET = _handle
    do_POST = _handle
    do_PUT = _handle
    do_DELETE = _handle


class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True
    allow_reuse_address = True


def relay(a, b):
    sockets = [a, b]
    try:
        while True:
            readable, _, _ = select.select(sockets, [], [], 60)
            if not readable:
                return
            for s in readable:
                data = s.recv(65536)
                if not data:
                    return
                (b if s is a else a).sendall(data)
    except OSError:
        return
    finally:
        for s in sockets:
            try:
                s.close()
            except OSError:
                pass


def read_head(conn):
    data = b""
    while b"\r\n\r\n" not in data:
        part = conn.recv(4096)
        if not part:
            return None, b""
        data += part
    head, rest = data.split(b"\r\n\r\n", 1)
    return head.decode("latin-1"), rest


def http_proxy_connection(conn):
    head, rest = read_head(conn)
    if head is None:
        conn.close()
        return
    lines = head.split("\r\n")
    method, target, version = lines[0].split(" ", 2)
    headers = [line.split(":", 1) for line in lines[1:] if ":" in line]
    auth = next((v.strip() for k, v in headers if k.strip().lower() == "proxy-authorization"), None)
    if method == "CONNECT":
        host, port = target.rsplit(":", 1)
        log_proxy({"type": "connect", "target": target, "proxy_authorization": auth})
        try:
            upstream = socket.create_connection((host, int(port)), timeout=10)
        except OSError:
            conn.sendall(b"HTTP/1.1 502 Bad Gateway\r\nContent-Length: 0\r\n\r\n")
            conn.close()
            return
        conn.sendall(b"HTTP/1.1 200 Connection established\r\n\r\n")
        relay(conn, upstream)
        return
    # Absolute-form request: forward it in origin form.
    without_scheme = target.split("://", 1)[1]
    hostport, _, path = without_scheme.partition("/")
    host, _, port = hostport.partition(":")
    log_proxy({"type": "forward", "target": hostport, "method": method, "path": "/" + path,
               "proxy_authorization": auth})
    upstream = socket.create_connection((host, int(port or 80)), timeout=10)
    kept = [f"{k}:{v}" for k, v in headers if k.strip().lower() not in ("proxy-authorization", "proxy-connection")]
    upstream.sendall(("\r\n".join([f"{method} /{path} {version}"] + kept) + "\r\n\r\n").encode("latin-1") + rest)
    relay(conn, upstream)


def recv_exact(conn, n):
    data = b""
    while len(data) < n:
        part = conn.recv(n - len(data))
        if not part:
            raise OSError("closed")
        data += part
    return data


def socks5_connection(conn):
    try:
        version, count = recv_exact(conn, 2)
        if version != 5:
            conn.close()
            return
        recv_exact(conn, count)
        conn.sendall(b"\x05\x00")
        _, command, _, atyp = recv_exact(conn, 4)
        if atyp == 1:
            host = socket.inet_ntoa(recv_exact(conn, 4))
        elif atyp == 3:
            host = recv_exact(conn, recv_exact(conn, 1)[0]).decode()
        else:
            host = socket.inet_ntop(socket.AF_INET6, recv_exact(conn, 16))
        port = struct.unpack(">H", recv_exact(conn, 2))[0]
        log_proxy({"type": "socks5", "target": f"{host}:{port}", "address_type": atyp, "command": command})
        upstream = socket.create_connection((host, port), timeout=10)
        conn.sendall(b"\x05\x00\x00\x01" + socket.inet_aton("0.0.0.0") + b"\x00\x00")
        relay(conn, upstream)
    except OSError:
        conn.close()


def serve_raw(listener, handler):
    while True:
        conn, _ = listener.accept()
        threading.Thread(target=handler, args=(conn,), daemon=True).start()


def listen():
    s = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    s.bind(("127.0.0.1", 0))
    s.listen(64)
    return s


def main():
    folder = sys.argv[sys.argv.index("--dir") + 1] if "--dir" in sys.argv else "."
    ca_pem, cert, key = make_certificates(folder)
    plain = Server(("127.0.0.1", 0), Handler)
    secure = Server(("127.0.0.1", 0), Handler)
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(cert, key)
    secure.socket = context.wrap_socket(secure.socket, server_side=True)
    proxy = listen()
    socks = listen()
    for target in (plain.serve_forever, secure.serve_forever):
        threading.Thread(target=target, daemon=True).start()
    threading.Thread(target=serve_raw, args=(proxy, http_proxy_connection), daemon=True).start()
    threading.Thread(target=serve_raw, args=(socks, socks5_connection), daemon=True).start()
    print(json.dumps({"http": plain.server_address[1], "https": secure.server_address[1],
                      "connect_proxy": proxy.getsockname()[1], "socks5": socks.getsockname()[1], "ca": ca_pem}),
          flush=True)
    sys.stdin.read()  # the test process holds our stdin; we end when it closes


if __name__ == "__main__":
    main()
