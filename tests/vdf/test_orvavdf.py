"""The daemon's VDF module orvavdf, as built by this project, loaded into the interpreter it was
built for (CTest puts its folder on PYTHONPATH and runs this file with that interpreter)."""
import glob
import importlib.machinery
import json
import os
import shutil
import subprocess
import sys
import threading
import time
import unittest

import orvavdf

FUNCTIONS = {"create_discriminant", "verify_wesolowski", "verify_n_wesolowski", "prove",
             "verify_n_wesolowski_with_b", "get_b_from_n_wesolowski"}
FORM = 100  # bytes of one serialised class-group element, whatever the discriminant's size
GENERATOR = b"\x08" + bytes(FORM - 1)  # the element (2, 1) in its serialised form


def accepted(verify, *args):
    """A verifier's answer, where raising (the binding's answer to bytes that are no element at
    all) counts as not accepted."""
    try:
        return verify(*args)
    except RuntimeError:
        return False


class ModuleTest(unittest.TestCase):
    def test_is_chiavdf_under_the_name_orvavdf(self):
        self.assertEqual(orvavdf.__name__, "chiavdf")
        self.assertEqual(orvavdf.__doc__, "Chia proof of time")
        public = {name for name in dir(orvavdf) if not name.startswith("_")}
        self.assertEqual(public, FUNCTIONS)
        self.assertTrue(all(callable(getattr(orvavdf, name)) for name in FUNCTIONS))
        # Loaded from the file named for this interpreter: PyInit_orvavdf was found in it.
        self.assertEqual(os.path.basename(orvavdf.__file__),
                         "orvavdf" + importlib.machinery.EXTENSION_SUFFIXES[0])


class DiscriminantTest(unittest.TestCase):
    def test_deterministic_per_challenge_and_of_the_asked_size(self):
        for bits in (512, 1024):
            with self.subTest(bits=bits):
                first = orvavdf.create_discriminant(b"challenge-a", bits)
                self.assertEqual(orvavdf.create_discriminant(b"challenge-a", bits), first)
                self.assertNotEqual(orvavdf.create_discriminant(b"challenge-b", bits), first)
                d = int(first, 0)
                self.assertLess(d, 0)
                self.assertEqual((-d).bit_length(), bits)
                self.assertEqual(d % 8, 1)  # the discriminant of a class group: 1 mod 8


class ProofTest(unittest.TestCase):
    BITS = 512
    ITERATIONS = 2000
    CHALLENGE = bytes(range(32))

    @classmethod
    def setUpClass(cls):
        cls.d = orvavdf.create_discriminant(cls.CHALLENGE, cls.BITS)
        cls.blob = orvavdf.prove(cls.CHALLENGE, GENERATOR, cls.BITS, cls.ITERATIONS)

    def verify_both(self, blob, iterations):
        y, proof = blob[:FORM], blob[FORM:]
        return (accepted(orvavdf.verify_wesolowski, self.d, GENERATOR, y, proof, iterations),
                accepted(orvavdf.verify_n_wesolowski, self.d, GENERATOR, blob, iterations, self.BITS, 0))

    def test_a_proof_is_accepted(self):
        self.assertEqual(len(self.blob), 2 * FORM)  # the output element, then the proof
        self.assertEqual(self.verify_both(self.blob, self.ITERATIONS), (True, True))

    def test_another_iteration_count_is_not_accepted(self):
        for iterations in (self.ITERATIONS - 1, self.ITERATIONS + 1, 2 * self.ITERATIONS):
            with self.subTest(iterations=iterations):
                self.assertEqual(self.verify_both(self.blob, iterations), (False, False))

    def test_a_changed_byte_is_not_accepted(self):
        for at in (1, 40, FORM - 1, FORM + 1, FORM + 40, 2 * FORM - 1):
            with self.subTest(at=at):
                changed = bytearray(self.blob)
                changed[at] ^= 0x01
                self.assertEqual(self.verify_both(bytes(changed), self.ITERATIONS), (False, False))

    def test_bytes_that_are_no_element_raise(self):
        # The binding's behaviour, kept: bytes that do not deserialise to a reduced form are an
        # error (RuntimeError), not False; only a blob of the wrong length is answered False.
        flipped = bytearray(self.blob)
        flipped[FORM + 1] ^= 0x01
        flipped = bytes(flipped)
        cases = (("changed proof", self.blob[:FORM], flipped[FORM:], "Deserializing compressed form failed"),
                 ("short proof", self.blob[:FORM], self.blob[FORM:-1], "Deserializing compressed form failed"),
                 ("zero proof", self.blob[:FORM], bytes(FORM), "Invalid form"))
        for name, y, proof, message in cases:
            with self.subTest(name):
                with self.assertRaisesRegex(RuntimeError, message):
                    orvavdf.verify_wesolowski(self.d, GENERATOR, y, proof, self.ITERATIONS)
        with self.assertRaisesRegex(RuntimeError, "Deserializing compressed form failed"):
            orvavdf.verify_n_wesolowski(self.d, GENERATOR, flipped, self.ITERATIONS, self.BITS, 0)
        self.assertFalse(orvavdf.verify_n_wesolowski(self.d, GENERATOR, self.blob[:-1], self.ITERATIONS,
                                                     self.BITS, 0))

    def test_b_from_the_proof_gives_back_its_output(self):
        b = orvavdf.get_b_from_n_wesolowski(self.d, GENERATOR, self.blob, self.ITERATIONS, 0)
        ok, y = orvavdf.verify_n_wesolowski_with_b(self.d, b, GENERATOR, self.blob[FORM:], self.ITERATIONS, 0)
        self.assertTrue(ok)
        self.assertEqual(y, self.blob[:FORM])
        for wrong_b, iterations in ((str(int(b, 0) + 2), self.ITERATIONS), (b, self.ITERATIONS + 1)):
            with self.subTest(b=wrong_b, iterations=iterations):
                self.assertEqual(orvavdf.verify_n_wesolowski_with_b(
                    self.d, wrong_b, GENERATOR, self.blob[FORM:], iterations, 0), (False, b""))


