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

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..",
                                "testsupport", "common"))
import small_fs  # noqa: E402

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


def only_files(root, files, pattern="*.txt"):
    """A practice whose statement folder holds only `files` {name: bytes}."""
    prog, stmts = practice(root, pattern)
    for name in os.listdir(stmts):
        os.remove(os.path.join(stmts, name))
    for name, data in files.items():
        write(os.path.join(stmts, name), data)
    return prog, stmts


def transfer_records(prog):
    with zipfile.ZipFile(os.path.join(prog, "ledrio.ldr")) as z:
        return z.read(z.namelist()[0]).decode("latin-1")


def summary_text(prog):
    return read(find(os.path.join(prog, "claims", "cvx"), "090101ps.sut")).decode("latin-1")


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


def check_case_pair(root):
    """a.txt and A.txt are two files: each one's statements once."""
    low = [statement(NORTH, "850000001", "LOW PAT", "LOW%d" % i, "1", "011506", "1.00", "V")
           for i in range(6)]
    up = [statement(NORTH, "850000001", "UP PAT", "UP%d" % i, "1", "011506", "1.00", "V")
          for i in range(6)]
    prog, stmts = only_files(root, {"a.txt": b"".join(low), "A.txt": b"".join(up)})
    out = run(prog)
    if final_box(12) not in out:
        fail("a case pair: no final box for 12 statements:\n" + out)
    lst = read(find(prog, "files_ps.lst")).decode("latin-1")
    if lst != "%s/A.txt\r\n%s/a.txt\r\n" % (stmts, stmts):
        fail("a case pair: files_ps.lst %r" % lst)
    records = transfer_records(prog)
    summary = summary_text(prog)
    for account in ["LOW%d" % i for i in range(6)] + ["UP%d" % i for i in range(6)]:
        if records.count(account) != 1 or summary.count("\r\n" + account + " ") != 1:
            fail("a case pair: %s is %d times in the records, %d in the summary" %
                 (account, records.count(account), summary.count("\r\n" + account + " ")))


def check_long_lines(root):
    """A city line of 3,000 or 100,000 characters is one line: no statement
    more, and the log says it once."""
    for length in (3000, 100000):
        stmts = []
        for i in range(6):
            text = statement(SOUTH, "850000002", "LONG PAT", "L-%d" % i, "1", "011506", "2.00",
                             "V")
            if i == 2:
                lines = text.split(b"\r\n")
                lines[1] = lines[1].ljust(length, b"X")
                text = b"\r\n".join(lines)
            stmts.append(text)
        sub = os.path.join(root, "long%d" % length)
        os.mkdir(sub)
        prog, _ = only_files(sub, {"long.txt": b"".join(stmts)})
        out = run(prog)
        if final_box(6) not in out:
            fail("a line of %d characters: no final box for 6 statements:\n%s" % (length, out))
        log = read(find(prog, "corvix.out")).decode("latin-1")
        warnings = [l for l in log.split("\r\n") if "longer than 498 characters" in l]
        if warnings != ["PS: ***WARNING*** Line 2 of statement #3 is longer than 498 characters; "
                        "the rest of the line was left out"]:
            fail("a line of %d characters is logged %r" % (length, warnings))
        if "XXXX" in transfer_records(prog):
            fail("a line of %d characters sent its rest" % length)


