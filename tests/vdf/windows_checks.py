#!/usr/bin/env python3
"""Checks of the Windows module orvavdf.cp312-win_amd64.pyd, under Wine (no Windows CPython can be
had here). Prints one line per check and exits 1 when any fails.

- the module is a PE32+ DLL that exports PyInit_orvavdf alone and needs python312.dll, the GMP DLL
  beside it and system DLLs only; the GMP DLL needs system DLLs only;
- loaded as CPython 3.12 loads it, beside a stand-in python312.dll exporting the names the module
  imports, PyInit_orvavdf is found; without the stand-in, loading fails with error 126;
- pybind11's version check at import accepts 3.12 and refuses 3.11 and 3.13 with its message;
- vdf_check.exe (the module's computation, same sources, flags and 64-bit fix) prints what the
  Linux build prints (tests/vdf/vdf_check_expected.txt), line ends aside;
- with --installer, Orvane_Setup.exe /S installs them beside the daemon with their licence texts,
  and the installed files are the ones checked.
"""
import argparse
import os
import shutil
import struct
import subprocess
import sys
import tempfile
from pathlib import Path

MODULE = "orvavdf.cp312-win_amd64.pyd"
GMP = "libgmp-10.dll"
SYSTEM_DLLS = {"kernel32.dll", "msvcrt.dll"}
LICENCES = ["chiavdf-LICENSE", "pybind11-copyright", "gmp-COPYING.LESSERv3", "gmp-COPYINGv2",
            "gmp-COPYINGv3"]
MISMATCH = ("Python version mismatch: module was compiled for Python 3.12, but the interpreter version "
            "is incompatible: %s.")


class PeFile:
    """The headers, exports and imports of a PE file."""

    def __init__(self, path):
        data = Path(path).read_bytes()
        if data[:2] != b"MZ":
            raise ValueError("no MZ header")
        pe = struct.unpack_from("<I", data, 0x3C)[0]
        if data[pe:pe + 4] != b"PE\0\0":
            raise ValueError("no PE signature")
        self.machine, sections, _, _, _, optional_size, self.characteristics = struct.unpack_from(
            "<HHIIIHH", data, pe + 4)
        optional = pe + 24
        self.magic = struct.unpack_from("<H", data, optional)[0]
        self.is_pe32_plus = self.magic == 0x20B
        directories = optional + (112 if self.is_pe32_plus else 96)
        count = struct.unpack_from("<I", data, directories - 4)[0]
        self.directories = [struct.unpack_from("<II", data, directories + 8 * i) for i in range(count)]
        self.sections = []
        for i in range(sections):
            vsize, vaddr, rawsize, rawptr = struct.unpack_from("<IIII", data, optional + optional_size + 40 * i + 8)
            self.sections.append((vaddr, max(vsize, rawsize), rawptr))
        self.data = data
        self.exports = self._exports()
        self.imports = self._imports()

    def _offset(self, rva):
        for vaddr, size, rawptr in self.sections:
            if vaddr <= rva < vaddr + size:
                return rawptr + rva - vaddr
        raise ValueError("address %#x outside every section" % rva)

    def _string(self, rva):
        start = self._offset(rva)
        return self.data[start:self.data.index(b"\0", start)].decode("ascii")

    def _exports(self):
        rva, size = self.directories[0]
        if not size:
            return []
        table = self._offset(rva)
        names, names_rva = struct.unpack_from("<II", self.data, table + 24)[0], struct.unpack_from(
            "<I", self.data, table + 32)[0]
        return [self._string(struct.unpack_from("<I", self.data, self._offset(names_rva) + 4 * i)[0])
                for i in range(names)]

    def _imports(self):
        """{DLL name: [imported names]}"""
        rva, size = self.directories[1]
        imports = {}
        if not size:
            return imports
        entry = self._offset(rva)
        while True:
            lookup, _, _, name, first = struct.unpack_from("<IIIII", self.data, entry)
            if not name:
                return imports
            names = []
            thunk = self._offset(lookup or first)
            width, ordinal_bit = (8, 1 << 63) if self.is_pe32_plus else (4, 1 << 31)
            while True:
                value = int.from_bytes(self.data[thunk:thunk + width], "little")
                if not value:
                    break
                names.append("#%d" % (value & 0xFFFF) if value & ordinal_bit else self._string(value + 2))
                thunk += width
            imports[self._string(name)] = names
            entry += 20


