#!/usr/bin/env python3
"""Runs prerun over practices written by the practice writer, each with one
fault planted (or none), and checks what the pre-run checks report: the
lines of options.err as the tool prints them, the count, the exit status and
the files the checks leave.

usage: prerun_check.py PRERUN SCRAMBLE WRITER
"""
import json
import os
import subprocess
import sys
import tempfile

ADVICE = ("First try to correct the options in the Setup window (Process menu). If the problem "
          "still occurs")
TOO_MANY = "Payor List File has too many errors to continue. File: payor.dat"


class Check:
    def __init__(self, argv):
        self.prerun, self.scramble, self.writer = argv[:3]
        self.failures = []

    def expect(self, case, cond, text):
        if not cond:
            self.failures.append("%s: %s" % (case, text))

    def practice(self, root, name, description):
        out = os.path.join(root, name)
        path = out + ".json"
        with open(path, "w") as f:
            json.dump(description, f)
        subprocess.run([sys.executable, self.writer, self.scramble, path, out], check=True)
        return out

    def run(self, practice, *flags):
        p = subprocess.run([self.prerun] + list(flags) + [practice], stdout=subprocess.PIPE,
                           stderr=subprocess.PIPE, timeout=600)
        out = p.stdout.decode("latin-1")
        lines = out.splitlines()
        count = None
        if lines and lines[-1].startswith("problems: "):
            count = int(lines[-1][len("problems: "):])
        return p.returncode, lines[:-1], count, p.stderr.decode("latin-1")


def problems_of(lines):
    """The problem texts of options.err: each line that the advice lines do
    not make."""
    return [l for l in lines if l and not l.startswith("First try") and
            not l.startswith("re-install ")]


def payer_line(name, fields):
    return "%-40s%s\n" % (name, fields)


GOOD = "AETNA01  000000 NOCD 0076 F"


