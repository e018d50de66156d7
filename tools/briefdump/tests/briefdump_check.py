#!/usr/bin/env python3
"""Runs briefdump over a day's brief error file written here byte by byte.

The file holds two inputs as the run appends them: one with three claims and
two error lines, one without claims and without messages. Its lines end in
CR LF, as the run writes them.

usage: briefdump_check.py BRIEFDUMP
"""
import os
import subprocess
import sys
import tempfile


def brief_line(number, box, line, page, message, account, dates, position):
    # The layout of a brief error line, column by column.
    return (" %04d %-4.4s %-2.2s %-2.2s %-34.34s %-18.18s %-17.17s %d"
            % (number, box, line, page, message, account, dates, position))


def main():
    briefdump = sys.argv[1]
    lines = [
        "[file]", "/practice/claims/bills.txt", "[claimlist]", "0", "1874", "3748",
        "[endclaimlist]", "[errorlist]",
        brief_line(42, "42 L", "3", "2", "Bad code", "A1", "09/01-09/03/01", 0),
        brief_line(4203, "39a", "12", "3", "Page three", "ACCOUNT-0123456789", "09/01-09/03/01", 14),
        "[file]", "/practice/claims/empty.nsf", "[claimlist]", "[endclaimlist]", "[errorlist]",
    ]
    expected = (
        "path 0: /practice/claims/bills.txt\n"
        "path 1: /practice/claims/empty.nsf\n"
        "claims 0: 0 1874 3748 \n"
        "claims 1: \n"
        "error 0: number=0042|box=42 L|line=3|page=2|account=A1|index=1\n"
        "error 1: number=4203|box=39a|line=12|page=3|account=ACCOUNT-0123456789|index=16\n"
    )
    failures = []
    with tempfile.TemporaryDirectory() as tmp:
        path = os.path.join(tmp, "eu090101.brf")
        with open(path, "wb") as f:
            f.write("".join(l + "\r\n" for l in lines).encode("latin-1"))
        p = subprocess.run([briefdump, path], stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                           timeout=120)
        out = p.stdout.decode("latin-1")
        if p.returncode != 0 or p.stderr:
            failures.append("exit %d, stderr %r" % (p.returncode, p.stderr))
        if out != expected:
            failures.append("listing differs\n--- got\n%s--- expected\n%s" % (out, expected))

        p = subprocess.run([briefdump, os.path.join(tmp, "missing.brf")], stdout=subprocess.PIPE,
                           stderr=subprocess.PIPE, timeout=120)
        if p.returncode != 1 or p.stdout:
            failures.append("missing file: exit %d, stdout %r" % (p.returncode, p.stdout))
        p = subprocess.run([briefdump], stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                           timeout=120)
        if p.returncode != 2:
            failures.append("no argument: exit %d" % p.returncode)

    for failure in failures:
        print(failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