class Checks:
    def __init__(self):
        self.failed = 0

    def check(self, description, passed, detail=""):
        print("%s %s%s" % ("ok  " if passed else "FAIL", description, "" if passed or not detail else ": " + detail),
              flush=True)
        if not passed:
            self.failed += 1
        return passed


class Wine:
    """A throw-away Wine prefix."""

    def __init__(self, folder):
        self.env = dict(os.environ, WINEPREFIX=str(folder), WINEDEBUG="-all", WINEDLLOVERRIDES="mscoree,mshtml=")
        subprocess.run(["wineboot", "-i"], env=self.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                       timeout=300)

    def run(self, program, *args, timeout=120):
        """(exit code, standard output with Unix line ends), or (None, what was printed) on time-out."""
        try:
            done = subprocess.run(["wine", str(program), *args], env=self.env, capture_output=True,
                                  timeout=timeout)
            return done.returncode, done.stdout.decode(errors="replace").replace("\r\n", "\n")
        except subprocess.TimeoutExpired as e:
            return None, (e.stdout or b"").decode(errors="replace").replace("\r\n", "\n")

    def close(self):
        subprocess.run(["wineserver", "-k"], env=self.env, stderr=subprocess.DEVNULL)


def windows_path(path):
    return "Z:" + str(Path(path).resolve()).replace("/", "\\")


def check_files(checks, module, gmp):
    try:
        pe = PeFile(module)
    except (OSError, ValueError) as e:
        checks.check("the module is a PE file", False, str(e))
        return
    checks.check("the module is PE32+ for x86-64, a DLL", pe.is_pe32_plus and pe.machine == 0x8664
                 and pe.characteristics & 0x2000, "magic %#x machine %#x" % (pe.magic, pe.machine))
    checks.check("it exports PyInit_orvavdf alone", pe.exports == ["PyInit_orvavdf"], "exports %s" % pe.exports)
    dlls = {name.lower() for name in pe.imports}
    checks.check("it imports python312.dll", "python312.dll" in dlls, "imports %s" % sorted(dlls))
    others = {d for d in dlls if d not in SYSTEM_DLLS | {"python312.dll", GMP.lower()}
              and not d.startswith("api-ms-win-")}
    checks.check("it needs nothing but python312.dll, %s and system DLLs" % GMP, not others,
                 "also %s" % sorted(others))
    gmp_dlls = {name.lower() for name in PeFile(gmp).imports}
    others = {d for d in gmp_dlls if d not in SYSTEM_DLLS and not d.startswith("api-ms-win-")}
    checks.check("%s needs system DLLs only" % GMP, not others, "also %s" % sorted(others))


def check_loading(checks, wine, work, module, gmp, standin, load_module):
    beside = work / "with-python"
    alone = work / "without-python"
    for folder in (beside, alone):
        folder.mkdir()
        for f in (module, gmp, load_module):
            shutil.copy(f, folder)
    shutil.copy(standin, beside / "python312.dll")

    code, out = wine.run(beside / Path(load_module).name, windows_path(beside / MODULE))
    checks.check("LoadLibrary beside a stand-in python312.dll finds PyInit_orvavdf",
                 code == 0 and "PyInit_orvavdf found\n" in out, "exit %s: %s" % (code, out.strip()))
    code, out = wine.run(alone / Path(load_module).name, windows_path(alone / MODULE))
    checks.check("without python312.dll LoadLibrary fails with error 126",
                 code == 1 and "LoadLibrary failed: error 126\n" in out, "exit %s: %s" % (code, out.strip()))

    for version in ("3.11.9 (main)", "3.13.0 (main)"):
        code, out = wine.run(beside / Path(load_module).name, windows_path(beside / MODULE), "--init", version)
        checks.check("PyInit_orvavdf refuses Python %s with pybind11's message" % version.split()[0],
                     code == 0 and "PyErr_Format: %s\n" % (MISMATCH % version) in out
                     and "returned NULL" in out, "exit %s: %s" % (code, out.strip()))
    code, out = wine.run(beside / Path(load_module).name, windows_path(beside / MODULE), "--init", "3.12.1 (main)")
    checks.check("PyInit_orvavdf accepts Python 3.12 and goes on to set the module up",
                 code == 3 and "PyErr_Format" not in out and "stand-in: " in out,
                 "exit %s: %s" % (code, out.strip()))


