#!/usr/bin/env python3
"""Runs `ub92dump --nsf` over NSF files made by the independent NSF writer
and compares its output, exit status and the ".pre" report with goldens; and
checks every claim's CRC against the writer's zlib.crc32 over the same
records.

Each case writes a fresh practice (the payer list and insurance options of
the print-image checks, scrambled by this check's own XOR; corvix1.ini for
837 input) and an NSF file from a description built below.

usage: nsf_dump_check.py UB92DUMP NSFWRITER DATADIR [--update]
"""
import copy
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
sys.dont_write_bytecode = True
from ub92dump_check import KEY, read  # noqa: E402

BATCH = {"tax_id": "850123456", "ftsid": "FT01", "phone": "5055550100",
         "provider_ids": ["MCARE-PIN", "MCAID-PIN", "CHAMP-PIN", "BLUE-PIN", "OTHER-PIN"],
         "name": "GENERAL HOSPITAL", "address": "100 MAIN ST", "city": "ALBUQUERQUE",
         "state": "NM", "zip": "87101"}

CLAIM = {"account": "ACCT1", "last": "DOE", "first": "JANE", "middle": "Q", "sex": "F",
         "birth": "19600101", "address": "12 ELM ST", "city": "SANTA FE", "state": "NM",
         "zip": "87501", "admission": "20040601", "from": "20040601", "to": "20040603",
         "status": "01", "record_no": "MR100",
         "payers": [{"source": "C", "payer_id": "00401", "cert": "123-45-6789A",
                     "name": "MEDICARE", "insured_last": "DOE", "insured_first": "JANE",
                     "relationship": "01", "provider": "32-0001", "prior": "1.50",
                     "est": "8.50"},
                    {"source": "F", "name": "AETNA, U.S. HEALTHCARE", "insured_last": "DOE",
                     "insured_first": "JOHN", "relationship": "02", "flag": "X", "est": "1.00"}],
         "insureds": [{"address": "12 ELM ST", "city": "SANTA FE", "state": "NM",
                       "zip": "87501", "employer": "ACME", "birth": "19581231"}],
         "payer_addresses": [{"name": "MEDICARE", "address": "PO BOX 1", "city": "DALLAS",
                              "state": "TX", "zip": "75201"}],
         "type_of_bill": "131", "conditions": ["01", "02"], "values": [["01", "12.00"]],
         "occurrences": [["11", "20040530"]],
         "lines": [{"rev": "0300", "hcpcs": "80053", "units": "1", "total": "10.00",
                    "date": "20040601"},
                   {"rev": "0450", "hcpcs": "99213", "mod1": "25", "units": "2",
                    "total": "20.00", "noncovered": "5.00", "date": "20040602"},
                   {"rev": "0000", "total": "0"},
                   {"rev": "0001", "total": "30.00", "noncovered": "5.00"}],
         "diagnosis": "25000", "other_diagnoses": ["4019"], "procedure": "4513",
         "procedure_date": "20040601",
         "attending": {"id": "A12345", "last": "WELBY", "first": "MARCUS", "middle": "J",
                       "qualifier": "1G"},
         "notes": ["FIRST NOTE", "A1C SECOND NOTE"], "remarks": "CLAIM REMARK"}


def claim(**changes):
    c = copy.deepcopy(CLAIM)
    c.update(changes)
    return c


def doc(version="049", wrap=False, is837=False, batches=None):
    return {"version": version, "submitter": "SUBMITTER01", "wrap": wrap, "is837": is837,
            "batches": batches or [dict(BATCH, claims=[claim(), claim(account="ACCT2",
                                                                remarks2="MORE REMARKS")])]}


def batching():
    # Claims of one file fall into batches by provider number, type of bill,
    # tax id and class: claims 0, 2 and 5 share all of them. Payer A's
    # provider number is the batch id its source of payment chooses.
    first = dict(BATCH, claims=[
        claim(account="B0"),
        claim(account="B1", type_of_bill="111"),
        claim(account="B2"),
        claim(account="B3", payers=[dict(CLAIM["payers"][0], source="V")]),
        claim(account="B4", payers=[dict(CLAIM["payers"][1], source="F")]),
        claim(account="B5")])
    second = dict(BATCH, tax_id="0123456789", claims=[claim(account="B6")])
    return doc(batches=[first, second])


