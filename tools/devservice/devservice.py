#!/usr/bin/env python3
"""Local stand-in for the Orvane service API, for the client's demo and tests.

Serves the sign-in, update and news calls, the installer download and the
small web pages the client opens in a browser. Behaviour comes from a JSON
scenario file that is re-read whenever it changes on disk; see README.md.

Python 3 standard library only. Binds to the loopback interface only.
"""

import argparse
import base64
import copy
import datetime
import hashlib
import html
import http.server
import json
import os
import re
import select
import signal
import socket
import ssl
import sys
import threading
import time
import urllib.parse

INSTALLER_PATH = "/download/Orvane_Setup.exe"
JSON_TYPE = "application/json; charset=UTF-8"
HTML_TYPE = "text/html; charset=UTF-8"
MAX_REQUEST_BODY = 16 * 1024 * 1024
DEFAULT_ENDPOINT = ["127.0.0.1", 7451]
DEFAULT_INSTALLER_BYTES = 64 * 1024

DEMO_SCENARIO = {
    "accounts": {"demo": "orv-demo-4c1d9a2e"},
    "endpoints": [["127.0.0.1", 7451]],
    "data": {
        "count": 12,
        "eventcount": 0,
        "crystal": 1534.5,
        "invitee": 3,
        "moreonline": 20,
        "morepeople": 5,
        "morespace": 10,
        "addspace": 0,
    },
    "news": {
        "id": "planet-event-1",
        "title": "The planet event is open: double crystals this week",
        "action": "Take a look",
        "url": "${base}/planet/event",
    },
    "update": None,
}

# Members each API call must carry; every value must be a JSON string.
API_MEMBERS = {
    "/api/signin": ("username", "apikey"),
    "/api/update": ("version", "ext", "username", "apikey", "space"),
    "/api/news": ("ext", "version"),
}

PAGES = {
    "/user/apikey": "Your API key",
    "/user/invite": "Invite friends",
    "/planet/event": "Planet event",
    "/crystal/history": "Crystal history",
    "/invitee/list": "Your invitees",
}

SCENARIO_KEYS = {"accounts", "endpoints", "data", "news", "update", "extra", "omit", "responses"}
UPDATE_KEYS = {"newversion", "force", "changelog", "file", "fileBytes", "hash", "downloadStatus"}
RESPONSE_KEYS = {"status", "contentType", "body", "bodyEncoding", "bodyBase64", "bodyRepeat",
                 "contentLength", "headers", "delay", "hang", "stall", "repeat"}


class ScenarioError(Exception):
    pass


# ---------------------------------------------------------------- scenario

def _check(cond, msg):
    if not cond:
        raise ScenarioError(msg)


def _is_int(v):
    return isinstance(v, int) and not isinstance(v, bool)


def _is_scalar(v):
    return v is None or isinstance(v, (str, int, float, bool))


def _parse_response(path, i, e):
    where = "responses[%r][%d]" % (path, i)
    _check(isinstance(e, dict), where + " must be an object")
    unknown = set(e) - RESPONSE_KEYS
    _check(not unknown, "%s: unknown members %s" % (where, sorted(unknown)))
    status = e.get("status", 200)
    _check(_is_int(status) and 100 <= status <= 999, where + ": status must be an integer 100..999")
    ctype = e.get("contentType", JSON_TYPE)
    _check(ctype is None or isinstance(ctype, str), where + ": contentType must be a string or null")
    _check(not ("body" in e and "bodyBase64" in e), where + ": give body or bodyBase64, not both")
    if "bodyBase64" in e:
        try:
            body = base64.b64decode(e["bodyBase64"], validate=True)
        except (ValueError, TypeError) as ex:
            raise ScenarioError("%s: bad bodyBase64: %s" % (where, ex))
    else:
        text = e.get("body", "")
        _check(isinstance(text, str), where + ": body must be a string")
        enc = e.get("bodyEncoding", "utf-8")
        _check(enc in ("utf-8", "latin-1"), where + ": bodyEncoding must be utf-8 or latin-1")
        try:
            body = text.encode(enc)
        except UnicodeEncodeError as ex:
            raise ScenarioError("%s: body does not fit %s: %s" % (where, enc, ex))
    rep = e.get("bodyRepeat", 1)
    _check(_is_int(rep) and rep >= 0, where + ": bodyRepeat must be an integer >= 0")
    clen = e.get("contentLength", len(body) * rep)
    _check(clen is None or (_is_int(clen) and clen >= 0),
           where + ": contentLength must be an integer >= 0 or null")
    headers = e.get("headers", [])
    _check(isinstance(headers, list) and all(
        isinstance(h, list) and len(h) == 2 and all(isinstance(x, str) for x in h) for h in headers),
        where + ": headers must be a list of [name, value] strings")
    delay = e.get("delay", 0)
    _check(isinstance(delay, (int, float)) and not isinstance(delay, bool) and delay >= 0,
           where + ": delay must be a number of seconds >= 0")
    hang = e.get("hang", False)
    _check(isinstance(hang, bool), where + ": hang must be true or false")
    stall = e.get("stall", False)
    _check(isinstance(stall, bool), where + ": stall must be true or false")
    repeat = e.get("repeat", 1)
    _check(repeat is True or (_is_int(repeat) and repeat >= 1),
           where + ": repeat must be an integer >= 1 or true")
    return {"status": status, "contentType": ctype, "body": body, "bodyRepeat": rep,
            "contentLength": clen, "headers": headers, "delay": float(delay), "hang": hang,
            "stall": stall, "repeat": repeat}


