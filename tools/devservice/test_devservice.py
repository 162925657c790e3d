#!/usr/bin/env python3
"""Self-test of the development service: runs it as a subprocess and talks HTTP(S) to it."""

import base64
import hashlib
import http.client
import json
import os
import select
import shutil
import signal
import socket
import ssl
import subprocess
import sys
import tempfile
import time
import unittest
import urllib.parse

HERE = os.path.dirname(os.path.abspath(__file__))
SERVICE = os.path.join(HERE, "devservice.py")
JSON_CT = "application/json; charset=UTF-8"


class Service:
    """A running devservice process."""

    def __init__(self, tmp, *args):
        self.stderr = open(os.path.join(tmp, "stderr-%d.txt" % time.monotonic_ns()), "w+")
        self.proc = subprocess.Popen([sys.executable, SERVICE, "--port", "0", *args],
                                     stdout=subprocess.PIPE, stderr=self.stderr, bufsize=0)
        ready, _, _ = select.select([self.proc.stdout], [], [], 10)
        line = self.proc.stdout.readline().decode() if ready else ""
        if not line.startswith("listening on "):
            self.stop()
            self.stderr.seek(0)
            raise RuntimeError("service did not start: %r %s" % (line, self.stderr.read()))
        self.base = line.split()[-1]
        u = urllib.parse.urlsplit(self.base)
        self.scheme, self.host, self.port = u.scheme, u.hostname, u.port
        self.tls = None

    def connection(self, timeout=5):
        if self.scheme == "https":
            return http.client.HTTPSConnection(self.host, self.port, timeout=timeout, context=self.tls)
        return http.client.HTTPConnection(self.host, self.port, timeout=timeout)

    def request(self, method, path, body=None, headers=None, timeout=5):
        """Returns (status, headers as a list, raw body bytes)."""
        c = self.connection(timeout)
        try:
            c.request(method, path, body=body, headers=headers or {})
            r = c.getresponse()
            return r.status, r.getheaders(), r.read()
        finally:
            c.close()

    def api(self, path, members):
        status, headers, body = self.request(
            "POST", path, json.dumps(members).encode(), {"Content-Type": JSON_CT})
        return status, json.loads(body.decode("utf-8"))

    def get_url(self, url):
        u = urllib.parse.urlsplit(url)
        self.assert_same_origin(u)
        return self.request("GET", u.path)

    def assert_same_origin(self, u):
        if (u.scheme, u.hostname, u.port) != (self.scheme, self.host, self.port):
            raise AssertionError("URL %s is not on %s" % (u.geturl(), self.base))

    def stop(self):
        if self.proc.poll() is None:
            self.proc.send_signal(signal.SIGTERM)
            try:
                self.proc.wait(5)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()
        self.proc.stdout.close()
        self.stderr.close()
        return self.proc.returncode


def update_req(user, key, space="1073741824"):
    return {"version": "1.0.0", "ext": "exe", "username": user, "apikey": key, "space": space}


