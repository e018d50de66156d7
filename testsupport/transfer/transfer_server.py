#!/usr/bin/env python3
"""A small HTTPS stand-in for the provider's transfer server.

Speaks the client's protocol: XML REQUEST documents posted to
/Ferrix/index.html with XML RESPONSE replies, the session cookie set at
LOGIN and required afterwards, multipart/related uploads and GET of files.

Behaviour comes from a JSON file re-read at every request, so a test can
change it between requests:
  users          {"USER": "PASSWORD", ...}
  cookie_name    name of the session cookie (default FERRIXSESSION)
  session_token  value of the session cookie (default a random token)
  backup_files   names listed in a BACKUP reply
  downloads      [{"type": ..., "name": ..., "object": ...}] for DOWNLOAD
  files_dir      directory served to GET requests
  generated      {"name": size}: files served to GET (and counted in a
                 DOWNLOAD list) without a file on disk: `size` bytes of a
                 fixed pattern, streamed
  faults         {"<REQUEST TYPE>" or "GET" or "*": fault}; a fault may give
                 "status", "content_type", "body" (the whole reply body),
                 "truncate" (promise more bytes than sent, then close),
                 "close" (close without any reply), "reset" (end the
                 connection with a TCP reset, as a crashed server or a
                 broken line does, without any reply), "no_length" (a file
                 reply without Content-Length, ended by closing),
                 with "cut": true the file goes in chunks and the
                 connection ends before the closing chunk, as a broken
                 line would end it;
                 "content_length": n (announce n bytes, send the file,
                 then close), and these stalls and
                 early answers:
                   "stall": true    send nothing at all in reply
                   "stall_after": n send the status, the headers and the
                                    first n bytes of the body, then nothing
                   "read_limit": n  read only the first n bytes of the
                                    request body, then reply (or stall)
                                    without reading the rest; for uploads
                                    give it under "UPLOAD" or "*", as the
                                    type inside the body is not read yet.
                 A GET looks for "GET <name>" (the object's last
                 component) before "GET" and "*".
  refuse_uploads {"order": [n, ...], "names": [name, ...]}: uploads to
                 refuse (result code 12), by their number among this
                 server's uploads (from 1) or by the NAME of their FILE
                 element.
  stream_uploads true: upload bodies are read in blocks, counted and
                 dropped, never held or parsed (for benchmarks).
Upload bodies are parsed with the email package: the XML part and the file
part must carry Content-Length headers equal to their payloads, and the
parts with their framing must add up to the request's Content-Length; an
upload that does not is answered with result code 9 and recorded with its
"upload_error". A good one is recorded with its "upload": type, name, the
file part's headers, length and SHA-256.
                 A stalled or half-read connection is held open, unread and
                 unanswered, until the client closes it.
Every request is appended to the record file as one JSON line, with the
client's port, so a test can tell whether a connection was reused.

Prints "PORT <n>" once it listens; ends when its standard input closes.
"""
import argparse
import email
import email.policy
import hashlib
import http.server
import json
import os
import re
import secrets
import select
import socket
import ssl
import struct
import sys
import threading
import xml.etree.ElementTree as ET
from xml.sax.saxutils import escape

ARGS = None
DEFAULT_TOKEN = secrets.token_hex(16)
LOCK = threading.Lock()
UPLOADS = [0]  # uploads received so far
BOUNDARY = "pellora-multipart-boundary"


def load_config():
    try:
        with open(ARGS.config, encoding="utf-8") as f:
            return json.load(f)
    except FileNotFoundError:
        return {}


def record(entry):
    if not ARGS.record:
        return
    with LOCK, open(ARGS.record, "a", encoding="utf-8") as f:
        f.write(json.dumps(entry) + "\n")


