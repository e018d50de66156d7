#!/usr/bin/env python3
"""A stand-in for the print spooler's lp, copied into a directory under the
name "lp" and put first in PATH.

Each run appends its arguments, separated by tabs, as one line to lp.record
beside itself, and copies the bytes of the file it was given (its last
argument) to lp.job beside itself, since the caller removes that file once
lp returns. It exits with the number held in lp.exit beside it (0 when there
is none).
"""
import os
import shutil
import sys

here = os.path.dirname(os.path.abspath(__file__))
name = os.path.basename(sys.argv[0])
with open(os.path.join(here, name + ".record"), "a") as f:
    f.write("\t".join(sys.argv[1:]) + "\n")
if len(sys.argv) > 1 and os.path.isfile(sys.argv[-1]):
    shutil.copyfile(sys.argv[-1], os.path.join(here, name + ".job"))
try:
    with open(os.path.join(here, name + ".exit")) as f:
        status = int(f.read().strip() or "0")
except FileNotFoundError:
    status = 0
sys.exit(status)
