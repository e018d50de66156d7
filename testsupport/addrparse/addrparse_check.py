#!/usr/bin/env python3
"""Drives tools/addrparse with an address.list zipped by Python's zipfile
(and a plain one) over the address parser's edge cases.

Usage: addrparse_check.py ADDRPARSE
"""
import os
import subprocess
import sys
import tempfile
import zipfile

LIST = (
    "[pobox abbreviations]\r\nPO BOX\r\nBOX\r\n"
    "[street abbreviations]\r\nST\r\n[directions]\r\nN\r\n[suite designations]\r\nSTE\r\n"
)

failures = []


def check(what, got, want):
    if got != want:
        failures.append(f"{what}:\n  got  {got!r}\n  want {want!r}")


def run(tool, args, stdin=""):
    result = subprocess.run([tool] + args, input=stdin.encode("latin-1"),
                            capture_output=True, timeout=60)
    return result.returncode, result.stdout.decode("latin-1"), result.stderr.decode("latin-1")


def main():
    tool = sys.argv[1]
    with tempfile.TemporaryDirectory() as tmp:
        zipped_dir = os.path.join(tmp, "zipped")
        os.mkdir(zipped_dir)
        zipped = os.path.join(zipped_dir, "address.list")
        with zipfile.ZipFile(zipped, "w", zipfile.ZIP_DEFLATED) as z:
            z.writestr("address.list", LIST)
        plain = os.path.join(tmp, "address.list")
        with open(plain, "w", newline="") as f:
            f.write(LIST)

        for lst in (zipped, plain):
            fields = [
                # layout, input fields, expected output line
                ("3", "\t\tSPRING VALLEY OH 44101\t\t", "\t\tSPRING VALLEY\tOH\t44101"),
                ("3", "\t\tDAYTON, OH 45402-1234\t\t", "\t\tDAYTON\tOH\t454021234"),
                ("3", "\t\tPORT SAINT LUCIE WEST FL 34983\t\t", "\t\tPORT SAINT LUCIE WEST\tFL\t34983"),
                ("1", "1 MAIN ST\t\tALBUQUERQUE\tNM 87109\t", "1 MAIN ST\t\tALBUQUERQUE\tNM\t87109"),
                ("1", "1 MAIN ST\t\tALBUQUERQUE\tNEW MEXICO 87109\t",
                 "1 MAIN ST\t\tALBUQUERQUE\tNEWMEXICO\t87109\t"
                 "Bad state,zip; addr: [1 MAIN ST], city: [ALBUQUERQUE], state: [NEWMEXICO], zip: [87109]"),
                ("0", "1 MAIN ST\tUSA\tDAYTON\tOH\t87109USA", "1 MAIN ST\t\tDAYTON\tOH\t87109"),
            ]
            for layout, line, want in fields:
                rc, out, err = run(tool, ["-l", lst, "fields", layout], line + "\n")
                check(f"fields {layout} {line!r} rc ({lst})", rc, 0)
                check(f"fields {layout} {line!r} ({lst})", out, want + "\n")

            rc, out, _ = run(tool, ["-l", lst, "lines"],
                             "ACME\tPO BOX 12\tDAYTON OH 45402\t\n\tACME\t\tMAIN ST\n")
            check(f"lines ({lst})", out,
                  "ACME\tPO BOX 12\t\tDAYTON\tOH\t45402\tACME\t\t\t\n"
                  "\t\t\t\t\t\tACME\tMAIN ST\t\t\n")

            for text, want in (("BOX", "0"), ("BOX 12", "1"), ("PO BOX 7", "1"), ("", "0")):
                rc, out, _ = run(tool, ["-l", lst, "pobox", text])
                check(f"pobox {text!r} ({lst})", out, want + "\n")

        rc, _, err = run(tool, ["-l", os.path.join(tmp, "missing.list"), "pobox", "BOX 1"])
        check("missing list rc", rc, 1)
        check("missing list text", err,
              f"Cannot find Address Abbreviations file <{tmp}/missing.list>.\n")
        rc, _, _ = run(tool, ["-l", plain, "fields", "8"])
        check("bad layout rc", rc, 2)

    if failures:
        print("\n".join(failures))
        return 1
    print("addrparse: all cases passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
