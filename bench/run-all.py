#!/usr/bin/env python3
"""Runs every benchmark and writes the table to bench/results.md.

Footprint, start and idle CPU are measured on the real program under Xvfb, signed in against the
development service with the simulated daemon, against a bare Qt Widgets window as the floor.
Then the load benchmark and the micro-benchmarks run. Needs what tools/install-deps.sh installs.
The daemon's VDF module is measured too where its source release lies beside the clone.
Usage: bench/run-all.py [--idle-seconds N] [--rounds N] [--only NAME ...]
--only runs just the named benchmarks of the sections below the table (load, sha1, output lines,
inventory, vdf) and replaces only their sections in bench/results.md.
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


def build(targets):
    vdf = ["-DORVANE_VDF_SOURCE=" + VDF_SOURCE] if os.path.exists(VDF_SOURCE) else []
    run(["cmake", "-S", ROOT, "-B", BUILD, "-G", "Ninja", "-DCMAKE_BUILD_TYPE=Release", "-DORVANE_TESTS=ON",
         "-DORVANE_SERVICE_URL=http://127.0.0.1:%d" % PORT] + vdf, stdout=subprocess.DEVNULL)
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


class Session:
    def __init__(self):
        self.tmp = tempfile.mkdtemp(prefix="orvane-bench-")
        # -displayfd: the server picks a free display and says which once it is ready.
        # -noreset: the server must not reset when its last client leaves, or a program that
        # connects during the reset is refused (each measured start is such a client).
        self.xvfb = subprocess.Popen(["Xvfb", "-displayfd", "1", "-screen", "0", "1600x1000x24", "-nolisten", "tcp",
                                      "-noreset"],
                                     stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        self.display = ":" + self.xvfb.stdout.readline().strip()
        scenario = os.path.join(self.tmp, "scenario.json")
        with open(scenario, "w") as f:
            f.write('{"accounts": {"ann": "orv-key-7f3a"}, "endpoints": [["127.0.0.1", 9000]],'
                    ' "data": {"count": 3, "eventcount": 0, "crystal": 12.5, "invitee": 1,'
                    ' "moreonline": 1, "morepeople": 1, "morespace": 2, "addspace": 0},'
                    ' "news": null, "update": null}')
        self.service = subprocess.Popen([sys.executable, os.path.join(ROOT, "tools/devservice/devservice.py"),
                                         "--quiet", "--port", str(PORT), "--scenario", scenario],
                                        stdout=subprocess.PIPE, text=True)
        self.service.stdout.readline()
        time.sleep(0.5)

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
            run([os.path.join(BUILD, "tests/prefwriter"), "--sign-in", home + "/data/Orvane",
                 home + "/config/Orvane/seal.key", "ann", "orv-key-7f3a"], env=env)
        return env

    def close(self):
        for p in (self.service, self.xvfb):
            p.terminate()
            p.wait()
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


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--idle-seconds", type=int, default=60)
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("--only", nargs="+", metavar="NAME")
    args = parser.parse_args()
    if args.only:
        targets = {"load": ["load_bench", "orvane_daemon"], "sha1": ["sha1_bench"],
                   "output lines": ["output_lines_bench"], "inventory": ["inventory_bench"], "vdf": []}
        build(["stage_assets"] + [t for name in args.only for t in targets[name]])
        replace_sections(run_micro([b for b in micro_benchmarks() if b[0] in args.only]))
        print(open(RESULTS).read())
        return
    build(["orvane", "app", "orvane_daemon", "stage_assets", "prefwriter", "bare_window", "load_bench",
           "sha1_bench", "output_lines_bench", "inventory_bench"])
    bare = os.path.join(BUILD, "bench/bare_window")
    client = os.path.join(STAGE, "orvane")
    rows = []
    session = Session()
    try:
        # Start: process start to the first window shown, median of the rounds.
        bare_start = statistics.median(start_time(session, bare, "Bare", session.user(False))
                                       for _ in range(args.rounds))
        client_start = statistics.median(start_time(session, client, "Orvane", session.user(False))
                                         for _ in range(args.rounds))
        rows.append(("Start to window shown", "%.0f ms" % (client_start * 1e3), "%.0f ms" % (bare_start * 1e3),
                     "%.2f" % (client_start / bare_start), "at most 1.5"))

        # Footprint: the bare window settled, and the signed-in client with its daemon running.
        env = session.user(False)
        proc = subprocess.Popen([bare], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        wait_for(lambda: window_shown(session.display, "Bare"))
        time.sleep(3)
        bare_rss, bare_peak = status(proc.pid, "VmRSS"), status(proc.pid, "VmHWM")
        proc.kill()
        proc.wait()

        env = session.user(True)
        proc = subprocess.Popen([client], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
        record = env["ORVANE_SIM_RECORD"]
        if not wait_for(lambda: os.path.exists(record) and os.path.getsize(record) > 0, 30):
            raise RuntimeError("the client did not start its mining daemon")
        time.sleep(3)
        rss, peak = status(proc.pid, "VmRSS"), status(proc.pid, "VmHWM")
        rows.append(("Idle RSS, signed in", "%.1f MB" % (rss / 1024), "%.1f MB" % (bare_rss / 1024),
                     "%.2f" % (rss / bare_rss), "at most 1.5"))
        rows.append(("Peak RSS, signed in", "%.1f MB" % (peak / 1024), "%.1f MB" % (bare_peak / 1024),
                     "%.2f" % (peak / bare_peak), "at most 1.5"))

        # Idle CPU while signed in (no poll falls in the window: the poll comes every 10 min).
        before = cpu_ticks(proc.pid)
        time.sleep(args.idle_seconds)
        used = (cpu_ticks(proc.pid) - before) / TICK
        rows.append(("Idle CPU over %d s" % args.idle_seconds, "%.3f %% of a core" % (100 * used / args.idle_seconds),
                     "", "", "under 0.1 %"))
        end_client(env)
        proc.wait(timeout=10)
    finally:
        session.close()

    outputs = run_micro(micro_benchmarks())

    machine = "%s, %d cores, %s, %.1f GiB RAM" % (
        cpu_model(), os.cpu_count(), platform.platform(), os.sysconf("SC_PAGE_SIZE") * os.sysconf("SC_PHYS_PAGES") / 2**30)
    with open(RESULTS, "w") as f:
        f.write("# Benchmark results\n\nWritten by `bench/run-all.py` on %s.\nMachine: %s.\n\n" %
                (time.strftime("%Y-%m-%d"), machine))
        f.write("| measure | client | bare Qt window | ratio | goal |\n|---|---|---|---|---|\n")
        for row in rows:
            f.write("| %s |\n" % " | ".join(row))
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
