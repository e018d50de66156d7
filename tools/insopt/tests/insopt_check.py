#!/usr/bin/env python3
"""Runs insopt over fixture practices and compares its output with goldens.

The fixtures are kept as plain text; this check stores them the way the
program expects, scrambled with the options key by its own XOR, and also
checks the scramble tool against that XOR.

usage: insopt_check.py INSOPT SCRAMBLE DATADIR
"""
import os
import subprocess
import sys
import tempfile

KEY = b"Cx7q#"


def xor(data):
    return bytes(b ^ KEY[i % len(KEY)] for i, b in enumerate(data))


def run(insopt, practice):
    p = subprocess.run([insopt, practice], stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=120)
    return p.returncode, p.stdout.decode("latin-1")


def main():
    insopt, scramble, data = sys.argv[1:4]
    failures = []
    with tempfile.TemporaryDirectory() as tmp:
        for case, code in (("good", 0), ("bad", 1)):
            practice = os.path.join(tmp, case)
            os.mkdir(practice)
            with open(os.path.join(data, case + ".opt"), "rb") as f:
                plain = f.read()
            with open(os.path.join(practice, "insUb92.opt"), "wb") as f:
                f.write(xor(plain))
            with open(os.path.join(data, case + ".golden"), "rb") as f:
                golden = f.read().decode("latin-1")
            got_code, out = run(insopt, practice)
            if got_code != code:
                failures.append("%s: exit %d, expected %d" % (case, got_code, code))
            if out != golden:
                failures.append("%s: output differs\n--- got\n%s--- expected\n%s" % (case, out, golden))
            boxes = [l for l in out.splitlines() if not l.startswith(("file ", "insurance "))]
            if len(boxes) != len(set(boxes)):
                failures.append("%s: a message was shown more than once" % case)
            # Nothing but the options file is written into the practice.
            if os.listdir(practice) != ["insUb92.opt"]:
                failures.append("%s: practice changed: %s" % (case, os.listdir(practice)))

        # A practice without the file.
        empty = os.path.join(tmp, "empty")
        os.mkdir(empty)
        got_code, out = run(insopt, empty)
        if got_code != 1 or not out.startswith("Could not open file <insUb92.opt> in %s!\n" % empty):
            failures.append("missing file: exit %d, output %r" % (got_code, out))

        # The scramble tool agrees with the XOR, and twice gives the input back.
        source = os.path.join(data, "good.opt")
        once = os.path.join(tmp, "once")
        twice = os.path.join(tmp, "twice")
        for args in ([scramble, "options", source, once], [scramble, "options", once, twice]):
            if subprocess.run(args, timeout=120).returncode != 0:
                failures.append("scramble failed: %s" % args)
        with open(source, "rb") as f:
            plain = f.read()
        with open(once, "rb") as f:
            if f.read() != xor(plain):
                failures.append("scramble options differs from the XOR with the options key")
        with open(twice, "rb") as f:
            if f.read() != plain:
                failures.append("scrambling twice did not restore the input")
        if subprocess.run([scramble, "nosuchrole", source, once], stderr=subprocess.DEVNULL).returncode != 2:
            failures.append("scramble accepted an unknown role")

    for f in failures:
        print(f)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