def check_held_back(root):
    """A statement held back for a wide amount is not counted as processed:
    the final box counts it apart and the summary marks it NOT SENT."""
    # (The account's mask drops hyphens: the accounts have none.)
    stmts = [statement(NORTH, "850000001", "PAT %d" % i, "H%d" % i, "1", "011506", "3.00", "V")
             for i in range(5)]
    stmts.insert(2, statement(NORTH, "850000001", "WIDE PAT", "HWIDE", "1", "011506",
                              "1234567.89", "V"))
    prog, _ = only_files(root, {"held.txt": b"".join(stmts)})
    out = run(prog)
    box = ("box: Finished processing Patient Statements: 5 statements processed, 1 held back and "
           "not sent (marked NOT SENT in the summary). Do you want to open the summary file?\n")
    if box not in out:
        fail("held back: no final box %r in\n%s" % (box, out))
    summary = summary_text(prog)
    lines = [l for l in summary.split("\r\n") if l.startswith("H")]
    marked = [l.split("|")[0].strip() for l in lines if l.endswith("|NOT SENT")]
    if len(lines) != 6 or marked != ["HWIDE"]:
        fail("held back: the summary lines %r" % lines)
    if ("* 1 statement page(s) marked NOT SENT above were held back: an amount has more digits "
            "than its field. Correct them and process them again (see corvix.out).") not in summary:
        fail("held back: no count in the summary:\n" + summary)
    if "HWIDE" in transfer_records(prog):
        fail("held back: the wide statement was sent")


def check_full_disk(root):
    """The program folder on a 2 MB file system with 24 KB free: the records
    do not fit, the tool exits 1 with the file and the cause, and the previous
    transfer file stays the transfer file."""
    if not small_fs.can_mount_small_fs():
        print("full disk: skipped, no small file system can be mounted here")
        return
    many = b"".join(statement(NORTH, "850000001", "FULL PAT %d" % i, "F-%d" % i, "1", "011506",
                              "4.00", "FULL DISK VISIT") for i in range(30))
    seed, stmts = only_files(root, {"full.txt": many})
    # The claims (and archive) folder stays off the small file system: only
    # the program folder's files fill it.
    claims = os.path.join(root, "claims")
    os.makedirs(os.path.join(claims, "cvx"))
    write(os.path.join(seed, "corvix1.ini"), b"[Setup]\r\nClaimDir=" + claims.encode() + b"/\r\n")
    previous = b"PK previous unsent transfer file"
    write(os.path.join(seed, "ledrio.ldr"), previous)
    prog = os.path.join(root, "small")
    after = os.path.join(root, "after")
    os.mkdir(prog)
    os.mkdir(after)
    # Mounted in a namespace of its own: what the run left is copied out
    # before the file system goes with it.
    script = ('mount -t tmpfs -o size=2048k tmpfs "$0" && cp -a "$1/." "$0/" && '
              'dd if=/dev/zero of="$0/filler" bs=64k 2>/dev/null; truncate -s -24K "$0/filler"; '
              '"$3" "$0"; status=$?; rm -f "$0/filler"; cp -a "$0/." "$2/"; exit $status')
    p = small_fs.run_in_namespace(script, [prog, seed, after, TOOL])
    out, err = p.stdout.decode("latin-1"), p.stderr.decode("latin-1")
    # The transfer file is named as it is on disk; its name's case is the
    # program's.
    expected = "statements: the run's output could not be written: %s/ledrio.ldr: no space left on " \
               "device\n" % prog.lower()
    if p.returncode != 1 or expected not in err.lower():
        fail("full disk: exit %d, stderr %r" % (p.returncode, err))
    if ("box: ***error*** could not write %s/ledrio.ldr: no space left on device. the statements "
            "of this run were not prepared for sending: the previous transfer file is kept." %
            prog.lower()) not in out.lower():
        fail("full disk: no box:\n" + out)
    kept = find(after, "ledrio.ldr")
    if kept is None or read(kept) != previous:
        fail("full disk: the previous transfer file was not kept: %s" % sorted(os.listdir(after)))
    if [n for n in os.listdir(after) if n.lower().startswith("ledrio.") and n != "ledrio.ldr"]:
        fail("full disk: left %s" % sorted(os.listdir(after)))


def main():
    for check in (check_fixture, check_no_match, check_all_fail, check_case_pair,
                  check_long_lines, check_held_back, check_full_disk):
        with tempfile.TemporaryDirectory() as root:
            check(root)
    if failures:
        print("%d failure(s)" % len(failures))
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
