#!/usr/bin/env python3
"""Proving speed of the daemon's module orvavdf against the same chiavdf source compiled by hand
with the flags of upstream's release build, so that a flag lost in our CMake code shows.

Usage: bench/vdf_bench.py ORVAVDF_FILE CHIAVDF_SOURCE [--iterations N] [--rounds N]
ORVAVDF_FILE is the built module; CHIAVDF_SOURCE the folder its sources were unpacked to (the
build's vdf/chiavdf-source/chiavdf-<version>) or a chiavdf source tree.
"""
import argparse
import os
import subprocess
import sys
import sysconfig
import tempfile

GENERATOR = "b'\\x08' + bytes(99)"
MEASURE = """
import sys, time
sys.path.insert(0, sys.argv[1])
module = __import__(sys.argv[2])
iterations = int(sys.argv[3])
began = time.perf_counter()
module.prove(b"orvane bench", %s, 1024, iterations)
print(time.perf_counter() - began)
""" % GENERATOR


def build_reference(source, folder):
    """chiavdf's binding as upstream's release build makes it (CMake Release with pybind11's
    module defaults): -O3 -DNDEBUG, gnu++17, LTO, hidden visibility, GMP and gmpxx, -pthread."""
    src = os.path.join(source, "src")
    target = os.path.join(folder, "chiavdf" + sysconfig.get_config_var("EXT_SUFFIX"))
    flags = ["-O3", "-DNDEBUG", "-fPIC", "-flto", "-fno-fat-lto-objects", "-fvisibility=hidden"]
    lzcnt = os.path.join(folder, "lzcnt.o")
    subprocess.run(["gcc", *flags, "-c", os.path.join(src, "refcode/lzcnt.c"), "-o", lzcnt], check=True)
    subprocess.run(["g++", *flags, "-std=gnu++17", "-shared", "-I" + src,
                    "-I" + sysconfig.get_paths()["include"], os.path.join(src, "python_bindings/fastvdf.cpp"),
                    lzcnt, "-o", target, "-lgmpxx", "-lgmp", "-pthread"], check=True)
    return target


def seconds(module_file, name, iterations):
    out = subprocess.run([sys.executable, "-c", MEASURE, os.path.dirname(module_file), name, str(iterations)],
                         check=True, capture_output=True, text=True).stdout
    return float(out)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("orvavdf")
    parser.add_argument("source")
    parser.add_argument("--iterations", type=int, default=200000)
    parser.add_argument("--rounds", type=int, default=5)
    args = parser.parse_args()
    with tempfile.TemporaryDirectory(prefix="vdf-bench-") as folder:
        reference = build_reference(args.source, folder)
        ours, theirs = [], []
        for _ in range(args.rounds):  # alternating, so that a busy spell hits both
            ours.append(seconds(args.orvavdf, "orvavdf", args.iterations))
            theirs.append(seconds(reference, "chiavdf", args.iterations))
    best_ours, best_theirs = min(ours), min(theirs)
    print("prove           %d iterations, 1024-bit discriminant, best of %d" % (args.iterations, args.rounds))
    print("orvavdf         %.0f iterations/s" % (args.iterations / best_ours))
    print("g++ reference   %.0f iterations/s" % (args.iterations / best_theirs))
    print("ratio           %.3f  (goal >= 0.95)" % (best_theirs / best_ours))


if __name__ == "__main__":
    main()