class InterpreterLockTest(unittest.TestCase):
    def test_other_threads_run_while_proving(self):
        count = 0
        stop = threading.Event()

        def counter():
            nonlocal count
            while not stop.is_set():
                count += 1

        thread = threading.Thread(target=counter)
        thread.start()
        try:
            time.sleep(0.2)  # the counter's pace with the lock free
            start, began = count, time.monotonic()
            time.sleep(0.2)
            pace = (count - start) / (time.monotonic() - began)

            before, began = count, time.monotonic()
            orvavdf.prove(b"lock", GENERATOR, 1024, 30000)
            during, took = count - before, time.monotonic() - began
        finally:
            stop.set()
            thread.join()
        self.assertGreater(took, 0.05, "the proof was too quick to show anything")
        # A lock held through the proof leaves the counter one switch interval (5 ms) at most.
        self.assertGreater(during, 0.2 * pace * took,
                           "counted %d during %.3f s of proving, %.0f/s when idle" % (during, took, pace))


def other_interpreters():
    """CPython interpreters of other versions on this machine: python3.N on PATH, and those a
    version manager (pyenv) keeps. Shims that do not run are left out."""
    here = "%d.%d" % sys.version_info[:2]
    candidates = [shutil.which("python3.%d" % minor) for minor in range(6, 20)]
    pyenv = shutil.which("pyenv")
    if pyenv:
        # Its shims run only the one version it is set to (and slowly): ask its versions instead.
        root = subprocess.run([pyenv, "root"], capture_output=True, text=True).stdout.strip()
        shims = os.path.join(root, "shims") + os.sep
        candidates = [path for path in candidates if path and not path.startswith(shims)]
        candidates += sorted(glob.glob(os.path.join(root, "versions", "*", "bin", "python3")))
    found = {}
    for path in filter(None, candidates):
        probe = subprocess.run([path, "-c", "import sys; print(sys.implementation.name, '%d.%d' % sys.version_info[:2])"],
                               capture_output=True, text=True)
        fields = probe.stdout.split()
        if probe.returncode == 0 and len(fields) == 2 and fields[0] == "cpython" and fields[1] != here:
            found.setdefault(fields[1], path)
    return found


IMPORT_ELSEWHERE = """
import importlib.machinery, importlib.util, json, sys
loader = importlib.machinery.ExtensionFileLoader("orvavdf", sys.argv[1])
try:
    importlib.util.module_from_spec(importlib.util.spec_from_loader("orvavdf", loader))
    print(json.dumps(["imported", sys.version]))
except ImportError as error:
    print(json.dumps([str(error), sys.version]))
"""


class OtherPythonTest(unittest.TestCase):
    def test_another_python_version_refuses_the_module(self):
        interpreters = other_interpreters()
        if not interpreters:
            self.skipTest("no CPython of another version here (Debian 12 packages only 3.11)")
        compiled = "%d.%d" % sys.version_info[:2]
        checked = 0
        for version, path in sorted(interpreters.items()):
            with self.subTest(version=version):
                out = subprocess.run([path, "-c", IMPORT_ELSEWHERE, orvavdf.__file__],
                                     capture_output=True, text=True, check=True).stdout
                error, runtime = json.loads(out)
                self.assertNotEqual(error, "imported")
                if "undefined symbol" in error:
                    # The dynamic loader refuses before the module's own check runs: the newer
                    # interpreter dropped a function that a 3.11 module calls.
                    continue
                self.assertEqual(error, "Python version mismatch: module was compiled for Python %s, but the "
                                 "interpreter version is incompatible: %s." % (compiled, runtime))
                checked += 1
        if not checked:
            self.skipTest("no other interpreter got as far as the module's version check")


if __name__ == "__main__":
    unittest.main()
