#!/usr/bin/env python3
"""Runs classify over a fixture practice and compares its output with goldens.

The practice's files are kept as plain text; the insurance options are stored
the way the program expects them, scrambled with the options key by this
check's own XOR. Three runs: the plain practice (main), the practice with a
corvix1.ini that turns UNM PIN handling on (unm), and a regression run outside
UB-92 processing over the regression payer list (test).

usage: classify_check.py CLASSIFY DATADIR [--update]
"""
import os
import shutil
import subprocess
import sys
import tempfile

KEY = b"Cx7q#"


def xor(data):
    return bytes(b ^ KEY[i % len(KEY)] for i, b in enumerate(data))


def run(classify, args, stdin_bytes):
    p = subprocess.run([classify] + args, input=stdin_bytes, stdout=subprocess.PIPE,
                       stderr=subprocess.PIPE, timeout=120)
    return p.returncode, p.stdout.decode("latin-1"), p.stderr.decode("latin-1")


def read(path):
    with open(path, "rb") as f:
        return f.read()


def main():
    classify, data = sys.argv[1:3]
    update = "--update" in sys.argv[3:]
    failures = []
    with tempfile.TemporaryDirectory() as tmp:
        practice = os.path.join(tmp, "practice")
        os.mkdir(practice)
        for name in ("payor.dat", "xtraPr.dat"):
            shutil.copy(os.path.join(data, name), practice)
        with open(os.path.join(practice, "insUb92.opt"), "wb") as f:
            f.write(xor(read(os.path.join(data, "insUb92.opt"))))
        files = sorted(os.listdir(practice))

        def case(name, args, extra_files):
            code, out, err = run(classify, args + [practice], read(os.path.join(data, name + ".txt")))
            golden_path = os.path.join(data, name + ".golden")
            if update:
                with open(golden_path, "wb") as f:
                    f.write(out.encode("latin-1"))
            golden = read(golden_path).decode("latin-1")
            if code != 0 or err:
                failures.append("%s: exit %d, stderr %r" % (name, code, err))
            if out != golden:
                failures.append("%s: output differs\n--- got\n%s--- expected\n%s" % (name, out, golden))
            # Nothing is written into the practice.
            if sorted(os.listdir(practice)) != sorted(files + extra_files):
                failures.append("%s: practice changed: %s" % (name, os.listdir(practice)))

        case("main", [], [])

        shutil.copy(os.path.join(data, "unm.ini"), os.path.join(practice, "corvix1.ini"))
        case("unm", [], ["corvix1.ini"])
        os.remove(os.path.join(practice, "corvix1.ini"))

        shutil.copy(os.path.join(practice, "payor.dat"), os.path.join(practice, "payorRegr.dat"))
        case("test", ["--test", "--run-type", "16"], ["payorRegr.dat"])

        # Bad input lines are reported and skipped; bad usage is refused.
        code, out, err = run(classify, [practice], b"3|X|||\nx|Y\n0|MEDICARE||NM|87101|06302004\n")
        if code != 1 or out != "CARR_MEDICARE|33|C|00000||MEDICARE\n" or err.count("bad payer line") != 2:
            failures.append("bad lines: exit %d, out %r, err %r" % (code, out, err))
        for args in ([], ["--run-type"], ["--run-type", "x", practice], [practice, practice]):
            if run(classify, args, b"")[0] != 2:
                failures.append("usage accepted: %r" % args)

        # A payer list with errors: they go to options.err and the exit status.
        broken = os.path.join(tmp, "broken")
        shutil.copytree(practice, broken)
        with open(os.path.join(broken, "payor.dat"), "ab") as f:
            f.write(b"BROKEN PAYER".ljust(40) + b"BRK1 123 NOCD NOCD D N\r\n")
        code, out, err = run(classify, [broken], b"0|BROKEN PAYER||NM|87101|06302004\n")
        if code != 1 or "setup errors" not in err or not os.path.exists(os.path.join(broken, "options.err")):
            failures.append("broken payer list: exit %d, err %r" % (code, err))
        if out != "CARR_MEDICAID_LOVELACE|33|D|BRK1||BROKEN PAYER\n":
            failures.append("broken payer list: the entry is still used: %r" % out)

    for f in failures:
        print(f)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