def response(rtype, code, message, extra=""):
    return (
        "<?xml version='1.0' encoding='UTF-8'?>\n"
        f"<RESPONSE TYPE='{escape(rtype)}'>\n<CODE>{code}</CODE>\n"
        f"<MESSAGE>{escape(message)}</MESSAGE>\n{extra}</RESPONSE>\n"
    )


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    server_version = "TransferTestServer/1.0"

    def log_message(self, fmt, *args):  # keep test output quiet
        pass

    def setup(self):
        # Replies go out as soon as they are written, as a production server
        # sends them: without this a reply's second write waits for the
        # client's delayed acknowledgement (40 ms) on every request.
        self.request.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        super().setup()

    def read_body(self, limit=None):
        length = int(self.headers.get("Content-Length") or 0)
        if limit is not None and limit < length:
            # The rest stays unread, so this connection cannot carry another
            # request.
            self.close_connection = True
            self.held = True
            length = limit
        return self.rfile.read(length) if length else b""

    def hold(self):
        """Keeps the connection open without reading or writing until the
        client closes it (or a long while has passed)."""
        self.close_connection = True
        self.wfile.flush()
        poller = select.poll()
        poller.register(self.connection.fileno(), select.POLLRDHUP)
        poller.poll(600_000)

    def cookie_ok(self, cfg):
        name = cfg.get("cookie_name", "FERRIXSESSION")
        token = cfg.get("session_token", DEFAULT_TOKEN)
        for part in (self.headers.get("Cookie") or "").split(";"):
            if part.strip() == f"{name}={token}":
                return True
        return False

    def reply(self, status, content_type, body, extra_headers=(), fault=None):
        fault = fault or {}
        if fault.get("reset"):
            self.close_connection = True
            self.connection.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER,
                                       struct.pack("ii", 1, 0))
            self.connection.close()
            return
        if fault.get("close"):
            self.close_connection = True
            self.connection.close()
            return
        if fault.get("stall"):
            self.hold()
            return
        status = fault.get("status", status)
        content_type = fault.get("content_type", content_type)
        if "body" in fault:
            body = fault["body"]
        data = body.encode("utf-8") if isinstance(body, str) else body
        self.send_response(status)
        if content_type is not None:
            self.send_header("Content-Type", content_type)
        for k, v in extra_headers:
            self.send_header(k, v)
        if fault.get("truncate"):
            self.send_header("Content-Length", str(len(data) + 1000))
            self.end_headers()
            self.wfile.write(data)
            self.wfile.flush()
            self.close_connection = True
            self.connection.shutdown(2)
            return
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        if "stall_after" in fault:
            self.wfile.write(data[: fault["stall_after"]])
            self.hold()
            return
        self.wfile.write(data)
        if getattr(self, "held", False):
            self.hold()

    def send_file(self, size, chunks, fault):
        """A file reply streamed in blocks, never held whole."""
        fault = fault or {}
        if fault.get("close") or fault.get("stall") or fault.get("truncate") or "body" in fault:
            self.reply(200, "application/octet-stream", b"".join(chunks()), fault=fault)
            return
        self.send_response(fault.get("status", 200))
        self.send_header("Content-Type", fault.get("content_type", "application/octet-stream"))
        cut = None
        chunked = False
        if fault.get("no_length") and fault.get("cut"):
            # Chunks without the closing empty chunk: the client can tell
            # the body was cut although no length was announced.
            self.close_connection = True
            self.send_header("Transfer-Encoding", "chunked")
            chunked = True
        elif fault.get("no_length"):
            self.close_connection = True
        elif "content_length" in fault:
            self.close_connection = True
            self.send_header("Content-Length", str(fault["content_length"]))
        else:
            self.send_header("Content-Length", str(size))
            cut = fault.get("stall_after")
        self.end_headers()
        sent = 0
        try:
            for chunk in chunks():
                if cut is not None and sent + len(chunk) >= cut:
                    self.wfile.write(chunk[: cut - sent])
                    self.hold()
                    return
                if chunked:
                    self.wfile.write(b"%x\r\n" % len(chunk) + chunk + b"\r\n")
                else:
                    self.wfile.write(chunk)
                sent += len(chunk)
            self.wfile.flush()
        except (BrokenPipeError, ConnectionResetError, ssl.SSLError, OSError):
            self.close_connection = True
            return
        if self.close_connection:
            # A reply without a length ends with the TLS close, which the
            # client must see to know the file is whole; "cut" ends the
            # connection without it, as a broken line would.
            try:
                if fault.get("no_length") and not chunked:
                    self.connection.unwrap()
                self.connection.shutdown(2)
            except OSError:
                pass

    def fault_for(self, cfg, rtype):
        faults = cfg.get("faults", {})
        return faults.get(rtype) or faults.get("*")

    def do_GET(self):
        cfg = load_config()
        self.read_body()  # a body sent with a GET must not be taken for the next request
        record({"method": "GET", "path": self.path, "client": self.client_address[1],
                "headers": dict(self.headers.items()), "body": ""})
        name = os.path.basename(self.path.split("?", 1)[0])
        fault = cfg.get("faults", {}).get("GET " + name) or self.fault_for(cfg, "GET")
        path = os.path.join(cfg.get("files_dir", "."), name)
        generated = cfg.get("generated", {})
        if not self.cookie_ok(cfg):
            self.reply(200, "text/xml", response("GET", 3, "Not signed in"), fault=fault)
        elif name in generated:
            size = int(generated[name])

            def pattern():
                block = bytes(range(256)) * 256
                left = size
                while left > 0:
                    yield block[: min(left, len(block))]
                    left -= len(block)
            self.send_file(size, pattern, fault)
        elif name and os.path.isfile(path):
            def chunks():
                with open(path, "rb") as f:
                    while True:
                        block = f.read(1 << 16)
                        if not block:
                            return
                        yield block
            self.send_file(os.path.getsize(path), chunks, fault)
        else:
            self.reply(404, "text/html", "<html><body>Not Found</body></html>", fault=fault)

    def do_POST(self):
        cfg = load_config()
        ctype = self.headers.get("Content-Type") or ""
        multipart = ctype.lower().startswith("multipart/related")
        early = (self.fault_for(cfg, "UPLOAD") if multipart else None) or {}
        if multipart and cfg.get("stream_uploads") and "read_limit" not in early:
            self.stream_upload(cfg)
            return
        body = self.read_body(early.get("read_limit"))
        record({"method": "POST", "path": self.path, "client": self.client_address[1],
                "headers": dict(self.headers.items()), "body": body.decode("latin-1"),
                "read": len(body)})
        if multipart:
            self.handle_upload(cfg, body)
            return
        try:
            root = ET.fromstring(body)
        except ET.ParseError:
            # The sign-in lists file names as versions.ini holds them, so a
            # bare "&" there is read as itself, as the provider's server does.
            bare = re.sub(rb"&(?!(?:amp|lt|gt|apos|quot|#[0-9]+|#x[0-9a-fA-F]+);)", b"&amp;", body)
            try:
                root = ET.fromstring(bare)
            except ET.ParseError:
                root = None
        rtype = root.get("TYPE", "") if root is not None else ""
        fault = self.fault_for(cfg, rtype)
        if root is None or root.tag != "REQUEST":
            self.reply(200, "text/xml", response("ERROR", 1, "Malformed request"), fault=fault)
            return
        if rtype == "LOGIN":
            user = root.findtext("USER") or ""
            password = root.findtext("PASSWORD") or ""
            users = cfg.get("users", {})
            if users.get(user) == password and user:
                name = cfg.get("cookie_name", "FERRIXSESSION")
                token = cfg.get("session_token", DEFAULT_TOKEN)
                cookie = f"{name}={token}; Path=/; Secure; HttpOnly"
                self.reply(200, "text/xml", response("LOGIN", 0, "Welcome"), [("Set-Cookie", cookie)], fault)
            else:
                self.reply(200, "text/xml", response("LOGIN", 15, "Invalid user ID or password"), fault=fault)
            return
        if not self.cookie_ok(cfg):
            self.reply(200, "text/xml", response(rtype, 3, "Not signed in"), fault=fault)
            return
        extra = ""
        if rtype == "BACKUP":
            files = "".join(f"<FILE NAME='{escape(n)}'/>\n" for n in cfg.get("backup_files", []))
            extra = f"<FILES>\n{files}</FILES>\n"
        elif rtype == "DOWNLOAD":
            items = cfg.get("downloads", [])
            total = 0
            files = ""
            for d in items:
                base = os.path.basename(d.get("object", ""))
                p = os.path.join(cfg.get("files_dir", "."), base)
                total += os.path.getsize(p) if os.path.isfile(p) else 0
                total += int(cfg.get("generated", {}).get(base, 0))
                files += (f"<FILE TYPE='{escape(d.get('type', ''))}' NAME='{escape(d.get('name', ''))}'>"
                          f"{escape(d.get('object', ''))}</FILE>\n")
            extra = f"<TOTALLENGTH>{total}</TOTALLENGTH>\n<FILES>\n{files}</FILES>\n"
        self.reply(200, "text/xml", response(rtype, 0, "OK", extra), fault=fault)

    def stream_upload(self, cfg):
        length = int(self.headers.get("Content-Length") or 0)
        left = length
        while left > 0:
            chunk = self.rfile.read(min(left, 1 << 20))
            if not chunk:
                break
            left -= len(chunk)
        record({"method": "POST", "path": self.path, "client": self.client_address[1],
                "headers": dict(self.headers.items()), "body": "", "read": length - left})
        with LOCK:
            UPLOADS[0] += 1
        if not self.cookie_ok(cfg):
            self.reply(200, "text/xml", response("UPLOAD", 3, "Not signed in"))
            return
        self.reply(200, "text/xml", response("UPLOAD", 0, f"Received {length - left} bytes"))

    @staticmethod
    def parse_upload(headers, body):
        """The upload's parts, checked: (info, None) or (None, error)."""
        declared = int(headers.get("Content-Length") or -1)
        if declared != len(body):
            return None, f"request length {len(body)} differs from Content-Length {declared}"
        ctype = headers.get("Content-Type") or ""
        msg = email.message_from_bytes(
            b"Content-Type: " + ctype.encode("latin-1") + b"\r\n\r\n" + body,
            policy=email.policy.HTTP)
        if not msg.is_multipart() or msg.get_boundary() != BOUNDARY:
            return None, "not a multipart body with the expected boundary"
        parts = list(msg.iter_parts())
        if len(parts) != 2:
            return None, f"{len(parts)} parts instead of 2"
        framing = len(f"--{BOUNDARY}\r\n") * 2 + len(f"\r\n--{BOUNDARY}--\r\n") + 2
        total = framing
        payloads = []
        for part in parts:
            payload = part.get_payload(decode=True) or b""
            if part["Content-Length"] is None or int(part["Content-Length"]) != len(payload):
                return None, (f"part {part.get_content_type()} announces "
                              f"{part['Content-Length']} bytes and carries {len(payload)}")
            head = "".join(f"{k}: {v}\r\n" for k, v in part.items()) + "\r\n"
            total += len(head.encode("latin-1")) + len(payload)
            payloads.append(payload)
        if total != len(body) or not body.endswith(f"\r\n--{BOUNDARY}--\r\n".encode()):
            return None, f"parts and framing add up to {total} bytes of {len(body)}"
        if parts[0].get_content_type() != "text/xml":
            return None, "the first part is not text/xml"
        try:
            root = ET.fromstring(payloads[0])
            item = root.find("FILE")
        except ET.ParseError as e:
            return None, f"XML part: {e}"
        if root.tag != "REQUEST" or item is None:
            return None, "XML part without REQUEST and FILE"
        data = payloads[1]
        return {"request_type": root.get("TYPE", ""), "type": item.get("TYPE", ""),
                "name": item.get("NAME", ""), "xml": payloads[0].decode("latin-1"),
                "content_location": parts[1]["Content-Location"],
                "content_id": parts[1]["Content-ID"],
                "length": len(data), "sha256": hashlib.sha256(data).hexdigest()}, None

    def handle_upload(self, cfg, body):
        with LOCK:
            UPLOADS[0] += 1
            number = UPLOADS[0]
        info, error = self.parse_upload(self.headers, body)
        rtype = (info or {}).get("request_type") or "UPLOAD"
        fault = self.fault_for(cfg, rtype) or self.fault_for(cfg, "UPLOAD")
        entry = {"upload_number": number}
        if error is not None:
            entry["upload_error"] = error
        else:
            entry["upload"] = info
        record(entry)
        if not self.cookie_ok(cfg):
            self.reply(200, "text/xml", response(rtype, 3, "Not signed in"), fault=fault)
            return
        if error is not None:
            self.reply(200, "text/xml", response(rtype, 9, "Malformed upload"), fault=fault)
            return
        refuse = cfg.get("refuse_uploads", {})
        if number in refuse.get("order", []) or info["name"] in refuse.get("names", []):
            self.reply(200, "text/xml", response(rtype, 12, f"Upload of {info['name']} refused"),
                       fault=fault)
            return
        self.reply(200, "text/xml", response(rtype, 0, f"Received {len(body)} bytes"), fault=fault)


class Server(http.server.ThreadingHTTPServer):
    daemon_threads = True

    def handle_error(self, request, client_address):
        pass  # a client that refuses our certificate is expected in tests


def main():
    global ARGS
    parser = argparse.ArgumentParser()
    parser.add_argument("--cert", required=True)
    parser.add_argument("--key", required=True)
    parser.add_argument("--config", required=True)
    parser.add_argument("--record", default="")
    parser.add_argument("--bind", default="127.0.0.1")
    ARGS = parser.parse_args()

    httpd = Server((ARGS.bind, 0), Handler)
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(ARGS.cert, ARGS.key)
    httpd.socket = context.wrap_socket(httpd.socket, server_side=True)

    def watch_stdin():
        sys.stdin.read()
        os._exit(0)

    threading.Thread(target=watch_stdin, daemon=True).start()
    print(f"PORT {httpd.server_address[1]}", flush=True)
    httpd.serve_forever()


if __name__ == "__main__":
    main()
