#!/usr/bin/env python3
"""Checks the ubedit tool against checked-in goldens.

usage: ubedit_check.py UBEDIT SCRAMBLE FIXTURE_DIR GOLDEN_DIR

- `ubedit dump` of FIXTURE_DIR/ubedit.dat gives ubedit.dump on standard output
  and the log lines of ubedit.log on standard error;
- the same file scrambled by `scramble ubedit`, and scrambled here by a plain
  repeating XOR with the edit definitions' key, dumps the same, and both
  scrambled copies are byte-equal;
- `ubedit box` gives the field numbers of the box names below, with the log
  line each lookup must write.
"""
import os
import subprocess
import sys
import tempfile

# The fixed 15-character key of ubedit.dat (claims/shell scrambler.h).
KEY = b"Ub9e#Kq2!vR7m@Z"

BOXES = [
    ("42", "98", ""),
    ("box42", "98", ""),
    ("58", "303", "WARNING: Field box number '58' not found in ub_box_map. Using first field "
                  "with same box number, which is '58a'. Better to modify edit to use the real "
                  "one, see box_ub.\n"),
    ("BOX42", "371", "ERROR: Field 'BOX42' not found in ub_box_map.Using remarks field!\n"),
    ("", "375", ""),
    ("50c", "284", ""),
    ("99", "371", "ERROR: Field '99' not found in ub_box_map.Using remarks field!\n"),
]


def run(args):
    return subprocess.run(args, capture_output=True, check=False)


def xor(data):
    return bytes(b ^ KEY[i % len(KEY)] for i, b in enumerate(data))


def main():
    ubedit, scramble, data, goldens = sys.argv[1], sys.argv[2], sys.argv[3], sys.argv[4]
    failures = []
    with open(os.path.join(goldens, "ubedit.dump"), "rb") as f:
        golden_dump = f.read()
    with open(os.path.join(goldens, "ubedit.log"), "rb") as f:
        golden_log = f.read()
    with open(os.path.join(data, "ubedit.dat"), "rb") as f:
        plain = f.read()

    result = run([ubedit, "dump", data])
    if result.returncode != 0:
        failures.append("dump of the plain file exited with %d" % result.returncode)
    if result.stdout != golden_dump:
        failures.append("dump of the plain file differs from ubedit.dump")
    if result.stderr != golden_log:
        failures.append("log of the plain file differs from ubedit.log:\n" +
                        result.stderr.decode(errors="replace"))

    with tempfile.TemporaryDirectory() as tool_dir, tempfile.TemporaryDirectory() as own_dir:
        tool_copy = os.path.join(tool_dir, "ubedit.dat")
        result = run([scramble, "ubedit", os.path.join(data, "ubedit.dat"), tool_copy])
        if result.returncode != 0:
            failures.append("scramble ubedit exited with %d" % result.returncode)
        with open(os.path.join(own_dir, "ubedit.dat"), "wb") as f:
            f.write(xor(plain))
        with open(tool_copy, "rb") as f:
            scrambled = f.read()
        if scrambled != xor(plain):
            failures.append("scramble ubedit differs from the XOR with the edit definitions key")
        if scrambled[:1] == b'"':
            failures.append("the scrambled copy still begins with a double quote")
        for label, directory in (("tool", tool_dir), ("own", own_dir)):
            result = run([ubedit, "dump", directory])
            if result.stdout != golden_dump:
                failures.append("dump of the %s-scrambled copy differs from ubedit.dump" % label)
            if result.stderr != golden_log:
                failures.append("log of the %s-scrambled copy differs from ubedit.log" % label)

    for name, number, log in BOXES:
        result = run([ubedit, "box", name])
        if result.stdout.decode() != number + "\n":
            failures.append("box %r gave %r, expected %s" % (name, result.stdout, number))
        if result.stderr.decode() != log:
            failures.append("box %r logged %r" % (name, result.stderr))

    for failure in failures:
        print("FAIL:", failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
