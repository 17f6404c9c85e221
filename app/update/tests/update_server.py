#!/usr/bin/env python3
"""Loopback servers for the update client tests.

Starts an HTTP and an HTTPS server on 127.0.0.1 (certificate from a test CA
made at start, with the helper of the AI test servers), both answering from
one table of routes, and prints one JSON line {"http", "https", "ca"}. Serves
until stdin closes.

Control (on either server):
  POST /__routes  {"routes": {path: reply}} added to the table
  POST /__reset   clears the table and the request log
  GET  /__requests  [{"method", "path", "headers"}] of the routed requests

A reply: {"status": 200, "headers": [[name, value]], "body": text | "b64": ...
  | "repeat": text, "times": n, "framing": "length" (default) | "close" |
  "chunked", "announce": n (Content-Length sent instead of the real length),
  "write": bytes per write (default 65536), "write_delay": seconds,
  "delay_head": seconds, "stall_after_head": seconds, "cut_after": bytes
  (close the connection after that many body bytes)}.
"""
import base64
import http.server
import json
import socket
import socketserver
import ssl
import sys
import threading
import time

sys.path.insert(0, sys.argv[sys.argv.index("--servers") + 1])
from ai_server import make_certificates  # noqa: E402

LOCK = threading.Lock()
ROUTES = {}
REQUESTS = []


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def setup(self):
        self.request.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        super().setup()

    def _json(self, status, value):
        data = json.dumps(value).encode()
        self.send_response(status)
        self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        self.wfile.write(data)

    def _control(self):
        length = int(self.headers.get("Content-Length") or 0)
        body = json.loads(self.rfile.read(length) or b"{}") if length else {}
        with LOCK:
            if self.path == "/__routes":
                ROUTES.update(body.get("routes", {}))
                return self._json(200, {"ok": True})
            if self.path == "/__reset":
                ROUTES.clear()
                REQUESTS.clear()
                return self._json(200, {"ok": True})
            if self.path == "/__requests":
                return self._json(200, list(REQUESTS))
        return self._json(404, {"error": "unknown control path"})

    def do_GET(self):
        if self.path.startswith("/__"):
            return self._control()
        with LOCK:
            REQUESTS.append({"method": self.command, "path": self.path,
                             "headers": [[k, v] for k, v in self.headers.items()]})
            reply = ROUTES.get(self.path)
        if reply is None:
            return self._json(404, {"error": "no route"})
        try:
            self._reply(reply)
        except (BrokenPipeError, ConnectionResetError, ssl.SSLError):
            self.close_connection = True

    do_POST = do_GET

    def _body(self, reply):
        if "b64" in reply:
            return base64.b64decode(reply["b64"])
        if "repeat" in reply:
            return reply["repeat"].encode() * int(reply.get("times", 1))
        return reply.get("body", "").encode()

    def _cut(self):
        self.wfile.flush()
        self.close_connection = True
        try:
            self.connection.shutdown(socket.SHUT_RDWR)
        except OSError:
            pass

    def _reply(self, reply):
        if reply.get("delay_head"):
            time.sleep(reply["delay_head"])
        data = self._body(reply)
        framing = reply.get("framing", "length")
        self.send_response(reply.get("status", 200))
        headers = reply.get("headers", [])
        for name, value in (headers.items() if isinstance(headers, dict) else headers):
            self.send_header(name, value)
        if framing == "length":
            self.send_header("Content-Length", str(reply.get("announce", len(data))))
        elif framing == "chunked":
            self.send_header("Transfer-Encoding", "chunked")
        else:
            self.send_header("Connection", "close")
        self.end_headers()
        self.wfile.flush()
        if reply.get("stall_after_head"):
            time.sleep(reply["stall_after_head"])
        step = int(reply.get("write", 65536))
        limit = reply.get("cut_after")
        sent = 0
        while sent < len(data):
            if limit is not None and sent >= limit:
                return self._cut()
            end = min(len(data), sent + step)
            if limit is not None:
                end = min(end, limit)
            part = data[sent:end]
            if framing == "chunked":
                self.wfile.write(b"%x\r\n" % len(part) + part + b"\r\n")
            else:
                self.wfile.write(part)
            self.wfile.flush()
            sent = end
            if reply.get("write_delay"):
                time.sleep(reply["write_delay"])
        if limit is not None and sent >= limit and limit < len(data):
            return self._cut()
        if framing == "chunked":
            self.wfile.write(b"0\r\n\r\n")
        if framing == "close" or reply.get("announce", len(data)) != len(data):
            return self._cut()
        self.wfile.flush()


class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True
    allow_reuse_address = True


def main():
    folder = sys.argv[sys.argv.index("--dir") + 1]
    ca_pem, cert, key = make_certificates(folder)
    plain = Server(("127.0.0.1", 0), Handler)
    secure = Server(("127.0.0.1", 0), Handler)
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(cert, key)
    secure.socket = context.wrap_socket(secure.socket, server_side=True)
    for server in (plain, secure):
        threading.Thread(target=server.serve_forever, daemon=True).start()
    print(json.dumps({"http": plain.server_address[1], "https": secure.server_address[1], "ca": ca_pem}),
          flush=True)
    sys.stdin.read()


if __name__ == "__main__":
    main()
