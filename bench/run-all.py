#!/usr/bin/env python3
"""Runs every benchmark and writes the table to bench/results.md.

Footprint, start and idle CPU are measured on the real program under Xvfb with openbox and a tray
(trayer), signed in over HTTPS against the development service with the simulated daemon, against
a bare Qt Widgets window as the floor. The service's throw-away certificate is a CA that this run
adds to the system's store (update-ca-certificates, so run it as root) and removes again at its
end. Then the load benchmark and the micro-benchmarks run. Needs what tools/install-deps.sh
installs. The daemon's VDF module is measured too where its source release lies beside the clone.
Usage: bench/run-all.py [--idle-seconds N] [--rounds N] [--tray-minutes M] [--footprint-only]
                        [--only NAME ...]
--tray-minutes: how long the client stays in the tray with its polls (11 by default: its first
timed poll comes 10 minutes after the start).
--footprint-only measures start, memory and idle CPU and keeps the other sections of results.md.
--no-build measures build-bench as it is.
--only runs just the named benchmarks of the sections below the table (load, sha1, output lines,
inventory, vdf, "vdf wine gap") and replaces only their sections in bench/results.md.
--keep-maps DIR writes each measured state's figures per mapping (kB: resident, proportional,
anonymous) to DIR.
The section "Closing note" of bench/results.md is written by hand and kept by every run.
"""
import argparse
import os
import platform
import re
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
BUILD = os.path.join(ROOT, "build-bench")
PORT = 8711
STAGE = os.path.join(BUILD, "stage")
VDF_SOURCE = os.path.join(os.path.dirname(ROOT), "shared", "third_party", "chiavdf-1.1.7.tar.gz")
RESULTS = os.path.join(ROOT, "bench/results.md")
TICK = os.sysconf("SC_CLK_TCK")


def run(cmd, **kw):
    return subprocess.run(cmd, check=True, **kw)


def build(targets, with_vdf=True):
    vdf = ["-DORVANE_VDF_SOURCE=" + VDF_SOURCE] if with_vdf and os.path.exists(VDF_SOURCE) else []
    run(["cmake", "-S", ROOT, "-B", BUILD, "-G", "Ninja", "-DCMAKE_BUILD_TYPE=Release", "-DORVANE_TESTS=ON",
         "-DORVANE_SERVICE_URL=https://127.0.0.1:%d" % PORT] + vdf, stdout=subprocess.DEVNULL)
    if vdf:
        targets = targets + ["orvavdf"]
    run(["cmake", "--build", BUILD, "--target"] + targets)


def cache_value(name):
    with open(os.path.join(BUILD, "CMakeCache.txt")) as f:
        for line in f:
            if line.startswith(name + ":"):
                return line.split("=", 1)[1].strip()
    return ""


def micro_benchmarks():
    """Name and command of each benchmark that prints its own figures."""
    daemon_dir = os.path.join(STAGE, "data/tessel_assets/assets/orvane_daemon")
    # The simulated daemon, under the name this build gives it.
    daemon = sorted(name for name in os.listdir(daemon_dir) if name.startswith("orvane_"))[0]
    benchmarks = [("load", [os.path.join(BUILD, "bench/load_bench"), os.path.join(daemon_dir, daemon)]),
                  ("sha1", [os.path.join(BUILD, "bench/sha1_bench")]),
                  ("output lines", [os.path.join(BUILD, "bench/output_lines_bench")]),
                  ("inventory", [os.path.join(BUILD, "bench/inventory_bench")])]
    python = cache_value("Python3_EXECUTABLE")
    modules = [name for name in os.listdir(daemon_dir) if name.startswith("orvavdf.")] if python else []
    if modules:
        source = os.path.join(BUILD, "vdf/chiavdf-source")
        source = os.path.join(source, os.listdir(source)[0]) if os.path.isdir(source) else cache_value("ORVANE_VDF_SOURCE")
        benchmarks.append(("vdf", [python, os.path.join(ROOT, "bench/vdf_bench.py"),
                                   os.path.join(daemon_dir, modules[0]), source]))
    sdk = os.path.expanduser("~/.cache/orvane/win-sdk-6.4.2-r1/prefix")
    if shutil.which("x86_64-w64-mingw32-gcc-posix") and shutil.which("wine") and os.path.exists(sdk + "/bin/libgmp-10.dll"):
        benchmarks.append(("vdf wine gap", [sys.executable, os.path.join(ROOT, "bench/vdf_wine_gap.py"), "--sdk", sdk]))
    return benchmarks


