#!/usr/bin/env python3
"""Which part of the Windows prover's gap under Wine is GMP's or Wine's: bench/GmpLoop.c (the GMP
calls of a class-group squaring, temporaries made and freed through the C run time's heap and
through free lists of its own, and a plain integer loop) built for Linux against the system's
GMP and for Windows against the SDK's libgmp-10.dll, both GMP 6.2.1 built with --enable-fat, run
alternating, best of the rounds. Where a loop runs at the same speed in both builds, that part
costs the Windows prover nothing; where the temporaries run slower under Wine and the free lists
do not, Wine's heap is the cost, and a prover that gives GMP such lists wins it back.

Usage: bench/vdf_wine_gap.py [--sdk DIR] [--iterations N] [--rounds N]
"""
import argparse
import os
import re
import shutil
import subprocess
import tempfile
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
MEASURE = re.compile(r"^(\w+) (\d+) iterations in ([0-9.]+) s", re.M)


def seconds(command, env=None):
    out = subprocess.run(command, check=True, capture_output=True, text=True, env=env).stdout
    found = {name: float(time) for name, _, time in MEASURE.findall(out)}
    if set(found) != {"gmp", "allocating", "cached", "integer"}:
        raise RuntimeError("%s printed %r" % (command[0], out))
    return found


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--sdk", type=Path, default=Path.home() / ".cache/orvane/win-sdk-6.4.2-r1/prefix")
    parser.add_argument("--iterations", type=int, default=100000)
    parser.add_argument("--rounds", type=int, default=5)
    args = parser.parse_args()
    source = ROOT / "bench/GmpLoop.c"
    with tempfile.TemporaryDirectory(prefix="vdf-wine-gap-") as folder:
        folder = Path(folder)
        linux, windows = folder / "gmp_loop", folder / "gmp_loop.exe"
        subprocess.run(["gcc", "-O2", "-o", linux, source, "-lgmp"], check=True)
        subprocess.run(["x86_64-w64-mingw32-gcc-posix", "-O2", "-I", args.sdk / "include", "-o", windows, source,
                        "-L", args.sdk / "lib", "-lgmp"], check=True)
        shutil.copy(args.sdk / "bin/libgmp-10.dll", folder)
        env = dict(os.environ, WINEPREFIX=str(folder / "prefix"), WINEDEBUG="-all",
                   WINEDLLOVERRIDES="mscoree,mshtml=")
        subprocess.run(["wineboot", "-i"], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            runs = {"linux": [], "windows": []}
            for _ in range(args.rounds):  # alternating, so that a busy spell hits both
                runs["linux"].append(seconds([str(linux), str(args.iterations)]))
                runs["windows"].append(seconds(["wine", str(windows), str(args.iterations)], env))
        finally:
            subprocess.run(["wineserver", "-k"], env=env, stderr=subprocess.DEVNULL)
    best = {system: {part: min(r[part] for r in rounds) for part in ("gmp", "allocating", "cached", "integer")}
            for system, rounds in runs.items()}
    print("loop            %d iterations, best of %d, alternating" % (args.iterations, args.rounds))
    for part, label in (("gmp", "GMP calls"), ("allocating", "temporaries"),
                        ("cached", "free lists"), ("integer", "integer loop")):
        print("%-15s Linux %.3f s, Windows under Wine %.3f s, ratio %.3f  (Linux time / Wine time)"
              % (label, best["linux"][part], best["windows"][part], best["linux"][part] / best["windows"][part]))


if __name__ == "__main__":
    main()
