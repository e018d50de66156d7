#!/usr/bin/env python3
"""Runs the statements tool over a fixture practice and checks what the run
leaves: the order of the statement files, the warnings, the packed transfer
file (listed by unzip, read by Python's zipfile) against the golden records,
the TEST summary against its golden, and the runs' single behaviours.

usage: statements_check.py STATEMENTS PSRECORDS DATADIR [--write-goldens]"""
import os
import shutil
import subprocess
import sys
import tempfile
import zipfile

TOOL, PSRECORDS, DATA = sys.argv[1:4]
WRITE = "--write-goldens" in sys.argv[4:]
failures = []


def fail(text):
    failures.append(text)
    print("FAIL: " + text)


def statement(check, tax, patient, account, page, closing, balance, desc):
    lines = ["%-40s%s" % (check, tax),
             "ALBUQUERQUE NM 87101",
             "%-30s%-12s%s" % (patient, account, page),
             "%-10s%-12s%s" % (closing, balance, balance),
             "01/15/2006%s" % desc,
             ""]
    return "".join(l + "\r\n" for l in lines).encode()


def sized(stmts, size):
    """The statements, the last line padded with blanks to `size` bytes."""
    body = b"".join(stmts)
    assert len(body) <= size, (len(body), size)
    return body[:-2] + b" " * (size - len(body)) + b"\r\n"


NORTH = "NORTH CLINIC"
SOUTH = "SOUTH CLINIC"
FILES = {
    # The 801-byte file: processed.
    "c.txt": sized([statement(NORTH, "850000001", "SMITH JOHN", "C-1", "1", "011506", "123.45",
                              "OFFICE VISIT"),
                    statement(SOUTH, "850000002", "LEE ANN", "C-2", "1", "011506", "10.00",
                              "LAB")], 801),
    "b.txt": statement(NORTH, "850000001", "BROWN TOM", "B-1", "1", "021506", "5.00-",
                       "REFUND") * 6,
    "a.txt": statement(SOUTH, "850000002", "ADAMS JOHN", "A-1", "1", "031506", "42.00",
                       "X-RAY") * 6,
    # A name with a blank: one path per line of files_ps.lst.
    "a b.txt": statement(NORTH, "850000001", "GREEN AL", "AB-1", "1", "041506", "7.00",
                         "VISIT") * 6,
    # Exactly 800 bytes: too small.
    "small.txt": sized([statement(NORTH, "850000001", "GRAY BO", "S-1", "1", "051506", "1.00",
                                  "VISIT")], 800),
    # Not matched by the pattern.
    "other.dat": statement(NORTH, "850000001", "NOBODY", "N-1", "1", "061506", "1.00",
                           "VISIT") * 6,
}
RUN_ORDER = ["c.txt", "b.txt", "a.txt", "a b.txt"]
STATEMENTS = 2 + 6 + 6 + 6


def find(directory, name):
    """The file of the directory whose name matches ignoring case, or None."""
    for entry in sorted(os.listdir(directory)):
        if entry.lower() == name.lower():
            return os.path.join(directory, entry)
    return None


def read(path):
    with open(path, "rb") as f:
        return f.read()


def write(path, data):
    with open(path, "wb") as f:
        f.write(data)


def practice(root, pattern="*.txt", with_db=True):
    prog = os.path.join(root, "prog")
    stmts = os.path.join(root, "stmts")
    os.makedirs(os.path.join(prog, "claims"))
    os.makedirs(stmts)
    if with_db:
        shutil.copy(os.path.join(DATA, "ps_db.dat"), prog)
    write(os.path.join(prog, "corvix1.ini"),
          b"[Setup]\r\nClaimDir=" + os.path.join(prog, "claims").encode() + b"/\r\n")
    write(os.path.join(prog, "PatStat.ini"),
          b"PatStatDir=" + stmts.encode() + b"\r\nPatStatFilename=" + pattern.encode() +
          b"\r\nCustomerNumber=123456\r\nCreditCardBacking=NO\r\nLabelBoxOverwrite=NO\r\n"
          b"LabelBoxNb=-1\r\n")
    for name, data in FILES.items():
        write(os.path.join(stmts, name), data)
    return prog, stmts