def run_micro(benchmarks):
    outputs = []
    for name, cmd in benchmarks:
        result = subprocess.run(cmd, capture_output=True, text=True)
        outputs.append((name, result.stdout.strip() + (("\n" + result.stderr.strip()) if result.returncode else "")))
    return outputs


def section(name, text):
    return "\n## %s\n\n```\n%s\n```\n" % (name, text)


def replace_sections(outputs):
    """Puts fresh sections for these benchmarks into results.md, keeping every other one."""
    with open(RESULTS) as f:
        text = f.read()
    for name, body in outputs:
        body = "measured %s by run-all.py --only, apart from the table\n%s" % (time.strftime("%Y-%m-%d"), body)
        match = re.search(r"\n## %s\n\n```\n.*?\n```\n" % re.escape(name), text, re.S)
        fresh = section(name, body)
        text = text[:match.start()] + fresh + text[match.end():] if match else text + fresh
    with open(RESULTS, "w") as f:
        f.write(text)


def status(pid, field):
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith(field + ":"):
                return int(line.split()[1])  # kB
    return 0


def memory_map(pid):
    """Resident set, proportional set and anonymous memory (kB) of each mapped file or kind of
    anonymous memory. A file's anonymous part is what the process wrote into its private mapping
    (relocated pointers, initialised data): its own memory, which the system cannot read back."""
    parts = {}
    name = None
    with open("/proc/%d/smaps" % pid) as f:
        for line in f:
            fields = line.split()
            if re.match(r"^[0-9a-f]+-[0-9a-f]+ ", line):
                path = " ".join(fields[5:]) if len(fields) > 5 else ""
                if not path:
                    name = "anonymous"
                elif path.startswith(("/SYSV", "/memfd:", "/dev/shm/")):
                    name = "shared memory (window images)"
                elif path.startswith("["):
                    name = path
                else:
                    name = os.path.basename(path.replace(" (deleted)", ""))
                    # The client's own library and the Qt plug-ins keep their folder in the name.
                    if "/plugins/" in path:
                        name = "plugin " + name
                parts.setdefault(name, [0, 0, 0])
            elif fields[0] == "Rss:":
                parts[name][0] += int(fields[1])
            elif fields[0] == "Pss:":
                parts[name][1] += int(fields[1])
            elif fields[0] == "Anonymous:":
                parts[name][2] += int(fields[1])
    return parts


def totals(parts):
    return tuple(sum(p[i] for p in parts.values()) for i in range(3))


def anonymous(pid):
    """The process's own memory (kB): `Anonymous` of smaps_rollup."""
    with open("/proc/%d/smaps_rollup" % pid) as f:
        for line in f:
            if line.startswith("Anonymous:"):
                return int(line.split()[1])
    return 0


def cpu_ticks(pid):
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return int(fields[11]) + int(fields[12])  # utime + stime


def window_shown(display, title):
    out = subprocess.run(["xwininfo", "-name", title], env=dict(os.environ, DISPLAY=display),
                         capture_output=True, text=True).stdout
    return "IsViewable" in out


def wait_for(predicate, limit=30.0, step=0.005):
    end = time.monotonic() + limit
    while time.monotonic() < end:
        if predicate():
            return True
        time.sleep(step)
    return False


