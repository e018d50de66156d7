#!/usr/bin/env python3
"""Writes the bundled sample practice again from its description into a
temporary folder and compares it with the checked-in folder, byte for byte:
the same files (its README.txt aside), the same bytes in each.

usage: sample_practice_check.py SCRAMBLE WRITER DESCRIPTION SAMPLE
"""
import filecmp
import os
import subprocess
import sys
import tempfile

LEFT_ASIDE = {"README.txt"}


def files_under(top):
    found = set()
    for root, dirs, names in os.walk(top):
        dirs[:] = [d for d in dirs if d != "__pycache__"]
        for name in names:
            rel = os.path.relpath(os.path.join(root, name), top)
            if rel not in LEFT_ASIDE:
                found.add(rel)
    return found


def main(argv):
    if len(argv) != 5:
        print(__doc__, file=sys.stderr)
        return 2
    scramble, writer, description, sample = argv[1:]
    failures = []
    with tempfile.TemporaryDirectory(prefix="corvix-sample-") as root:
        fresh = os.path.join(root, "practice")
        subprocess.run([sys.executable, "-B", writer, scramble, description, fresh], check=True)
        written, stored = files_under(fresh), files_under(sample)
        for rel in sorted(written - stored):
            failures.append("written but not checked in: " + rel)
        for rel in sorted(stored - written):
            failures.append("checked in but not written: " + rel)
        for rel in sorted(written & stored):
            if not filecmp.cmp(os.path.join(fresh, rel), os.path.join(sample, rel),
                               shallow=False):
                failures.append("differs: " + rel)
    for failure in failures:
        print("FAIL " + failure)
    if failures:
        print("regenerate with: python3 -B %s %s %s %s" % (writer, scramble, description, sample))
        return 1
    print("the sample practice matches its description")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
