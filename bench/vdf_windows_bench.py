#!/usr/bin/env python3
"""Proving speed of the Windows build of chiavdf under Wine beside the Linux build's: vdf_check
--bench of each build (the module's prove at 1024 bits, from the same sources and flags; the
Windows one with vdf/Gmp64.h and the SDK's GMP), alternating, best of the rounds. Wine adds its own
cost, so this is a figure to watch, not a goal.

Usage: bench/vdf_windows_bench.py LINUX_VDF_CHECK WINDOWS_BUILD [--iterations N] [--rounds N]
LINUX_VDF_CHECK is a Linux build's vdf/vdf_check (a test build with ORVANE_VDF_SOURCE); WINDOWS_BUILD
a Windows build folder made with ORVANE_VDF_SOURCE (tools/check-windows-vdf.sh builds vdf_check.exe).
"""
import argparse
import os
import re
import shutil
import subprocess
import tempfile
from pathlib import Path

MEASURE = re.compile(r"^(\d+) iterations in ([0-9.]+) s")


def seconds(command, env=None):
    out = subprocess.run(command, check=True, capture_output=True, text=True, env=env).stdout
    match = MEASURE.match(out)
    if not match:
        raise RuntimeError("%s printed %r" % (command[0], out))
    return float(match.group(2))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("linux")
    parser.add_argument("windows_build", type=Path)
    parser.add_argument("--iterations", type=int, default=200000)
    parser.add_argument("--rounds", type=int, default=5)
    args = parser.parse_args()
    with tempfile.TemporaryDirectory(prefix="vdf-windows-bench-") as folder:
        folder = Path(folder)
        shutil.copy(args.windows_build / "vdf/vdf_check.exe", folder)
        shutil.copy(args.windows_build / "stage/data/tessel_assets/assets/orvane_daemon/libgmp-10.dll", folder)
        env = dict(os.environ, WINEPREFIX=str(folder / "prefix"), WINEDEBUG="-all",
                   WINEDLLOVERRIDES="mscoree,mshtml=")
        subprocess.run(["wineboot", "-i"], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            linux, windows = [], []
            for _ in range(args.rounds):  # alternating, so that a busy spell hits both
                linux.append(seconds([args.linux, "--bench", str(args.iterations)]))
                windows.append(seconds(["wine", str(folder / "vdf_check.exe"), "--bench", str(args.iterations)], env))
        finally:
            subprocess.run(["wineserver", "-k"], env=env, stderr=subprocess.DEVNULL)
    print("prove           %d iterations, 1024-bit discriminant, best of %d" % (args.iterations, args.rounds))
    print("Linux build     %.0f iterations/s" % (args.iterations / min(linux)))
    print("Windows, Wine   %.0f iterations/s" % (args.iterations / min(windows)))
    print("ratio           %.3f  (Windows under Wine / Linux; a figure to watch, no goal)"
          % (min(linux) / min(windows)))


if __name__ == "__main__":
    main()