class TrustedCertificate:
    """The service's throw-away certificate, a CA of its own, in the system's store until removed."""

    STORE = "/usr/local/share/ca-certificates"

    def __init__(self, folder):
        self.cert = os.path.join(folder, "service-cert.pem")
        self.key = os.path.join(folder, "service-key.pem")
        run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2",
             "-subj", "/CN=Orvane benchmark CA", "-addext", "subjectAltName=IP:127.0.0.1",
             "-keyout", self.key, "-out", self.cert], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.installed = os.path.join(self.STORE, "orvane-bench-%d.crt" % os.getpid())
        if os.geteuid() != 0:
            raise SystemExit("run-all.py adds its service's CA to the system's store: run it as root")
        os.makedirs(self.STORE, exist_ok=True)
        # One that a killed run (SIGKILL) left behind goes too.
        for name in os.listdir(self.STORE):
            match = re.fullmatch(r"orvane-bench-(\d+)\.crt", name)
            if match and not os.path.exists("/proc/" + match.group(1)):
                os.remove(os.path.join(self.STORE, name))
                TrustedCertificate.remove_links(name[:-len(".crt")] + ".pem")
        shutil.copyfile(self.cert, self.installed)
        try:
            run(["update-ca-certificates"], stdout=subprocess.DEVNULL)
        except BaseException:
            self.remove()
            raise

    def remove(self):
        if self.installed and os.path.exists(self.installed):
            os.remove(self.installed)
            # Rewrites the bundle without it; its links in /etc/ssl/certs stay, dangling.
            run(["update-ca-certificates"], stdout=subprocess.DEVNULL)
        if self.installed:
            TrustedCertificate.remove_links(os.path.basename(self.installed)[:-len(".crt")] + ".pem")
        self.installed = None

    @staticmethod
    def remove_links(pem):
        """The certificate's link in /etc/ssl/certs and the hash links that lead to it."""
        certs = "/etc/ssl/certs"
        for name in os.listdir(certs):
            path = os.path.join(certs, name)
            if os.path.islink(path) and (name == pem or os.readlink(path) == pem):
                os.remove(path)


class Session:
    def __init__(self):
        self.tmp = tempfile.mkdtemp(prefix="orvane-bench-")
        self.processes = []
        self.certificate = None
        try:
            self.start()
        except BaseException:
            self.close()
            raise

    def start(self):
        # -displayfd: the server picks a free display and says which once it is ready.
        # -noreset: the server must not reset when its last client leaves, or a program that
        # connects during the reset is refused (each measured start is such a client).
        xvfb = subprocess.Popen(["Xvfb", "-displayfd", "1", "-screen", "0", "1600x1000x24", "-nolisten", "tcp",
                                 "-noreset"],
                                stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        self.processes.append(xvfb)
        self.display = ":" + xvfb.stdout.readline().strip()
        desktop = dict(os.environ, DISPLAY=self.display, HOME=self.tmp)
        desktop.pop("DBUS_SESSION_BUS_ADDRESS", None)
        # A window manager (the close button is its request) and a tray to close the window to.
        for program in (["openbox"], ["trayer", "--edge", "top", "--align", "right", "--widthtype", "pixel",
                                      "--width", "200"]):
            self.processes.append(subprocess.Popen(program, env=desktop, stdout=subprocess.DEVNULL,
                                                   stderr=subprocess.DEVNULL))
        self.certificate = TrustedCertificate(self.tmp)
        scenario = os.path.join(self.tmp, "scenario.json")
        with open(scenario, "w") as f:
            f.write('{"accounts": {"ann": "orv-key-7f3a"}, "endpoints": [["127.0.0.1", 9000]],'
                    ' "data": {"count": 3, "eventcount": 0, "crystal": 12.5, "invitee": 1,'
                    ' "moreonline": 1, "morepeople": 1, "morespace": 2, "addspace": 0},'
                    ' "news": null, "update": null}')
        self.requests = os.path.join(self.tmp, "requests.jsonl")
        service = subprocess.Popen([sys.executable, os.path.join(ROOT, "tools/devservice/devservice.py"),
                                    "--quiet", "--port", str(PORT), "--scenario", scenario,
                                    "--cert", self.certificate.cert, "--key", self.certificate.key,
                                    "--record", self.requests],
                                   stdout=subprocess.PIPE, text=True)
        self.processes.append(service)
        if not service.stdout.readline().startswith("listening on https://"):
            raise RuntimeError("the development service did not start")
        time.sleep(0.5)

    def polls(self):
        """How many status polls the service has answered."""
        if not os.path.exists(self.requests):
            return 0
        with open(self.requests) as f:
            return sum(1 for line in f if '"/api/update"' in line)

    def user(self, signed_in):
        home = tempfile.mkdtemp(dir=self.tmp)
        for sub in ("data", "config", "cache", "run"):
            os.makedirs(os.path.join(home, sub))
        os.chmod(os.path.join(home, "run"), 0o700)
        env = dict(os.environ, HOME=home, XDG_DATA_HOME=home + "/data", XDG_CONFIG_HOME=home + "/config",
                   XDG_CACHE_HOME=home + "/cache", XDG_RUNTIME_DIR=home + "/run", DISPLAY=self.display,
                   QT_QPA_PLATFORM="xcb", ORVANE_SIM_RECORD=home + "/starts.jsonl")
        env.pop("DBUS_SESSION_BUS_ADDRESS", None)
        if signed_in:
            # A user who has started the client before and chose to close it to the tray silently.
            run([os.path.join(BUILD, "tests/prefwriter"), "--sign-in", home + "/data/Orvane",
                 home + "/config/Orvane/seal.key", "ann", "orv-key-7f3a", "isFirst=false", "showMinimized=true"],
                env=env)
        return env

    def close_window(self, title):
        """The window's close button, as the window manager reports it (openbox's Alt+F4)."""
        env = dict(os.environ, DISPLAY=self.display)
        window = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^%s$" % title], env=env,
                                capture_output=True, text=True).stdout.split()
        if not window:
            raise RuntimeError("no window named %s" % title)
        run(["xdotool", "windowactivate", "--sync", window[0], "key", "--clearmodifiers", "alt+F4"], env=env)

    def close(self):
        for p in reversed(self.processes):
            p.terminate()
            p.wait()
        if self.certificate:
            self.certificate.remove()
        shutil.rmtree(self.tmp, ignore_errors=True)


