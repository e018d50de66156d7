#!/usr/bin/env python3
"""A stand-in for the outside programs the claims processor starts (the 837
translator, the claims filter, the upgrade patcher and installer, the text
editor), copied into a directory under the program's name.

Each run appends its arguments, separated by tabs, as one line to
NAME.record beside itself (NAME being the name it was started under), and
exits with the number held in NAME.exit beside it (0 when there is none).
"""
import os
import sys

here = os.path.dirname(os.path.abspath(__file__))
name = os.path.basename(sys.argv[0])
with open(os.path.join(here, name + ".record"), "a") as f:
    f.write("\t".join(sys.argv[1:]) + "\n")
try:
    with open(os.path.join(here, name + ".exit")) as f:
        status = int(f.read().strip() or "0")
except FileNotFoundError:
    status = 0
sys.exit(status)
