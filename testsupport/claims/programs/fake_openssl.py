#!/usr/bin/env python3
"""A stand-in for openssl's enc command that the packaging tests copy into a
program directory as "openssl".

Each run appends to openssl.record beside itself a line "ARGS" followed by
its arguments, and a line "PHRASE" followed by the phrase it read (or
"ERROR" and the reason), all separated by tabs. The phrase is read only from the
descriptor that "-pass fd:N" names; any other -pass form is refused. The
"output" is the input with the prefix b"FAKE-ENC:". When openssl.fail exists
beside it, it writes half an output and exits with status 3, as a failed
encryption may.
"""
import os
import sys

here = os.path.dirname(os.path.abspath(__file__))
args = sys.argv[1:]


def value(flag):
    return args[args.index(flag) + 1] if flag in args else None


record = {"args": args, "phrase": None, "error": None}
try:
    spec = value("-pass")
    if spec is None or not spec.startswith("fd:"):
        raise ValueError("pass phrase not given by a descriptor: %r" % spec)
    fd = int(spec[3:])
    data = b""
    while not data.endswith(b"\n"):
        piece = os.read(fd, 4096)
        if not piece:
            break
        data += piece
    record["phrase"] = data.decode("latin-1").rstrip("\n")
    with open(value("-in"), "rb") as f:
        plain = f.read()
    failing = os.path.exists(os.path.join(here, "openssl.fail"))
    with open(value("-out"), "wb") as f:
        f.write(b"FAKE-ENC:" + (plain[: len(plain) // 2] if failing else plain))
    status = 3 if failing else 0
except Exception as e:  # recorded for the test to show
    record["error"] = str(e)
    status = 1

with open(os.path.join(here, "openssl.record"), "a") as f:
    f.write("\t".join(["ARGS"] + args) + "\n")
    if record["error"] is None:
        f.write("PHRASE\t%s\n" % record["phrase"])
    else:
        f.write("ERROR\t%s\n" % record["error"])
sys.exit(status)