def parse_scenario(raw, base_dir):
    """Checks a scenario object and returns it in the shape the handlers use."""
    _check(isinstance(raw, dict), "the scenario must be a JSON object")
    unknown = set(raw) - SCENARIO_KEYS
    _check(not unknown, "unknown scenario members %s" % sorted(unknown))
    sc = {}

    accounts = raw.get("accounts", {})
    _check(isinstance(accounts, dict) and all(isinstance(v, str) for v in accounts.values()),
           "accounts must map names to API key strings")
    sc["accounts"] = dict(accounts)

    endpoints = raw.get("endpoints", [DEFAULT_ENDPOINT])
    _check(isinstance(endpoints, list) and all(
        isinstance(p, list) and len(p) == 2 and all(_is_scalar(x) for x in p) for p in endpoints),
        "endpoints must be a list of [ip, port] pairs of scalars")
    sc["endpoints"] = endpoints

    sc["hasData"] = "data" in raw
    sc["data"] = raw.get("data")
    sc["news"] = raw.get("news")

    upd = raw.get("update")
    if upd is not None:
        _check(isinstance(upd, dict), "update must be null or an object")
        unknown = set(upd) - UPDATE_KEYS
        _check(not unknown, "update: unknown members %s" % sorted(unknown))
        _check(not ("file" in upd and "fileBytes" in upd), "update: give file or fileBytes, not both")
        if "file" in upd:
            _check(isinstance(upd["file"], str), "update.file must be a path string")
            upd = dict(upd, file=os.path.join(base_dir, upd["file"]))
        else:
            n = upd.get("fileBytes", DEFAULT_INSTALLER_BYTES)
            _check(_is_int(n) and n >= 0, "update.fileBytes must be an integer >= 0")
        ds = upd.get("downloadStatus", 200)
        _check(_is_int(ds) and 100 <= ds <= 999, "update.downloadStatus must be an HTTP status")
    sc["update"] = upd

    extra = raw.get("extra", {})
    _check(isinstance(extra, dict), "extra must be an object")
    sc["extra"] = extra
    omit = raw.get("omit", [])
    _check(isinstance(omit, list) and all(isinstance(x, str) for x in omit),
           "omit must be a list of member names")
    sc["omit"] = omit

    responses = raw.get("responses", {})
    _check(isinstance(responses, dict), "responses must map paths to lists")
    sc["responses"] = {}
    for path, entries in responses.items():
        _check(path.startswith("/"), "responses: %r is not a path" % path)
        _check(isinstance(entries, list), "responses[%r] must be a list" % path)
        sc["responses"][path] = [_parse_response(path, i, e) for i, e in enumerate(entries)]
    return sc


