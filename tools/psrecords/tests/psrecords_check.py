#!/usr/bin/env python3
"""Runs psrecords over a small statement print file and checks its output
byte for byte against records written out here by hand."""
import os
import subprocess
import sys
import tempfile

TOOL = sys.argv[1]

PS_DB = (b"3 lines per statement\r\n"
         b"CHECK_ADDRESS_NAME 1 0 20\r\n"
         b"TAX_ID 1 20 10\r\n"
         b"PATIENT_ADDRESS_NAME 2 0 20\r\n"
         b"ACCOUNT_NUMBER 2 20 10\r\n"
         b"PAGE_NUMBER 2 30 3\r\n"
         b"AMOUNT_DUE 3 0 10\r\n"
         b"SERVICE_DATE_1 3 10 10\r\n"
         b"SERVICE_DESCRIPTION_1 3 20 20\r\n")

STATEMENTS = (b"\r\n"
              b"NORTH CLINIC        850000001\r\n"
              b"SMITH JOHN          A-1       1\r\n"
              b"$15.00    1/15/2003 OFFICE VISIT\r\n"
              b"NORTH CLINIC        850000001\r\n"
              b"SMITH JOHN          A-1       2\r\n"
              b"5.00-\r\n")


def sp(n):
    return b" " * n


def a1(customer, backing):
    # No city/state/zip line: the check address counts as missing ("N").
    return (b"A1" + customer + backing + b"NNORTH CLINIC" + sp(18) + sp(22) + sp(22) + sp(29) +
            sp(10) + b"850000001" + sp(6) + sp(2))


def expected(customer=sp(6), backing=b"N", code=b"6"):
    # Practice address (empty) differs from the check address: H6 each time.
    h6 = b"H6" + sp(30) + sp(22) + sp(22) + sp(29) + sp(10) + b"850000001" + sp(6) + sp(10)
    records = [
        a1(customer, backing),
        b"A2" + sp(128) + b"090101" + sp(4),
        b"A3" + sp(138),
        b"H1    001SMITH JOHN" + sp(21) + sp(30) + sp(30) + sp(29) + sp(11),
        b"H2" + b"00000000+" * 6 + b"00001500+" + code + sp(42) + b"A1" + sp(12),
        b"H3" + sp(138),
        b"H4" + sp(138),
        h6,
        b"DT011503" + sp(18) + b"OFFICE VISIT" + sp(28) + sp(16) + b"0000000+" * 3 + sp(15) +
        sp(15) + sp(4),
        b"DT" + sp(135) + b"Y" + sp(2),
        b"H1    002SMITH JOHN" + sp(21) + sp(30) + sp(30) + sp(29) + sp(11),
        b"H2" + b"00000000+" * 6 + b"00000500-" + code + sp(42) + b"A1" + sp(12),
        b"H3" + sp(138),
        b"H4" + sp(138),
        h6,
        b"ZZ000002+0000001000+000001+" + sp(113),
    ]
    for r in records:
        assert len(r) == (122 if r.startswith(b"H2") else 140), r
    return b"".join(r + b"\r\n" for r in records)


def run(args, check=True):
    p = subprocess.run([TOOL] + args, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    if check and p.returncode != 0:
        sys.exit("psrecords %s failed (%d): %s" % (args, p.returncode, p.stderr.decode()))
    return p


def main():
    failures = 0
    with tempfile.TemporaryDirectory() as prog:
        with open(os.path.join(prog, "ps_db.dat"), "wb") as f:
            f.write(PS_DB)
        stmt = os.path.join(prog, "stmt.txt")
        with open(stmt, "wb") as f:
            f.write(STATEMENTS)

        cases = [
            ([], expected()),
            (["-c", "123456", "-b", "-l", "4"], expected(b"123456", b"Y", b"4")),
        ]
        for args, want in cases:
            got = run(args + [prog, stmt]).stdout
            if got != want:
                failures += 1
                print("records for %s differ" % args)
                for g, w in zip(got.split(b"\r\n"), want.split(b"\r\n")):
                    if g != w:
                        print("  got  %r\n  want %r" % (g, w))

        # The settings file of the program directory gives the options; the
        # command line still overrides them.
        with open(os.path.join(prog, "PatStat.ini"), "wb") as f:
            f.write(b"CustomerNumber=654321\r\nCreditCardBacking=YES\r\n"
                    b"LabelBoxOverwrite=YES\r\nLabelBoxNb=2\r\n")
        for args, want in [([], expected(b"654321", b"Y", b"2")),
                           (["-c", "111111", "-l", "5"], expected(b"111111", b"Y", b"5"))]:
            if run(args + [prog, stmt]).stdout != want:
                failures += 1
                print("records with PatStat.ini and %s differ" % args)
        os.remove(os.path.join(prog, "PatStat.ini"))

        p = run([prog, stmt])
        if b"psrecords: 0 statement(s) held back" not in p.stderr:
            failures += 1
            print("no held-back count: %r" % p.stderr)

        # An amount due of nine digits on the second page holds back the
        # whole statement: nothing is written, the count is 1.
        wide = os.path.join(prog, "wide.txt")
        with open(wide, "wb") as f:
            f.write(STATEMENTS.replace(b"5.00-", b"9999999.99"))
        p = run([prog, wide])
        if p.stdout != b"" or b"psrecords: 1 statement(s) held back" not in p.stderr:
            failures += 1
            print("a wide amount was written or not counted: %r %r" % (p.stdout, p.stderr))

        listing = run(["-v", prog, stmt]).stdout.decode()
        want = ('0 offset=2 continued=1 group=start check="NORTH CLINIC" taxid="850000001" '
                'patient="SMITH JOHN" page="1"\n'
                '1 offset=100 continued=0 group=- check="NORTH CLINIC" taxid="850000001" '
                'patient="SMITH JOHN" page="2"\n')
        if listing != want:
            failures += 1
            print("listing differs:\n%s\nwant:\n%s" % (listing, want))

        # The site list persists in the program directory.
        with open(os.path.join(prog, "siteIdPS.dat"), "rb") as f:
            if not f.read().startswith(b"000001 NORTH CLINIC"):
                failures += 1
                print("siteIdPS.dat does not hold site 1")

        if run([prog], check=False).returncode != 2:
            failures += 1
            print("usage error not reported with status 2")
        if run([os.path.join(prog, "none"), stmt], check=False).returncode != 1:
            failures += 1
            print("a missing ps_db.dat is not a failure")
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