def check_computation(checks, wine, work, vdf_check, gmp, expected, timeout):
    folder = work / "vdf-check"
    folder.mkdir()
    for f in (vdf_check, gmp):
        shutil.copy(f, folder)
    code, out = wine.run(folder / Path(vdf_check).name, timeout=timeout)
    got, want = out.splitlines(), Path(expected).read_text().splitlines()
    differing = [i for i, (a, b) in enumerate(zip(got, want)) if a != b]
    detail = "%s; %d lines of %d" % ("no end within %d s" % timeout if code is None else "exit %s" % code,
                                     len(got), len(want))
    if differing:
        line = differing[0]
        detail += "; line %d is %r, expected %r" % (line + 1, got[line][:80], want[line][:80])
    checks.check("vdf_check.exe prints what the Linux build prints (GMP's 64-bit calls, a 1024-bit proof made, "
                 "verified, a changed byte and a wrong iteration count refused)",
                 code == 0 and got == want and out.endswith("\n"), detail)


def install(checks, wine, prefix, installer):
    """Installs silently as a user does; the daemon's folder in the installed client. The installer
    wants Windows 10 (1809) or later, and a new prefix says Windows 7."""
    subprocess.run(["winecfg", "-v", "win10"], env=wine.env, check=True, timeout=60)
    code, _ = wine.run(installer, "/S", timeout=300)
    installed = list(prefix.glob("drive_c/users/*/AppData/Local/Programs/Orvane/orvane.exe"))
    checks.check("Orvane_Setup.exe /S installs the client", code == 0 and len(installed) == 1, "exit %s" % code)
    root = installed[0].parent if installed else prefix / "missing"
    return root / "data/tessel_assets/assets/orvane_daemon"


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    where = parser.add_mutually_exclusive_group(required=True)
    where.add_argument("--module-dir", type=Path, help="the folder holding the module and GMP")
    where.add_argument("--installer", type=Path, help="Orvane_Setup.exe, to install them from")
    parser.add_argument("--vdf-check", type=Path, required=True)
    parser.add_argument("--expected", type=Path, required=True)
    parser.add_argument("--standin", type=Path, required=True, help="the stand-in python312.dll")
    parser.add_argument("--load-module", type=Path, required=True)
    parser.add_argument("--timeout", type=int, default=300, help="seconds vdf_check.exe may take")
    args = parser.parse_args()

    checks = Checks()
    with tempfile.TemporaryDirectory(prefix="orvavdf-wine-") as temporary:
        work = Path(temporary)
        wine = Wine(work / "prefix")
        try:
            folder = args.module_dir or install(checks, wine, work / "prefix", args.installer)
            module, gmp = folder / MODULE, folder / GMP
            if not checks.check("%s and %s lie in %s" % (MODULE, GMP, folder), module.exists() and gmp.exists()):
                return 1
            if args.installer:
                missing = [f for f in LICENCES if not (folder / "orvavdf-licenses" / f).exists()]
                checks.check("their licence texts lie beside them in orvavdf-licenses", not missing,
                             "missing %s" % missing)
            check_files(checks, module, gmp)
            check_loading(checks, wine, work, module, gmp, args.standin, args.load_module)
            check_computation(checks, wine, work, args.vdf_check, gmp, args.expected, args.timeout)
        finally:
            wine.close()
    return 1 if checks.failed else 0


if __name__ == "__main__":
    sys.exit(main())