def installer_bytes(n):
    """Deterministic stand-in installer of n bytes."""
    block = bytearray()
    seed = b"orvane-devservice-installer"
    while len(block) < 65536:
        seed = hashlib.sha256(seed).digest()
        block += seed
    block[:2] = b"MZ"
    return (bytes(block) * (n // len(block) + 1))[:n]


class State:
    """Scenario, its reload on change, and the counters of this process."""

    def __init__(self, path, record_path):
        self.path = path
        self.record_path = record_path
        self.lock = threading.Lock()
        self.record_lock = threading.Lock()
        self.file_key = None
        self.file_bytes = None
        self.error = None
        self.queues = {}
        self.update_counts = {}
        self.installer_cache = {}
        if path is None:
            self._install(parse_scenario(copy.deepcopy(DEMO_SCENARIO), os.getcwd()))
        else:
            self.refresh(startup=True)

    def _install(self, sc):
        self.scenario = sc
        # Each load re-arms the canned answers.
        self.queues = {p: [dict(e, left=e["repeat"]) for e in es] for p, es in sc["responses"].items()}

    def refresh(self, startup=False):
        """Re-reads the scenario file if it changed. Caller need not hold the lock."""
        if self.path is None:
            return
        with self.lock:
            for _ in range(10):
                try:
                    st = os.stat(self.path)
                    with open(self.path, "rb") as f:
                        data = f.read()
                except OSError as ex:
                    err = "cannot read scenario %s: %s" % (self.path, ex)
                    key, data = None, None
                    if self.error == err:
                        return
                else:
                    key = (st.st_mtime_ns, st.st_size, st.st_ino)
                    if key == self.file_key and data == self.file_bytes:
                        return
                    try:
                        sc = parse_scenario(json.loads(data.decode("utf-8")),
                                            os.path.dirname(os.path.abspath(self.path)))
                    except (ValueError, ScenarioError) as ex:
                        err = "scenario %s: %s" % (self.path, ex)
                    else:
                        self._install(sc)
                        self.file_key, self.file_bytes, self.error = key, data, None
                        if not startup:
                            log("scenario reloaded")
                        return
                if startup:
                    raise ScenarioError(err)
                # Likely caught mid-write: give the writer a moment.
                time.sleep(0.05)
            self.file_key, self.file_bytes, self.error = key, data, err
            log("warning: " + err + " (answering 500 until it is fixed)")

    def take_response(self, path):
        with self.lock:
            q = self.queues.get(path)
            if not q:
                return None
            e = q[0]
            if e["left"] is not True:
                e["left"] -= 1
                if e["left"] == 0:
                    q.pop(0)
            return e

    def next_update_count(self, user):
        with self.lock:
            n = self.update_counts.get(user, 0)
            self.update_counts[user] = n + 1
            return n

    def installer(self, upd):
        """Returns (bytes, sha1 hex) of the installer the update describes."""
        if "file" in upd:
            st = os.stat(upd["file"])
            key = ("file", upd["file"], st.st_mtime_ns, st.st_size)
        else:
            key = ("gen", upd.get("fileBytes", DEFAULT_INSTALLER_BYTES))
        with self.lock:
            hit = self.installer_cache.get(key)
        if hit:
            return hit
        if key[0] == "file":
            with open(upd["file"], "rb") as f:
                content = f.read()
        else:
            content = installer_bytes(key[1])
        hit = (content, hashlib.sha1(content).hexdigest())
        with self.lock:
            self.installer_cache = {key: hit}
        return hit

    def record(self, entry):
        if not self.record_path:
            return
        line = json.dumps(entry, ensure_ascii=False) + "\n"
        with self.record_lock:
            with open(self.record_path, "a", encoding="utf-8") as f:
                f.write(line)


# ---------------------------------------------------------------- HTTP

QUIET = False


def log(msg):
    if not QUIET:
        sys.stderr.write("devservice: %s\n" % msg)
        sys.stderr.flush()


def expand(value, base):
    """Replaces ${base} in every string of a scenario value."""
    if isinstance(value, str):
        return value.replace("${base}", base)
    if isinstance(value, list):
        return [expand(v, base) for v in value]
    if isinstance(value, dict):
        return {k: expand(v, base) for k, v in value.items()}
    return value


_HOST_RE = re.compile(r"^(?:[A-Za-z0-9.\-]+|\[[0-9A-Fa-f:.]+\])(?::\d{1,5})?$")


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    server_version = "OrvaneDevService/1"
    timeout = 60

    def log_message(self, fmt, *args):
        log("%s %s" % (self.address_string(), fmt % args))

    # All methods go through one place so every request is recorded.
    def do_GET(self):
        self.handle_any()

    do_POST = do_PUT = do_DELETE = do_PATCH = do_OPTIONS = do_HEAD = do_GET

    @property
    def state(self):
        return self.server.state

    def base_url(self):
        host = self.headers.get("Host", "")
        if not _HOST_RE.match(host):
            host = self.server.authority
        return "%s://%s" % (self.server.scheme, host)

    def read_body(self):
        if "chunked" in self.headers.get("Transfer-Encoding", "").lower():
            out = bytearray()
            while True:
                size = int(self.rfile.readline().split(b";")[0].strip() or b"0", 16)
                if size < 0:
                    # read(-1) would read until the client closes: refuse it.
                    raise ValueError("negative chunk size")
                if size == 0:
                    while self.rfile.readline() not in (b"\r\n", b"\n", b""):
                        pass
                    return bytes(out)
                if len(out) + size > MAX_REQUEST_BODY:
                    raise ValueError("request body too large")
                out += self.rfile.read(size)
                self.rfile.readline()
        n = int(self.headers.get("Content-Length") or 0)
        if n < 0 or n > MAX_REQUEST_BODY:
            raise ValueError("bad or too large Content-Length")
        return self.rfile.read(n)

    def handle_any(self):
        self.close_connection = True
        try:
            body = self.read_body()
        except (ValueError, OSError) as ex:
            self.send_bytes(400, "text/plain; charset=UTF-8", str(ex).encode())
            return
        path = urllib.parse.urlsplit(self.path).path
        state = self.state
        state.refresh()

        problems = []
        request = None
        if path in API_MEMBERS:
            request, problems = check_api_request(self.command, path, self.headers, body)
            for p in problems:
                log("warning: %s %s: %s" % (self.command, path, p))

        try:
            text = body.decode("utf-8")
        except UnicodeDecodeError:
            text = None
        state.record({
            "time": datetime.datetime.now(datetime.timezone.utc).isoformat(timespec="milliseconds"),
            "method": self.command,
            "path": self.path,
            "headers": [[k, v] for k, v in self.headers.items()],
            "bodyBase64": base64.b64encode(body).decode("ascii"),
            "bodyText": text,
            "problems": problems,
        })

        if state.error:
            self.send_bytes(500, "text/plain; charset=UTF-8", state.error.encode())
            return
        canned = state.take_response(path)
        if canned is not None:
            self.send_canned(canned)
            return

        sc = state.scenario
        base = self.base_url()
        if path in API_MEMBERS:
            if problems:
                self.send_json(400, {"success": False, "error": "; ".join(problems)})
            elif path == "/api/signin":
                self.send_json(200, {"success": self.known(sc, request)})
            elif path == "/api/update":
                self.send_json(200, self.update_answer(sc, request, base))
            else:
                news = sc["news"]
                self.send_json(200, {} if news is None else expand(news, base))
        elif path == INSTALLER_PATH:
            self.send_installer(sc)
        elif path in PAGES or path == "/":
            if self.command != "GET":
                self.send_page(405, "Method not allowed", "<p>Use GET.</p>")
            else:
                self.send_web_page(path)
        else:
            self.send_page(404, "Not found", "<p>Nothing here.</p>")

    @staticmethod
    def known(sc, req):
        return sc["accounts"].get(req["username"]) == req["apikey"]

    def update_answer(self, sc, req, base):
        if not self.known(sc, req):
            ans = {"success": False}
        else:
            ans = {"success": True}
            eps = sc["endpoints"]
            if eps:
                n = self.state.next_update_count(req["username"])
                ip, port = eps[min(n, len(eps) - 1)]
                ans["serverIP"], ans["serverPort"] = expand(ip, base), port
            if sc["hasData"]:
                ans["data"] = expand(sc["data"], base)
            upd = sc["update"]
            if upd is None:
                ans["update"] = False
            else:
                ans["update"] = True
                ans["newversion"] = expand(upd.get("newversion", "99.0.0"), base)
                ans["force"] = upd.get("force", False)
                ans["changelog"] = expand(upd.get("changelog", ""), base)
                if "hash" in upd:
                    ans["hash"] = upd["hash"]
                else:
                    try:
                        ans["hash"] = self.state.installer(upd)[1]
                    except OSError as ex:
                        log("warning: installer: %s" % ex)
                        ans["hash"] = ""
                ans["url"] = base + INSTALLER_PATH
        ans.update(expand(sc["extra"], base))
        for name in sc["omit"]:
            ans.pop(name, None)
        return ans

    def send_installer(self, sc):
        upd = sc["update"]
        if upd is None:
            self.send_page(404, "Not found", "<p>No update is on offer.</p>")
            return
        status = upd.get("downloadStatus", 200)
        if status != 200:
            self.send_page(status, "Download failed", "<p>The installer is not available.</p>")
            return
        try:
            content = self.state.installer(upd)[0]
        except OSError as ex:
            self.send_page(500, "Download failed", "<p>%s</p>" % html.escape(str(ex)))
            return
        self.send_bytes(200, "application/octet-stream", content)

    def send_web_page(self, path):
        if path == "/":
            links = "".join('<li><a href="%s">%s</a></li>' % (p, t) for p, t in PAGES.items())
            self.send_page(200, "Orvane dev service", "<ul>%s</ul>" % links)
            return
        extra = ""
        if path == "/user/apikey":
            q = urllib.parse.parse_qs(urllib.parse.urlsplit(self.path).query)
            code = q.get("invite", [""])[0]
            extra = "<p>Invitation code: <code>%s</code></p>" % html.escape(code)
        self.send_page(200, PAGES[path], "<p>Development stand-in page.</p>" + extra)

    # -- writing answers

    def send_page(self, status, title, inner):
        doc = ("<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>%s</title></head>"
               "<body><h1>%s</h1>%s</body></html>\n") % (html.escape(title), html.escape(title), inner)
        self.send_bytes(status, HTML_TYPE, doc.encode("utf-8"))

    def send_json(self, status, obj):
        self.send_bytes(status, JSON_TYPE, json.dumps(obj, ensure_ascii=False).encode("utf-8"))

    def send_bytes(self, status, ctype, body, extra_headers=(), length=-1, repeat=1):
        try:
            self.send_response(status)
            if ctype is not None:
                self.send_header("Content-Type", ctype)
            if length == -1:
                length = len(body) * repeat
            if length is not None:
                self.send_header("Content-Length", str(length))
            for k, v in extra_headers:
                self.send_header(k, v)
            self.send_header("Connection", "close")
            self.end_headers()
            if self.command != "HEAD" and body and repeat:
                # Write repeated bodies in chunks of about 64 KiB.
                per = max(1, 65536 // len(body))
                chunk, left = body * per, repeat
                while left >= per:
                    self.wfile.write(chunk)
                    left -= per
                if left:
                    self.wfile.write(body * left)
            self.wfile.flush()
        except (BrokenPipeError, ConnectionResetError, ssl.SSLError, socket.timeout) as ex:
            log("client went away while answering: %s" % ex)

    def send_canned(self, e):
        if e["delay"] and self.server.stopping.wait(e["delay"]):
            return
        if e["hang"]:
            self.hang()
            return
        self.send_bytes(e["status"], e["contentType"], e["body"], e["headers"],
                        e["contentLength"], e["bodyRepeat"])
        if e["stall"]:
            self.hang()

    def hang(self):
        """Keeps the connection open without answering until the client closes it."""
        sock = self.connection
        sock.settimeout(None)
        while not self.server.stopping.is_set():
            try:
                readable = (isinstance(sock, ssl.SSLSocket) and sock.pending()) or \
                    select.select([sock], [], [], 0.2)[0]
                if readable and not sock.recv(4096):
                    return
            except (OSError, ValueError):
                return


def check_api_request(method, path, headers, body):
    """Checks an API call against the wire format; returns (members, problems)."""
    problems = []
    if method != "POST":
        return None, ["method %s, expected POST" % method]
    ctype = headers.get("Content-Type")
    if ctype is None:
        problems.append("no Content-Type")
    else:
        parts = [p.strip() for p in ctype.split(";")]
        params = dict(p.split("=", 1) for p in parts[1:] if "=" in p)
        charset = {k.strip().lower(): v.strip().strip('"') for k, v in params.items()}.get("charset")
        if parts[0].lower() != "application/json" or (charset or "").lower() not in ("utf-8", "utf8"):
            problems.append("Content-Type %r, expected application/json; charset=UTF-8" % ctype)
    try:
        req = json.loads(body.decode("utf-8"))
    except (UnicodeDecodeError, ValueError) as ex:
        return None, problems + ["body is not UTF-8 JSON: %s" % ex]
    if not isinstance(req, dict):
        return None, problems + ["body is not a JSON object"]
    for k, v in req.items():
        if not isinstance(v, str):
            problems.append("member %r is %s, expected a string" % (k, type(v).__name__))
    wanted = API_MEMBERS[path]
    missing = [k for k in wanted if k not in req]
    if missing:
        problems.append("missing members %s" % missing)
    unexpected = sorted(set(req) - set(wanted))
    if unexpected:
        problems.append("unexpected members %s" % unexpected)
    if "ext" in req and req["ext"] != "exe":
        problems.append("ext is %r, expected \"exe\"" % (req["ext"],))
    if path == "/api/update" and isinstance(req.get("space"), str) and \
            not re.fullmatch(r"[0-9]+", req["space"]):
        problems.append("space %r is not decimal digits" % req["space"])
    return req, problems


class Server(http.server.ThreadingHTTPServer):
    daemon_threads = True
    # A port left in TIME_WAIT by the previous run may be taken again at once; a port that
    # another server is listening on still fails. Windows' flag would allow the latter.
    allow_reuse_address = os.name != "nt"

    def __init__(self, addr, family, state, tls):
        self.address_family = family
        self.state = state
        self.tls = tls
        self.stopping = threading.Event()
        super().__init__(addr, Handler)
        self.scheme = "https" if tls else "http"
        host, port = self.server_address[:2]
        self.authority = ("[%s]:%d" if ":" in host else "%s:%d") % (host, port)

    def finish_request(self, request, client_address):
        # The TLS handshake runs here, in the connection's own thread, so a
        # client that stalls it cannot hold up other connections.
        if self.tls is None:
            return super().finish_request(request, client_address)
        request.settimeout(Handler.timeout)
        try:
            tls_sock = self.tls.wrap_socket(request, server_side=True)
        except (ssl.SSLError, OSError) as ex:
            log("TLS handshake with %s failed: %s" % (client_address[0], ex))
            return
        try:
            super().finish_request(tls_sock, client_address)
        finally:
            tls_sock.close()


def main(argv=None):
    global QUIET
    ap = argparse.ArgumentParser(description="Local stand-in for the Orvane service API.")
    ap.add_argument("--host", default="127.0.0.1", help="127.0.0.1, ::1 or localhost")
    ap.add_argument("--port", type=int, default=0, help="0 picks a free port (default)")
    ap.add_argument("--cert", help="PEM certificate: serve HTTPS (needs --key)")
    ap.add_argument("--key", help="PEM private key of --cert")
    ap.add_argument("--scenario", help="scenario JSON file, re-read when it changes")
    ap.add_argument("--record", help="append one JSON line per request to this file")
    ap.add_argument("--quiet", action="store_true", help="no request log on stderr")
    args = ap.parse_args(argv)
    QUIET = args.quiet

    host = args.host.strip("[]")
    if host in ("127.0.0.1", "localhost"):
        host, family = "127.0.0.1", socket.AF_INET
    elif host == "::1":
        family = socket.AF_INET6
    else:
        ap.error("refusing to listen on %r: only 127.0.0.1, ::1 or localhost" % args.host)
    if not 0 <= args.port <= 65535:
        ap.error("bad port %d" % args.port)
    if bool(args.cert) != bool(args.key):
        ap.error("--cert and --key go together")

    tls = None
    if args.cert:
        tls = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        try:
            tls.load_cert_chain(args.cert, args.key)
        except (OSError, ssl.SSLError) as ex:
            ap.error("cannot load certificate: %s" % ex)

    try:
        state = State(args.scenario, args.record)
    except ScenarioError as ex:
        ap.error(str(ex))

    try:
        server = Server((host, args.port), family, state, tls)
    except OSError as ex:
        ap.error("cannot listen on %s port %d: %s" % (host, args.port, ex))

    stop = threading.Event()
    signal.signal(signal.SIGTERM, lambda *_: stop.set())
    signal.signal(signal.SIGINT, lambda *_: stop.set())

    runner = threading.Thread(target=server.serve_forever, kwargs={"poll_interval": 0.2}, daemon=True)
    runner.start()
    print("listening on %s://%s" % (server.scheme, server.authority), flush=True)
    for name, key in list(state.scenario["accounts"].items())[:5]:
        print("account: %s  apikey: %s" % (name, key), flush=True)

    while not stop.wait(0.5):
        pass
    server.stopping.set()
    server.shutdown()
    server.server_close()
    return 0


if __name__ == "__main__":
    sys.exit(main())