def truncated():
    return doc(batches=[dict(BATCH, claims=[claim(), claim(account="CUT", truncate=True)])])


# name: (description, InputFileFormat or None)
CASES = {
    "nsf_older": (doc(), None),
    "nsf_newer": (doc(version="050"), None),
    "nsf_older_wrapped": (doc(wrap=True), None),
    "nsf_newer_wrapped": (doc(version="050", wrap=True), None),
    "nsf_837": (doc(version="050", is837=True), "837i"),
    "nsf_batches": (batching(), None),
    "nsf_truncated": (truncated(), None),
}

# Cases whose claims must dump the same fields as another's (positions and
# the layout line aside).
TWINS = [("nsf_older_wrapped", "nsf_older"), ("nsf_newer_wrapped", "nsf_newer")]


def run_case(dump, writer, data, tmp, name):
    description, input_format = CASES[name]
    practice = os.path.join(tmp, name)
    os.mkdir(practice)
    shutil.copy(os.path.join(data, "payor.dat"), practice)
    opt = read(os.path.join(data, "insUb92.opt"))
    with open(os.path.join(practice, "insUb92.opt"), "wb") as f:
        f.write(bytes(b ^ KEY[i % len(KEY)] for i, b in enumerate(opt)))
    if input_format:
        with open(os.path.join(practice, "corvix1.ini"), "w") as f:
            f.write("[Setup]\nInputFileFormat=%s\nPaperVsNotify=SAVE\n" % input_format)
    spec = os.path.join(practice, "claims.json")
    with open(spec, "w") as f:
        json.dump(description, f)
    claims = os.path.join(practice, "ub.nsf")
    crcs = os.path.join(practice, "crc.txt")
    subprocess.run([sys.executable, writer, spec, claims, "--crc", crcs], check=True)
    p = subprocess.run([dump, "--nsf", practice, claims], stdout=subprocess.PIPE,
                       stderr=subprocess.PIPE, timeout=120)
    pre_path = os.path.join(practice, "UB.PRE")
    pre = read(pre_path).decode("latin-1") if os.path.exists(pre_path) else "(none)\n"
    out = p.stdout.decode("latin-1")
    text = out + "--- exit %d\n--- stderr\n%s--- .pre\n%s" % (
        p.returncode, p.stderr.decode("latin-1"), pre)
    expected_crcs = read(crcs).decode().split()
    return out, text, expected_crcs


def main():
    dump, writer, data = sys.argv[1:4]
    update = "--update" in sys.argv[4:]
    failures = []
    outputs = {}
    with tempfile.TemporaryDirectory() as tmp:
        for name in CASES:
            out, text, crcs = run_case(dump, writer, data, tmp, name)
            outputs[name] = out
            got = re.findall(r"^CRC ([0-9a-f]{8})$", out, re.M)
            # The dump lists claims in batch order, the writer in file order;
            # a claim cut off by the end of the file is not listed.
            if sorted(got) != sorted(crcs[:len(got)]):
                failures.append("%s: CRCs %s, zlib gives %s" % (name, got, crcs))
            golden_path = os.path.join(data, name + ".golden")
            if update:
                with open(golden_path, "wb") as f:
                    f.write(text.encode("latin-1"))
            golden = read(golden_path).decode("latin-1")
            if text != golden:
                failures.append("%s: output differs\n--- got\n%s--- expected\n%s"
                                % (name, text, golden))

    def masked(text):
        text = re.sub(r" at \d+", " at N", text)
        return re.sub(r" wrapped\n", "\n", text)

    for twin, original in TWINS:
        if masked(outputs[twin]) != masked(outputs[original]):
            failures.append("%s dumps other fields than %s" % (twin, original))

    for f in failures:
        print(f)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