def run(prog):
    p = subprocess.run([TOOL, prog], stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    if p.returncode != 0:
        fail("statements exited %d: %s" % (p.returncode, p.stderr.decode()))
    return p.stdout.decode("latin-1")


def final_box(n):
    return ("box: Finished processing Patient Statements: %d statements processed. Do you want "
            "to open the summary file?\n" % n)


def golden(name, data):
    path = os.path.join(DATA, name)
    if WRITE:
        write(path, data)
    if read(path) != data:
        fail("%s differs from its golden" % name)
        for g, w in zip(data.split(b"\r\n"), read(path).split(b"\r\n")):
            if g != w:
                print("  got  %r\n  want %r" % (g, w))
                break


def independent_records(root):
    """The records of the files in run order, written by psrecords over a
    fresh copy of the practice (its own site list, numbered in the same
    order)."""
    prog = os.path.join(root, "copy")
    os.makedirs(prog)
    shutil.copy(os.path.join(DATA, "ps_db.dat"), prog)
    out = b""
    for name in RUN_ORDER:
        p = subprocess.run([PSRECORDS, "-c", "123456", prog,
                            os.path.join(root, "stmts", name)],
                           stdout=subprocess.PIPE, stderr=subprocess.PIPE, check=True)
        out += p.stdout
    return out


def check_fixture(root):
    prog, stmts = practice(root)
    # A valid counters file, written by an empty run, stays untouched.
    empty = os.path.join(root, "empty")
    os.makedirs(empty)
    run(empty)
    shutil.copy(find(empty, "corvixc.opt"), os.path.join(prog, "corvixc.opt"))
    counters = read(os.path.join(prog, "corvixc.opt"))

    out = run(prog)
    if final_box(STATEMENTS) not in out:
        fail("no final box for %d statements:\n%s" % (STATEMENTS, out))
    files = [l[len("dialog file: "):].rstrip() for l in out.splitlines()
             if l.startswith("dialog file: ")]
    want = [os.path.join(stmts, n) for n in RUN_ORDER]
    if files != want:
        fail("run order %s, want %s" % (files, want))
    small = os.path.join(stmts, "small.txt")
    if ("box: ***WARNING*** The file '%s' is too small to have even one claim in it. Delete "
            "the file to prevent this message from repeating.\n" % small) not in out:
        fail("no too-small warning for the 800-byte file")
    # What the dialog shows for the first file, in order.
    first = out[out.index("dialog file: " + want[0]):]
    shown = [l for l in first.splitlines()[:40] if l.startswith("dialog ")]
    for expected in ["dialog clear: ", "dialog status: Patient Stat.:Reading Claims and Editing:",
                     "dialog caption 1019: Practice:", "dialog caption 1020: ",
                     "dialog passed: ", "dialog failed: ",
                     "dialog status: Building Patient Statements List...",
                     "dialog status: Sorting claim list",
                     "dialog status: Processing Patient Statements...", "dialog of: 2",
                     "dialog claim: 1", "dialog practice: NORTH CLINIC", "dialog tax id: ",
                     "dialog claim: 2", "dialog practice: SOUTH CLINIC"]:
        if expected not in shown:
            fail("the dialog does not show %r for c.txt: %s" % (expected, shown))
        else:
            shown = shown[shown.index(expected) + 1:]
    if "Could not open" in out:
        fail("a file could not be opened:\n" + out)

    ldr = os.path.join(prog, "ledrio.ldr")
    if not os.path.exists(ldr):
        fail("no ledrio.ldr")
        return
    listing = subprocess.run(["unzip", "-l", ldr], stdout=subprocess.PIPE, check=True).stdout
    entries = [l.split()[-1] for l in listing.decode().splitlines() if l.strip().endswith(".ldo")]
    with zipfile.ZipFile(ldr) as z:
        names = z.namelist()
        if len(names) != 1 or not names[0].endswith(".ldo") or "/" in names[0]:
            fail("zipfile entries %s" % names)
        else:
            records = z.read(names[0])
            golden("records.golden", records)
            if records != independent_records(root):
                fail("the records differ from psrecords' over the same files")
    if entries != names:
        fail("unzip -l lists %s, zipfile %s" % (entries, names))
    if [n for n in os.listdir(prog) if n.lower().endswith(".ldo")]:
        fail(".ldo file left: %s" % os.listdir(prog))

    cvx = os.path.join(prog, "claims", "cvx")
    summary = find(cvx, "090101ps.sut")
    latest = find(cvx, "patstat.sum")
    if summary is None or latest is None:
        fail("summary files missing: %s" % os.listdir(cvx))
        return
    golden("summary.golden", read(summary))
    if read(latest) != read(summary):
        fail("patstat.sum differs from the day's summary")
    if read(os.path.join(prog, "corvixc.opt")) != counters:
        fail("corvixc.opt was rewritten in TEST mode")
    lst = read(find(prog, "files_ps.lst"))
    if lst != b"".join(os.path.join(stmts, n).encode() + b"\r\n" for n in RUN_ORDER):
        fail("files_ps.lst: %r" % lst)

    # A second run the same day: the leftover transfer file becomes ledrio.1
    # and the summary is written anew, not appended to.
    first = read(ldr)
    run(prog)
    one = find(prog, "ledrio.1")
    if one is None or read(one) != first:
        fail("the leftover ledrio.ldr was not kept as ledrio.1")
    if read(find(cvx, "090101ps.sut")) != read(os.path.join(DATA, "summary.golden")):
        fail("the second run's summary differs from the first's")

    # All backup names taken: the unsent transfer file stays byte for byte.
    for n in range(1, 999):
        if find(prog, "ledrio.%d" % n) is None:
            write(os.path.join(prog, "ledrio.%d" % n), b"x")
    before = read(ldr)
    out = run(prog)
    if read(ldr) != before:
        fail("the unsent ledrio.ldr changed with every backup name taken")
    log = read(find(prog, "corvix.out")).decode("latin-1")
    if "cannot be backed up" not in log or not log.rstrip().endswith("END OF PROCESS !!!!!!!!!!!!!!!"):
        fail("the backup failure is not logged with the end line")


def check_no_match(root):
    prog, stmts = practice(root, pattern="*.zzz")
    out = run(prog)
    search = os.path.join(stmts, "*.zzz")
    warning = ("***WARNING*** No files matching '%s' found. If you expected to find some, select "
               "Setup in the Process menu, activate the <Patient Statement> tab, and make sure "
               "that the fields <Patient Statements Directory> and <Patient Statements File Name> "
               "contains correct values." % search)
    if "box: " + warning + "\n" not in out:
        fail("no no-files box:\n" + out)
    if warning + "\r\n" not in read(find(prog, "corvix.out")).decode("latin-1"):
        fail("the no-files warning is not in the log")
    if final_box(0) not in out:
        fail("no final box for 0 statements")
    if find(prog, "ledrio.ldr") is not None:
        fail("an empty run left ledrio.ldr")


def check_all_fail(root):
    prog, _ = practice(root, with_db=False)
    out = run(prog)
    if out.count("box: Could not read Patient Statement field position file") != len(RUN_ORDER):
        fail("not every file failed on the missing ps_db.dat:\n" + out)
    if find(prog, "ledrio.ldr") is not None:
        fail("a run in which every file failed left ledrio.ldr")
    if final_box(0) not in out:
        fail("no final box for 0 statements")


def main():
    for check in (check_fixture, check_no_match, check_all_fail):
        with tempfile.TemporaryDirectory() as root:
            check(root)
    if failures:
        print("%d failure(s)" % len(failures))
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