def main(argv):
    c = Check(argv)
    with tempfile.TemporaryDirectory() as root:
        # A practice as the writer makes it passes, with its claims folder
        # configured with a trailing separator, and the missing unique.dat
        # is made with its counter.
        p = c.practice(root, "clean", {})
        status, lines, count, err = c.run(p)
        c.expect("clean", (status, count) == (0, 0), "status %r, count %r, output %r" %
                 (status, count, lines))
        c.expect("clean", open(os.path.join(p, "corvix1.ini")).read().find("claims/\n") > 0,
                 "the writer's ClaimDir has no trailing separator")
        with open(os.path.join(p, "unique.dat"), "rb") as f:
            c.expect("clean", f.read().strip() == b"0", "unique.dat not started at 0")

        # An empty unique.dat is rewritten with "0" and reports nothing.
        open(os.path.join(p, "unique.dat"), "wb").close()
        status, lines, count, err = c.run(p)
        c.expect("empty unique.dat", (status, count, lines) == (0, 0, []),
                 "status %r, count %r, output %r" % (status, count, lines))
        with open(os.path.join(p, "unique.dat"), "rb") as f:
            c.expect("empty unique.dat", f.read() == b"0\r\n", "unique.dat not rewritten")

        # Seven bad lines: the problems of the lines read until five are
        # counted, then the "too many" line once.
        payers = "# payer list\n" + "".join(payer_line("BAD %d" % n, "AB%d  000000 NOCD 0076 F" % n)
                                            for n in range(1, 8))
        p = c.practice(root, "seven_bad", {"payers": payers})
        status, lines, count, err = c.run(p)
        problems = problems_of(lines)
        expected = ["Error in File payor.dat: 2nd field must have a length of 5 to 8 on line %d" % n
                    for n in range(2, 7)] + [TOO_MANY]
        c.expect("seven bad lines", problems == expected, "problems %r" % problems)
        c.expect("seven bad lines", status == 1 and count is not None and count >= 6,
                 "status %r, count %r" % (status, count))
        # Every problem has its advice lines after it in options.err, and
        # each shows a box.
        advice = [i for i, l in enumerate(lines) if l == ADVICE]
        c.expect("advice lines", len(advice) == count, "%d advice lines for %r problems" %
                 (len(advice), count))
        for i, l in enumerate(lines):
            if l in problems:
                c.expect("advice lines", lines[i + 2:i + 3] == [ADVICE] and
                         lines[i + 3].startswith("re-install "), "no advice after %r" % l)
        c.expect("boxes", err.count("box: ") >= count, "fewer boxes than problems:\n" + err)

        # "na" is refused where "NA" is accepted.
        payers = (payer_line("UPPER", "AETNA01  000000 NA NA F") +
                  payer_line("LOWER", "AETNA02  000000 na NA F") +
                  payer_line("LOWER5", "AETNA03  000000 NOCD na F"))
        p = c.practice(root, "na", {"payers": payers})
        status, lines, count, err = c.run(p)
        expected = ["Error in File payor.dat: 4th field must have a length of 4 or be 'NA' on line 2",
                    "Error in File payor.dat: 5th field must have a length of 4 or be 'NA' on line 3"]
        c.expect("na", problems_of(lines) == expected and count == 2,
                 "problems %r, count %r" % (problems_of(lines), count))

        # A short line keeps the previous line's fields and misses some.
        payers = payer_line("FIRST", GOOD) + payer_line("SHORT", "AETNA05  000000 NOCD")
        p = c.practice(root, "missing", {"payers": payers})
        status, lines, count, err = c.run(p)
        c.expect("missing field", problems_of(lines) ==
                 ["Error in File payor.dat: Missing one field on line 2"] and count == 1,
                 "problems %r" % problems_of(lines))

        # Picture lists: spaced and "+" joined passes, "x5n" and "3-n" give one
        # message each; a three-character line and a comment-only line are
        # skipped.
        neic = ("# pictures\n"
                "P1 2n + '-' + 7n\n"
                "P2 x5n\n"
                "P3 3-n\n"
                "abc\n"
                "   # only a comment\n"
                "P4 '12\n")
        p = c.practice(root, "pictures", {"neic_ids": neic})
        status, lines, count, err = c.run(p)
        expected = [
            "Error in neicId.dat: invalid string for payor id:P2. You must specify the number of "
            "characters before their type.",
            "Error in neicId.dat: invalid string for payor id:P3. You must put a digit after a '-' ",
            "Error in neicId.dat: unclosed quote marks for payor id:P4",
        ]
        got = [l.rstrip("\n") for l in problems_of(lines)]
        c.expect("pictures", [g.rstrip() for g in got] == [e.rstrip() for e in expected] and
                 count == 3 and status == 1, "problems %r, count %r" % (got, count))

        # TEST reads the regression name of the picture file.
        p = c.practice(root, "regression", {"leave_out": ["neicIdRegr.dat"]})
        status, lines, count, err = c.run(p)
        c.expect("without TEST", count == 0, "count %r, %r" % (count, lines))
        status, lines, count, err = c.run(p, "--test")
        c.expect("TEST", problems_of(lines) ==
                 ["Cannot find %s/neicIdRegr.dat (NEICID.DAT)" % p] and count == 1,
                 "problems %r" % problems_of(lines))

        # A missing payer list and program options file.
        p = c.practice(root, "missing_files", {"leave_out": ["payor.dat", "corvixc.opt"]})
        status, lines, count, err = c.run(p)
        expected = ["Could not find program options file '%s/corvixc.opt'. Notify Pellora Claims "
                    "with this message." % p, "Payor List File not found. File: payor.dat"]
        c.expect("missing files", problems_of(lines) == expected and count == 2,
                 "problems %r" % problems_of(lines))

        # Usage.
        p = subprocess.run([c.prerun], capture_output=True)
        c.expect("usage", p.returncode == 2, "status %d" % p.returncode)

    for f in c.failures:
        print("FAIL " + f)
    print("%d failure(s)" % len(c.failures))
    return 1 if c.failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