def start_time(session, program, title, env):
    began = time.monotonic()
    proc = subprocess.Popen([program], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    shown = wait_for(lambda: window_shown(session.display, title))
    elapsed = time.monotonic() - began
    proc.kill()
    proc.wait()
    if not shown:
        raise RuntimeError("%s never showed its window" % program)
    return elapsed


def end_client(env):
    subprocess.run([os.path.join(STAGE, "orvane"), "--exit"], env=env, timeout=10)


def mib(kb):
    return "%.1f MiB" % (kb / 1024)


def breakdown(states, column, total, least):
    """Per mapping, one figure (0 resident set, 2 anonymous) of each state: the largest parts
    first, down to `least` kB, the rest summed."""
    names = set()
    for _, parts in states:
        names.update(parts)

    def figure(parts, name):
        return parts.get(name, [0, 0, 0])[column]
    largest = sorted(names, key=lambda n: -max(figure(parts, n) for _, parts in states))
    shown = [n for n in largest if max(figure(parts, n) for _, parts in states) >= least][:24]
    lines = ["| mapping | " + " | ".join(label for label, _ in states) + " |",
             "|---|" + "---|" * len(states)]
    for n in shown:
        lines.append("| %s | %s |" % (n, " | ".join("%.2f" % (figure(parts, n) / 1024) for _, parts in states)))
    rest = [sum(p[column] for k, p in parts.items() if k not in shown) for _, parts in states]
    lines.append("| everything else | %s |" % " | ".join("%.2f" % (r / 1024) for r in rest))
    lines.append("| **%s** | %s |" % (total, " | ".join("**%.2f**" % (totals(parts)[column] / 1024)
                                                          for _, parts in states)))
    if column == 0:
        lines.append("| PSS | %s |" % " | ".join("%.2f" % (totals(parts)[1] / 1024) for _, parts in states))
    return "\n".join(lines)


def ratio_row(measure, ours, theirs, goal):
    return (measure, mib(ours), mib(theirs), "%.2f" % (ours / theirs), goal)


def footprint(session, args):
    """Start, memory shown and in the tray, and idle CPU: the table's rows and the breakdowns."""
    bare = os.path.join(BUILD, "bench/bare_window")
    client = os.path.join(STAGE, "orvane")
    rows = []
    # Start: process start to the first window shown, median of the rounds, the two alternating
    # so that a slow spell of the shared machine falls on both.
    bare_starts, client_starts = [], []
    for _ in range(args.rounds):
        bare_starts.append(start_time(session, bare, "Bare", session.user(False)))
        client_starts.append(start_time(session, client, "Orvane", session.user(False)))
    bare_start, client_start = statistics.median(bare_starts), statistics.median(client_starts)
    rows.append(("Start to window shown (median of %d)" % args.rounds, "%.0f ms" % (client_start * 1e3),
                 "%.0f ms" % (bare_start * 1e3), "%.2f" % (client_start / bare_start), "at most 1.2"))

    # The floor: the bare window shown and settled.
    env = session.user(False)
    proc = subprocess.Popen([bare], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    wait_for(lambda: window_shown(session.display, "Bare"))
    time.sleep(args.settle)
    bare_parts = memory_map(proc.pid)
    bare_rss, bare_pss, bare_anon = totals(bare_parts)
    proc.kill()
    proc.wait()

    # The signed-in client with its daemon running, the dashboard shown.
    env = session.user(True)
    proc = subprocess.Popen([client], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        record = env["ORVANE_SIM_RECORD"]
        if not wait_for(lambda: os.path.exists(record) and os.path.getsize(record) > 0, 30):
            raise RuntimeError("the client did not start its mining daemon")
        time.sleep(args.settle)
        shown_parts = memory_map(proc.pid)
        shown_rss, shown_pss, shown_anon = totals(shown_parts)
        rows.append(ratio_row("Anonymous, signed in, dashboard shown", shown_anon, bare_anon, "at most 2.0"))
        rows.append(ratio_row("RSS, signed in, dashboard shown", shown_rss, bare_rss, "at most 1.3"))
        rows.append(ratio_row("PSS, signed in, dashboard shown", shown_pss, bare_pss, ""))

        # Idle CPU while signed in (no poll falls in the window: the poll comes every 10 min).
        before = cpu_ticks(proc.pid)
        time.sleep(args.idle_seconds)
        used = (cpu_ticks(proc.pid) - before) / TICK
        cpu_row = ("Idle CPU over %d s" % args.idle_seconds, "%.3f %% of a core" % (100 * used / args.idle_seconds),
                   "", "", "under 0.1 %")
        # Still shown after that idle time: what its redraws (the mining line's minute) brought back.
        rows.append(ratio_row("Anonymous, dashboard shown, %d s later" % args.idle_seconds, anonymous(proc.pid),
                              bare_anon, "at most 2.0"))
        rows.append(ratio_row("RSS, dashboard shown, %d s later" % args.idle_seconds, status(proc.pid, "VmRSS"),
                              bare_rss, "at most 1.3"))

        # Closed to the tray.
        session.close_window("Orvane")
        if not wait_for(lambda: not window_shown(session.display, "Orvane"), 10):
            raise RuntimeError("the window did not go to the tray")
        time.sleep(8)
        tray_parts = memory_map(proc.pid)
        tray_rss, tray_pss, tray_anon = totals(tray_parts)
        rows.append(ratio_row("Anonymous, closed to the tray, 8 s later", tray_anon, bare_anon, "at most 1.5"))
        rows.append(ratio_row("RSS, closed to the tray, 8 s later", tray_rss, bare_rss, ""))

        # In the tray with its polls: the highest of each, sampled every second, so that a poll's
        # work is seen before the heap it used goes back.
        polls_before = session.polls()
        highest_anon, highest_rss = tray_anon, tray_rss
        highest_parts = tray_parts
        end = time.monotonic() + args.tray_minutes * 60
        while time.monotonic() < end:
            time.sleep(min(1, max(0.05, end - time.monotonic())))
            now = anonymous(proc.pid)
            if now > highest_anon:
                highest_anon, highest_parts = now, memory_map(proc.pid)
            highest_rss = max(highest_rss, status(proc.pid, "VmRSS"))
        polls = session.polls() - polls_before
        over = "in the tray over %g min (%d poll%s), highest" % (args.tray_minutes, polls, "" if polls == 1 else "s")
        rows.append(ratio_row("Anonymous " + over, highest_anon, bare_anon, "at most 1.5"))
        rows.append(ratio_row("RSS " + over, highest_rss, bare_rss, ""))
        rows.append(("Peak RSS of the run (VmHWM)", mib(status(proc.pid, "VmHWM")), "", "", ""))
        rows.append(cpu_row)
        end_client(env)
        proc.wait(timeout=10)
    finally:
        if proc.poll() is None:
            proc.kill()
            proc.wait()
    states = [("bare window shown", bare_parts), ("client shown", shown_parts),
              ("client in the tray", tray_parts), ("client in the tray, highest", highest_parts)]
    if args.keep_maps:
        os.makedirs(args.keep_maps, exist_ok=True)
        for label, parts in states:
            with open(os.path.join(args.keep_maps, label.replace(" ", "-").replace(",", "") + ".tsv"), "w") as f:
                for name, (rss, pss, anon) in sorted(parts.items(), key=lambda item: -item[1][2]):
                    f.write("%s\t%d\t%d\t%d\n" % (name, rss, pss, anon))
    return rows, {"anonymous": breakdown(states, 2, "Anonymous", 64), "resident": breakdown(states[:3], 0, "RSS", 256)}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--idle-seconds", type=int, default=60)
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("--settle", type=float, default=5, help="seconds a shown window settles before it is measured")
    parser.add_argument("--tray-minutes", type=float, default=11)
    parser.add_argument("--footprint-only", action="store_true")
    parser.add_argument("--no-build", action="store_true")
    parser.add_argument("--only", nargs="+", metavar="NAME")
    parser.add_argument("--keep-maps", metavar="DIR", help="writes each state's figures per mapping to DIR")
    args = parser.parse_args()
    if args.only:
        targets = {"load": ["load_bench", "orvane_daemon"], "sha1": ["sha1_bench"],
                   "output lines": ["output_lines_bench"], "inventory": ["inventory_bench"], "vdf": [],
                   "vdf wine gap": []}
        build(["stage_assets"] + [t for name in args.only for t in targets[name]])
        replace_sections(run_micro([b for b in micro_benchmarks() if b[0] in args.only]))
        print(open(RESULTS).read())
        return
    if args.no_build:
        pass
    elif args.footprint_only:
        build(["orvane", "app", "orvane_daemon", "stage_assets", "prefwriter", "bare_window"], with_vdf=False)
    else:
        build(["orvane", "app", "orvane_daemon", "stage_assets", "prefwriter", "bare_window", "load_bench",
               "sha1_bench", "output_lines_bench", "inventory_bench"])
    # A SIGTERM ends the run through the clean-up below, which takes the CA out of the store.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(1))
    session = Session()
    try:
        rows, memory_tables = footprint(session, args)
    finally:
        session.close()

    with open(RESULTS) as f:
        previous = f.read()
    # The closing note is written by hand; each run keeps it.
    note = re.search(r"\n## Closing note\n.*?(?=\n## |\Z)", previous, re.S)
    if args.footprint_only:
        kept = previous
        outputs = [(m.group(1), m.group(2)) for m in re.finditer(r"\n## ([^\n]+)\n\n```\n(.*?)\n```\n", kept, re.S)]
    else:
        outputs = run_micro(micro_benchmarks())

    machine = "%s, %d cores, %s, %.1f GiB RAM" % (
        cpu_model(), os.cpu_count(), platform.platform(), os.sysconf("SC_PAGE_SIZE") * os.sysconf("SC_PHYS_PAGES") / 2**30)
    with open(RESULTS, "w") as f:
        f.write("# Benchmark results\n\nWritten by `bench/run-all.py` on %s.\nMachine: %s.\n\n" %
                (time.strftime("%Y-%m-%d"), machine))
        f.write("The client is the release program built for an `https://` service on loopback, signed in with\n"
                "its daemon running, under Xvfb with openbox and trayer; the bare window is `bench/BareWindow.cpp`\n"
                "in the same session.\n\n")
        f.write("| measure | client | bare Qt window | ratio | goal |\n|---|---|---|---|---|\n")
        for row in rows:
            f.write("| %s |\n" % " | ".join(row))
        f.write("\n## Where the memory is\n\nThe process's own memory per mapping in MiB (`Anonymous` of "
                "`/proc/PID/smaps`): the heap, anonymous mappings, and the pages of each library that the "
                "process wrote to (relocations, data), in the states of the table above.\n\n%s\n\n"
                "Resident set per mapping in MiB, file pages included.\n\n%s\n"
                % (memory_tables["anonymous"], memory_tables["resident"]))
        if note:
            f.write(note.group(0).rstrip("\n") + "\n")
        for name, text in outputs:
            f.write(section(name, text))
    print(open(RESULTS).read())


def cpu_model():
    try:
        with open("/proc/cpuinfo") as f:
            match = re.search(r"model name\s*:\s*(.*)", f.read())
            return match.group(1).strip() if match else platform.processor()
    except OSError:
        return platform.processor()


if __name__ == "__main__":
    main()
