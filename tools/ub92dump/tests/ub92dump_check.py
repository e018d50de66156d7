#!/usr/bin/env python3
"""Runs ub92dump over print-image claim files made by the independent writer
and compares its output, exit status and the ".pre" report with goldens.

Each case writes a fresh practice: the payer list, the insurance options
(scrambled with the options key by this check's own XOR), a ub92_db.dat from
the writer and a claim file rendered from a JSON description. The golden holds
the dump, the exit status and the report. A twin of the three-claim file,
written with tabs, NUL bytes, lower case, CR LF and a trailing 0x1A, must dump
the same batches and fields (positions aside) as the clean file.

usage: ub92dump_check.py UB92DUMP WRITER DATADIR [--update]
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile

KEY = b"Cx7q#"

# name: (description, db options, claim options)
CASES = {
    "three_claims": ("three_claims.json", [], []),
    "twin": ("three_claims.json", [], ["--tabs", "--nuls", "--lower", "--crlf", "--eof"]),
    "paper": ("paper.json", [], []),
    "nsf_routing": ("nsf_routing.json", [], []),
    "shared_address": ("three_claims.json", ["--shared", "provider,patient"], []),
    "incomplete_first": ("nsf_routing.json", [], ["--short", "115"]),
    "incomplete_third": ("nsf_routing.json", [], ["--short", "57"]),
    "pre_incomplete": ("nsf_routing.json", ["--place", "PATIENT_NAME:1:268"], ["--short", "57"]),
    "pre_blank_tax": ("pre_blank_tax.json", [], []),
    "pre_letter_tax": ("pre_letter_tax.json", [], []),
    "pre_short_tax": ("pre_short_tax.json", [], []),
    "pre_missing_bill": ("pre_missing_bill.json", [], []),
    "pre_bad_bill_1a3": ("pre_bad_bill_1a3.json", [], []),
    "pre_bad_bill_13": ("pre_bad_bill_13.json", [], []),
}


def read(path):
    with open(path, "rb") as f:
        return f.read()


def run_case(dump, writer, data, tmp, name):
    description, db_options, claim_options = CASES[name]
    practice = os.path.join(tmp, name)
    os.mkdir(practice)
    shutil.copy(os.path.join(data, "payor.dat"), practice)
    opt = read(os.path.join(data, "insUb92.opt"))
    with open(os.path.join(practice, "insUb92.opt"), "wb") as f:
        f.write(bytes(b ^ KEY[i % len(KEY)] for i, b in enumerate(opt)))
    db = os.path.join(practice, "ub92_db.dat")
    subprocess.run([sys.executable, writer, "db", db] + db_options, check=True)
    claims = os.path.join(practice, "ub.txt")
    subprocess.run([sys.executable, writer, "claims", db, os.path.join(data, description), claims]
                   + claim_options, check=True)
    p = subprocess.run([dump, practice, claims], stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                       timeout=120)
    pre_path = os.path.join(practice, "UB.PRE")
    pre = read(pre_path).decode("latin-1") if os.path.exists(pre_path) else "(none)\n"
    out = p.stdout.decode("latin-1")
    text = out + "--- exit %d\n--- stderr\n%s--- .pre\n%s" % (
        p.returncode, p.stderr.decode("latin-1"), pre)
    return out, text


def main():
    dump, writer, data = sys.argv[1:4]
    update = "--update" in sys.argv[4:]
    failures = []
    outputs = {}
    with tempfile.TemporaryDirectory() as tmp:
        for name in CASES:
            out, text = run_case(dump, writer, data, tmp, name)
            outputs[name] = out
            golden_path = os.path.join(data, name + ".golden")
            if update:
                with open(golden_path, "wb") as f:
                    f.write(text.encode("latin-1"))
            golden = read(golden_path).decode("latin-1")
            if text != golden:
                failures.append("%s: output differs\n--- got\n%s--- expected\n%s" % (name, text, golden))

    def positions_masked(text):
        return re.sub(r" at \d+", " at N", text)

    if positions_masked(outputs["twin"]) != positions_masked(outputs["three_claims"]):
        failures.append("the damaged twin dumps other fields than the clean file")

    # Bad usage is refused.
    for args in ([], ["only-one"], ["a", "b", "c"]):
        if subprocess.run([dump] + args, capture_output=True).returncode != 2:
            failures.append("usage accepted: %r" % args)

    for f in failures:
        print(f)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