class DevServiceTest(unittest.TestCase):

    def setUp(self):
        self.tmp = tempfile.mkdtemp(prefix="devservice-test-")
        self.addCleanup(shutil.rmtree, self.tmp, True)
        self.scenario_path = os.path.join(self.tmp, "scenario.json")

    def write_scenario(self, sc):
        tmp = self.scenario_path + ".new"
        with open(tmp, "w", encoding="utf-8") as f:
            json.dump(sc, f)
        os.replace(tmp, self.scenario_path)

    def start(self, sc=None, *args):
        if sc is not None:
            self.write_scenario(sc)
            args = ("--scenario", self.scenario_path) + args
        svc = Service(self.tmp, *args)
        self.addCleanup(svc.stop)
        return svc

    def test_signin_update_news_and_installer(self):
        with open(os.path.join(self.tmp, "setup.bin"), "wb") as f:
            f.write(b"MZ real installer bytes \x00\xff")
        svc = self.start({
            "accounts": {"alice": "key-a", "bob": "key-b"},
            "endpoints": [["10.0.0.1", 1001], ["10.0.0.2", "1002"], [None, 1003]],
            "data": {"count": 12, "crystal": "not a number"},
            "news": {"id": 7, "title": "Événement", "action": "Go", "url": "${base}/planet/event"},
            "update": {"newversion": "2.0.0", "force": True, "changelog": "Fixes", "file": "setup.bin"},
        })

        for user, key, ok in [("alice", "key-a", True), ("alice", "key-b", False),
                              ("bob", "key-b", True), ("carol", "key-a", False),
                              ("", "", False), ("Alice", "key-a", False)]:
            with self.subTest(user=user, key=key):
                self.assertEqual(svc.api("/api/signin", {"username": user, "apikey": key})[1],
                                 {"success": ok})

        # Rejected updates do not advance the endpoint sequence.
        self.assertEqual(svc.api("/api/update", update_req("alice", "wrong"))[1], {"success": False})
        seen = [svc.api("/api/update", update_req("alice", "key-a"))[1] for _ in range(4)]
        self.assertEqual([(a["serverIP"], a["serverPort"]) for a in seen],
                         [("10.0.0.1", 1001), ("10.0.0.2", "1002"), (None, 1003), (None, 1003)])
        bob = svc.api("/api/update", update_req("bob", "key-b"))[1]
        self.assertEqual((bob["serverIP"], bob["serverPort"]), ("10.0.0.1", 1001))

        a = seen[0]
        self.assertIs(a["success"], True)
        self.assertEqual(a["data"], {"count": 12, "crystal": "not a number"})
        self.assertEqual((a["update"], a["newversion"], a["force"], a["changelog"]),
                         (True, "2.0.0", True, "Fixes"))
        status, headers, body = svc.get_url(a["url"])
        self.assertEqual(status, 200)
        self.assertEqual(body, b"MZ real installer bytes \x00\xff")
        self.assertEqual(a["hash"], hashlib.sha1(body).hexdigest())

        status, news = svc.api("/api/news", {"ext": "exe", "version": "1.0.0"})
        self.assertEqual(news, {"id": 7, "title": "Événement", "action": "Go",
                                "url": svc.base + "/planet/event"})
        status, headers, page = svc.get_url(news["url"])
        self.assertEqual((status, dict(headers)["Content-Type"]), (200, "text/html; charset=UTF-8"))

        status, _, page = svc.request("GET", "/user/apikey?invite=%3Cb%3Ex")
        self.assertEqual(status, 200)
        self.assertIn(b"&lt;b&gt;x", page)
        for path in ("/user/invite", "/crystal/history", "/invitee/list"):
            self.assertEqual(svc.request("GET", path)[0], 200, path)
        self.assertEqual(svc.request("GET", "/nowhere")[0], 404)

    def test_generated_installer_over_https_and_update_overrides(self):
        cert, key = os.path.join(self.tmp, "cert.pem"), os.path.join(self.tmp, "key.pem")
        subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2",
                        "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1,DNS:localhost",
                        "-keyout", key, "-out", cert], check=True, capture_output=True)
        sc = {"accounts": {"u": "k"}, "update": {"fileBytes": 300001}}
        svc = self.start(sc, "--cert", cert, "--key", key)
        self.assertTrue(svc.base.startswith("https://127.0.0.1:"))
        svc.tls = ssl.create_default_context(cafile=cert)

        a = svc.api("/api/update", update_req("u", "k"))[1]
        self.assertNotIn("data", a)  # no "data" in the scenario: none in the answer
        self.assertTrue(a["url"].startswith(svc.base + "/"))
        status, _, body = svc.get_url(a["url"])
        self.assertEqual((status, len(body), body[:2]), (200, 300001, b"MZ"))
        self.assertEqual(a["hash"], hashlib.sha1(body).hexdigest())
        self.assertRegex(a["hash"], "^[0-9a-f]{40}$")

        # A client that does not trust the certificate is refused.
        c = http.client.HTTPSConnection(svc.host, svc.port, timeout=5,
                                        context=ssl.create_default_context())
        with self.assertRaises(ssl.SSLCertVerificationError):
            c.request("POST", "/api/signin", b"{}", {"Content-Type": JSON_CT})
        c.close()

        sc["update"].update(hash="0" * 40, downloadStatus=404)
        sc["extra"] = {"success": "true", "serverPort": None, "force": "yes"}
        sc["omit"] = ["data", "changelog", "serverIP"]
        sc["data"] = {"count": 1}
        self.write_scenario(sc)
        a = svc.api("/api/update", update_req("u", "k"))[1]
        self.assertEqual({k: a[k] for k in ("success", "serverPort", "force", "hash")},
                         {"success": "true", "serverPort": None, "force": "yes", "hash": "0" * 40})
        self.assertFalse({"data", "changelog", "serverIP"} & set(a))
        self.assertEqual(svc.get_url(a["url"])[0], 404)
        # "extra" applies to rejected answers too.
        self.assertEqual(svc.api("/api/update", update_req("u", "bad"))[1],
                         {"success": "true", "serverPort": None, "force": "yes"})

    def test_raw_responses(self):
        latin1 = "{\"title\": \"Caf\u00e9\"}"
        svc = self.start({"accounts": {"u": "k"}, "news": None, "responses": {
            "/api/signin": [
                {"status": 500, "body": "{\"success\": true}", "repeat": 2},
                {"status": 502, "contentType": "text/html", "body": "<html>Bad gateway</html>"},
                {"contentType": None, "body": "{\"success\": \"true\"}"},
            ],
            "/api/news": [
                {"contentType": "application/json", "body": latin1, "bodyEncoding": "latin-1"},
                {"hang": True},
                {"delay": 0.4, "body": "{}"},
                {"body": "x", "bodyRepeat": 3000000},
                {"bodyBase64": base64.b64encode(b"\x00\xfe").decode(), "contentLength": 10},
            ],
        }})
        signin = {"username": "u", "apikey": "k"}
        news = {"ext": "exe", "version": "1.0.0"}
        hdr = {"Content-Type": JSON_CT}

        got = [svc.request("POST", "/api/signin", json.dumps(signin), hdr) for _ in range(5)]
        self.assertEqual([(s, b) for s, _, b in got], [
            (500, b'{"success": true}'), (500, b'{"success": true}'),
            (502, b"<html>Bad gateway</html>"), (200, b'{"success": "true"}'),
            (200, b'{"success": true}')])  # list used up: normal behaviour again
        self.assertEqual(dict(got[2][1])["Content-Type"], "text/html")
        self.assertNotIn("Content-Type", dict(got[3][1]))
        self.assertEqual(dict(got[0][1])["Content-Length"], str(len(got[0][2])))

        status, headers, body = svc.request("POST", "/api/news", json.dumps(news), hdr)
        self.assertEqual(dict(headers)["Content-Type"], "application/json")
        self.assertEqual(body, latin1.encode("latin-1"))

        # A hung answer stalls only its own connection.
        hung = svc.connection(timeout=0.5)
        hung.request("POST", "/api/news", json.dumps(news), hdr)
        self.assertEqual(svc.api("/api/signin", signin)[1], {"success": True})
        with self.assertRaises(socket.timeout):
            hung.getresponse()
        hung.close()

        t0 = time.monotonic()
        self.assertEqual(svc.api("/api/news", news)[1], {})
        self.assertGreaterEqual(time.monotonic() - t0, 0.4)

        status, headers, body = svc.request("POST", "/api/news", json.dumps(news), hdr, timeout=20)
        self.assertEqual((len(body), dict(headers)["Content-Length"]), (3000000, "3000000"))

        # Content-Length may lie: the answer is cut short.
        with self.assertRaises(http.client.IncompleteRead) as cm:
            svc.request("POST", "/api/news", json.dumps(news), hdr)
        self.assertEqual(cm.exception.partial, b"\x00\xfe")
        self.assertEqual(svc.api("/api/news", news)[1], {})

    def test_a_stalled_answer_sends_its_body_and_keeps_the_connection_open(self):
        svc = self.start({"responses": {"/x": [{"status": 404, "body": "part", "contentLength": 100,
                                               "stall": True}]}})
        with socket.create_connection((svc.host, svc.port), timeout=1) as sock:
            sock.sendall(b"GET /x HTTP/1.1\r\nHost: x\r\n\r\n")
            received = b""
            while not received.endswith(b"part"):
                received += sock.recv(4096)
            self.assertIn(b" 404 ", received.split(b"\r\n")[0] + b" ")
            with self.assertRaises(socket.timeout):
                sock.recv(4096)  # neither more bytes nor a close

    def test_a_negative_chunk_size_is_refused_at_once(self):
        svc = self.start()
        with socket.create_connection((svc.host, svc.port), timeout=3) as sock:
            sock.sendall(b"POST /api/news HTTP/1.1\r\nHost: x\r\nContent-Type: " + JSON_CT.encode() +
                         b"\r\nTransfer-Encoding: chunked\r\n\r\n-1\r\n")
            # The connection stays open: an unbounded read would answer only when it closes,
            # and recv would time out.
            status_line = sock.recv(64).split(b"\r\n")[0]
            self.assertIn(b" 400 ", status_line + b" ")

    def test_scenario_reload_record_and_request_checks(self):
        record = os.path.join(self.tmp, "record.jsonl")
        sc = {"accounts": {"u": "k1"}, "news": None,
              "responses": {"/api/news": [{"status": 503, "body": "{}"}]}}
        svc = self.start(sc, "--record", record)
        news = {"ext": "exe", "version": "1.0.0"}

        self.assertEqual(svc.api("/api/news", news)[0], 503)
        self.assertEqual(svc.api("/api/news", news)[0], 200)
        # Rewritten in place with the same size and modification time (as on a file system
        # with coarse timestamps): still noticed, and the canned answers are re-armed.
        before = os.stat(self.scenario_path)
        sc["accounts"] = {"u": "k2"}
        with open(self.scenario_path, "w") as f:
            json.dump(sc, f)
        os.utime(self.scenario_path, ns=(before.st_atime_ns, before.st_mtime_ns))
        self.assertEqual(os.stat(self.scenario_path).st_size, before.st_size)
        self.assertEqual(svc.api("/api/signin", {"username": "u", "apikey": "k2"})[1], {"success": True})
        self.assertEqual(svc.api("/api/news", news)[0], 503)

        with open(self.scenario_path, "w") as f:
            f.write("{ broken")
        status, _, body = svc.request("POST", "/api/news", json.dumps(news), {"Content-Type": JSON_CT})
        self.assertEqual(status, 500)
        self.assertIn(b"scenario", body)
        self.write_scenario({"accounts": {"u": "k3"}, "news": {"id": "n"}})
        self.assertEqual(svc.api("/api/news", news)[1], {"id": "n"})

        # Requests that break the wire format are refused and flagged in the record.
        bad = [
            ("/api/signin", b'{"username": "u", "apikey": 5}', JSON_CT, "expected a string"),
            ("/api/signin", b'{"username": "u"}', JSON_CT, "missing members"),
            ("/api/update", json.dumps(update_req("u", "k3", "12kB")).encode(), JSON_CT, "decimal"),
            ("/api/news", b'{"ext": "exe", "version": "1"}', "text/plain", "Content-Type"),
            ("/api/news", b'{"ext": "zip", "version": "1"}', JSON_CT, "ext"),
            ("/api/news", b"\xff{}", JSON_CT, "not UTF-8 JSON"),
        ]
        for path, body, ctype, _ in bad:
            status, _, answer = svc.request("POST", path, body, {"Content-Type": ctype})
            self.assertEqual((status, json.loads(answer)["success"]), (400, False), body)

        raw = b'{"username": "u", "apikey": "k3"}'
        svc.request("POST", "/api/signin?x=1", raw,
                    {"Content-Type": JSON_CT, "X-Zeta": "1", "X-Alpha": "2"})
        with open(record) as f:
            lines = [json.loads(line) for line in f]
        good, flagged, last = lines[:6], lines[6:-1], lines[-1]
        self.assertEqual(len(flagged), len(bad))
        self.assertTrue(all(not e["problems"] for e in good))
        for (path, body, _, why), e in zip(bad, flagged):
            self.assertEqual((e["path"], base64.b64decode(e["bodyBase64"])), (path, body))
            self.assertTrue(any(why in p for p in e["problems"]), (why, e["problems"]))
        self.assertIsNone(flagged[-1]["bodyText"])  # not UTF-8

        self.assertEqual((last["method"], last["path"], last["bodyText"], last["problems"]),
                         ("POST", "/api/signin?x=1", raw.decode(), []))
        self.assertEqual(base64.b64decode(last["bodyBase64"]), raw)
        names = [h[0] for h in last["headers"]]
        self.assertLess(names.index("X-Zeta"), names.index("X-Alpha"))
        self.assertIn(["Content-Type", JSON_CT], last["headers"])
        self.assertRegex(last["time"], r"^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}\+00:00$")

    def test_command_line(self):
        svc = self.start()  # built-in demo scenario
        lines = []
        while True:
            ready, _, _ = select.select([svc.proc.stdout], [], [], 0.5)
            if not ready:
                break
            lines.append(svc.proc.stdout.readline().decode())
        self.assertIn("orv-demo-4c1d9a2e", "".join(lines))
        a = svc.api("/api/update", update_req("demo", "orv-demo-4c1d9a2e"))[1]
        self.assertEqual((a["success"], a["update"], a["data"]["crystal"]), (True, False, 1534.5))
        with open(os.path.join(HERE, "demo-scenario.json")) as f:
            demo_file = json.load(f)
        self.assertEqual(svc.api("/api/news", {"ext": "exe", "version": "1"})[1]["url"],
                         demo_file["news"]["url"].replace("${base}", svc.base))
        self.assertEqual(svc.stop(), 0)

        for args in (["--host", "0.0.0.0"], ["--host", "192.168.1.10"], ["--host", "::"],
                     ["--cert", "only-a-cert.pem"], ["--scenario", "/nonexistent.json"]):
            with self.subTest(args=args):
                p = subprocess.run([sys.executable, SERVICE, *args], capture_output=True, timeout=10)
                self.assertEqual(p.returncode, 2)
                self.assertEqual(p.stdout, b"")

        self.write_scenario({"accounts": {}, "update": {"fileBytes": -1}})
        p = subprocess.run([sys.executable, SERVICE, "--scenario", self.scenario_path],
                           capture_output=True, timeout=10)
        self.assertEqual(p.returncode, 2)
        self.assertIn(b"fileBytes", p.stderr)


if __name__ == "__main__":
    unittest.main()
