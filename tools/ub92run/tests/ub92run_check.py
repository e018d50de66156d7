#!/usr/bin/env python3
"""Runs ub92run TEST over practices written by the practice writer and checks
what the run leaves behind.

The golden case runs two print-image files (a two-page claim, a claim
missing a required box, a claim for a paper carrier) and compares with
two_files.golden, byte for byte after the practice's path and the times are
masked: the day's carrier files (the upload is decrypted by the real openssl
and unpacked by balx; the paper file stays in its directory under SAVE),
fields.chk, newfield.lst, the first file's brief error file, the daily brief
file, the summary (which holds each file's .gce report), the log, the boxes
and the printed counts. The other cases check single behaviours: the file
list, SAVE routing, a failing paper claim, a page still waiting for its
continuation at the end of a file, a missing pin.rules, a batch run with no
matching file and the claims filter.

usage: ub92run_check.py UB92RUN SCRAMBLE BALX WRITER DATADIR [--update]
"""
import json
import os
import re
import shutil
import stat
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..",
                                "testsupport", "common"))
import small_fs  # noqa: E402

PHRASE = b"7e1c0a9d5b3f8e2a6c4d1b9f0e7a3c5d8b2f6a4e"
DATE = "090101"


class Env:
    def __init__(self, argv):
        self.run_tool, self.scramble, self.balx, self.writer, self.data = argv[:5]
        self.update = "--update" in argv[5:]
        self.failures = []

    def fail(self, case, text):
        self.failures.append("%s: %s" % (case, text))

    def check(self, case, cond, text):
        if not cond:
            self.fail(case, text)


def read(path):
    with open(path, "rb") as f:
        return f.read().decode("latin-1")


def read_lines(path):
    """The text with CR LF line ends read as LF."""
    return read(path).replace("\r\n", "\n")


def find(directory, name):
    """The entry of `directory` whose name equals `name` ignoring case."""
    for entry in os.listdir(directory):
        if entry.lower() == name.lower():
            return os.path.join(directory, entry)
    return None


def write_practice(env, root, name, description):
    practice = os.path.join(root, name)
    path = os.path.join(root, name + ".json")
    with open(path, "w") as f:
        json.dump(description, f)
    subprocess.run([sys.executable, env.writer, env.scramble, path, practice], check=True)
    return practice


def run(env, practice, *flags):
    p = subprocess.run([env.run_tool] + list(flags) + [practice], stdout=subprocess.PIPE,
                       stderr=subprocess.PIPE, timeout=600)
    return p.returncode, p.stdout.decode("latin-1"), p.stderr.decode("latin-1")


def boxes(stderr):
    return [line for line in stderr.splitlines() if line.startswith("box: ")]


def decrypt_upload(env, practice, out_dir):
    """The carrier sections of combined.out: {"DIR/UBMMDDYY.NSF": text}."""
    combined = find(practice, "combined.out")
    if combined is None:
        return None
    archive = os.path.join(out_dir, "upload.bal")
    r, w = os.pipe()
    os.write(w, PHRASE + b"\n")
    os.close(w)
    try:
        subprocess.run(["openssl", "enc", "-d", "-bf", "-nosalt", "-md", "md5", "-provider",
                        "legacy", "-provider", "default", "-pass", "fd:%d" % r, "-in", combined,
                        "-out", archive], pass_fds=(r,), check=True, capture_output=True,
                       timeout=300)
    finally:
        os.close(r)
    unpacked = os.path.join(out_dir, "unpacked")
    os.mkdir(unpacked)
    subprocess.run([env.balx, "x", archive, unpacked], check=True, capture_output=True)
    sections = {}
    for name in sorted(os.listdir(unpacked)):
        text = read(os.path.join(unpacked, name))
        for m in re.finditer(r"~~AU (\S+) \S+ [^\n]*\n(.*?)\n~~ZU ", text, re.S):
            sections["%s/UB%s.NSF" % (m.group(1).strip("/\\"), DATE)] = m.group(2)
    return sections


def mask(text, practice):
    text = text.replace(practice + "/", "<DIR>/").replace(practice, "<DIR>")
    text = re.sub(r"from \d+:\d+:\d+ to \d+:\d+:\d+", "from <TIME> to <TIME>", text)
    text = re.sub(r"in +\d+ seconds;    claims per minute=[\d.]+",
                  "in <N> seconds;    claims per minute=<N>", text)
    return text


def golden_case(env, root):
    case = "two_files"
    with open(os.path.join(env.data, "two_files.json")) as f:
        description = json.load(f)
    practice = write_practice(env, root, case, description)
    status, out, err = run(env, practice, "TEST")
    parts = ["--- exit %d\n--- stdout\n%s--- boxes\n%s\n" % (status, out, "\n".join(boxes(err)))]
    work = os.path.join(root, case + ".work")
    os.mkdir(work)
    sections = decrypt_upload(env, practice, work) or {}
    for name in sorted(sections):
        parts.append("--- upload %s\n%s\n" % (name, sections[name]))
    # Under SAVE the paper file is not sent: it stays in its directory.
    paper = find(practice, "UBPAPER")
    paper_file = find(paper, "UB%s.NSF" % DATE) if paper else None
    parts.append("--- UBPAPER/UB%s.NSF\n%s" % (DATE, read(paper_file) if paper_file else "(none)\n"))
    archive = os.path.join(practice, "claims", "cvx")
    for label, directory, name in [
            ("fields.chk", practice, "fields.chk"),
            ("newfield.lst", archive, "newfield.lst"),
            ("first file's .brf", archive, "claims_b.brf"),
            ("daily brief file", archive, "eu%s.brf" % DATE),
            ("summary", archive, "ub%s.sum" % DATE),
            ("log", practice, "corvix.out")]:
        path = find(directory, name)
        parts.append("--- %s\n%s" % (label, read(path) if path else "(none)\n"))
    text = mask("".join(parts), practice)
    golden_path = os.path.join(env.data, case + ".golden")
    if env.update:
        with open(golden_path, "wb") as f:
            f.write(text.encode("latin-1"))
    golden = read(golden_path)
    if text != golden:
        env.fail(case, "output differs\n--- got\n%s--- expected\n%s" % (text, golden))


HEAD = {
    "PRACTICE_NAME": "GENERAL HOSPITAL", "PRACTICE_ADDRESS": "100 MAIN ST",
    "PRACTICE_CITY": "ALBUQUERQUE", "PRACTICE_STATE": "NM", "PRACTICE_ZIP": "87101",
    "FEDERAL_TAX_ID": "85-0123456", "COVERS_PERIOD_FROM": "06/01/04",
    "COVERS_PERIOD_TO": "06/03/04", "TYPE_OF_BILL": "131", "PRIN_DIAG_CODE": "25000",
    "PAYER_1": "MEDICARE", "PROVIDER_NO_1": "32-0001", "CERT_SSN_HIC_ID_NO_1": "123456789A",
}


def claim(account, name="DOE, JANE", **fields):
    page = {"PATIENT_CONTROL_NUMBER": account, "PATIENT_NAME": name,
            "REVENUE_CODE_1": "0300", "TOTAL_CHARGES_1": "10.00",
            "REVENUE_CODE_2": "0001", "TOTAL_CHARGES_2": "10.00"}
    page.update(fields)
    return [page]


def bcbs(account, **fields):
    return claim(account, PAYER_1="BLUE CROSS", PROVIDER_NO_1="BC-77",
                 CERT_SSN_HIC_ID_NO_1="XYZ123", **fields)


def carrier_file(practice, directory):
    d = find(practice, directory)
    f = find(d, "UB%s.NSF" % DATE) if d else None
    return read(f).replace("\r\n", "\n") if f else ""


def listing_case(env, root):
    case = "listing"
    practice = write_practice(env, root, case, {"files": {
        "claims.a": {"defaults": HEAD, "claims": [claim("ACCTA")]},
        "claims.b": {"defaults": HEAD, "claims": [claim("ACCTB")]},
        "claims.c": {"bytes": 800},
        "claims.d": {"bytes": 801}}})
    status, out, err = run(env, practice, "TEST")
    env.check(case, status == 0, "exit %d" % status)
    claims = os.path.join(practice, "claims") + "/"
    listed = read(find(practice, "files_ub.lst")).replace("\r\n", "\n")
    expected = "".join(claims + n + "\n" for n in ("claims.d", "claims.b", "claims.a"))
    env.check(case, listed == expected, "files_ub.lst is\n%s" % listed)
    too_small = ("box: ***WARNING*** The file '%sclaims.c' is too small to have even one claim "
                 "in it. Delete the file to prevent this message from repeating." % claims)
    env.check(case, too_small in boxes(err), "no box for the 800-byte file: %r" % boxes(err))
    env.check(case, not any("claims.d" in b for b in boxes(err)), "a box for the 801-byte file")


def practice_writer(env):
    sys.path.insert(0, os.path.dirname(os.path.abspath(env.writer)))
    import practice_writer as writer
    return writer


def save_routing_case(env, root):
    case = "save_routing"
    options = practice_writer(env).DEFAULT_INSURANCE_OPTIONS.replace("UB_NSF,BBS,UBMCARE",
                                                                "PAPER,BBS,UBMCARE")
    practice = write_practice(env, root, case, {
        "insurance_options": options,
        "files": {"claims.a": {"defaults": HEAD, "claims": [claim("ACCTS")]}}})
    status, out, err = run(env, practice, "TEST")
    paper = carrier_file(practice, "UBPAPER")
    env.check(case, "3:\tACCTS\n" in paper, "the claim is not in the paper file:\n" + paper)
    env.check(case, "ACCTS" not in carrier_file(practice, "UBMCARE"),
              "the claim stayed in its own paper-format file")


def failing_paper_case(env, root):
    case = "failing_paper"
    practice = write_practice(env, root, case, {"files": {"claims.a": {"defaults": HEAD, "claims": [
        bcbs("ACCTP1"), bcbs("", name="FAILS, FRED"), bcbs("ACCTP3")]}}})
    status, out, err = run(env, practice, "TEST")
    paper = carrier_file(practice, "UBPAPER")
    env.check(case, out == "Passed: 2\nFailed: 1\n", "counts " + out)
    env.check(case, paper.count("CLM Start") == 2 and "FAILS" not in paper and
              "ACCTP1" in paper and "ACCTP3" in paper,
              "the paper file holds more or less than the two passing claims:\n" + paper)


def pending_page_case(env, root):
    case = "pending_page"
    waiting = {"PATIENT_CONTROL_NUMBER": "ACCTW", "PATIENT_NAME": "WAIT, WANDA",
               "REVENUE_CODE_1": "0120", "TOTAL_CHARGES_1": "500.00",
               "REMARKS_1": "FIRST PAGE, SEE NEXT"}
    # The page's service lines end in the continuation marker, which the
    # service-line rows would report; without them the page passes its edits.
    rows = [r for r in practice_writer(env).DEFAULT_EDIT_ROWS if not r.startswith("SV")]
    practice = write_practice(env, root, case, {"ubedit": rows, "files": {"claims.a": {
        "defaults": HEAD, "claims": [claim("ACCTF"), [waiting]]}}})
    status, out, err = run(env, practice, "TEST")
    work = os.path.join(root, case + ".work")
    os.mkdir(work)
    upload = "".join((decrypt_upload(env, practice, work) or {}).values()).replace("\r\n", "\n")
    summary = read_lines(find(os.path.join(practice, "claims", "cvx"), "ub%s.sum" % DATE))
    log = read_lines(find(practice, "corvix.out"))
    env.check(case, out == "Passed: 2\nFailed: 0\n", "the waiting page is not counted: " + out)
    env.check(case, "ACCTF" in upload and "ACCTW" not in upload,
              "the waiting page was written, or the first claim was not")
    env.check(case, "ACCTF" in summary and "ACCTW" not in summary, "the waiting page is summarised")
    env.check(case, "@   1       GRAND TOTAL\n" in log, "written totals count the waiting page")


def missing_pin_rules_case(env, root):
    case = "missing_pin_rules"
    practice = write_practice(env, root, case, {"leave_out": ["pin.rules"], "files": {
        "claims.a": {"defaults": HEAD, "claims": [claim("ACCTM")]}}})
    status, out, err = run(env, practice, "TEST")
    log = read_lines(find(practice, "corvix.out"))
    env.check(case, log.startswith("UB92: ***ERROR***  Unable to read pin.rules\n"),
              "log:\n" + log)
    env.check(case, "@   0       MEDICARE NEW MEXICO \n" in log and
              "@   0       GRAND TOTAL\n" in log, "grand totals not zero:\n" + log)
    env.check(case, "Version date:02/22/2006 22:19\n" in log, "no footer")
    env.check(case, find(practice, "combined.out") is None, "an upload was packaged")
    env.check(case, find(practice, "UBMCARE") is None, "carrier files were prepared")


def no_match_case(env, root):
    for batch in (True, False):
        case = "no_match_batch" if batch else "no_match"
        practice = write_practice(env, root, case, {})
        archive = os.path.join(practice, "claims", "cvx")
        os.makedirs(archive)
        with open(os.path.join(archive, "UB%s.SUM" % DATE), "w") as f:
            f.write("an old summary\n")
        status, out, err = run(env, practice, *(["TEST", "BATCHRUN"] if batch else ["TEST"]))
        log = read_lines(find(practice, "corvix.out"))
        pattern = os.path.join(practice, "claims") + "/claims.*"
        text = ("***WARNING*** No files matching '%s' found. If you expected to find some, re-run "
                "SETUP.EXE and be sure the 'Name of claim file' is correct." % pattern)
        summary = find(archive, "ub%s.sum" % DATE)
        env.check(case, summary is None or "an old summary" not in read(summary),
                  "the old summary is still there")
        if batch:
            env.check(case, boxes(err) == [], "boxes in a batch run: %r" % boxes(err))
            env.check(case, log.startswith("UB92: %s\n" % pattern), "log:\n" + log)
        else:
            env.check(case, boxes(err) == ["box: " + text], "boxes: %r" % boxes(err))
            env.check(case, log.startswith("UB92: %s\n" % text), "log:\n" + log)


def filter_case(env, root):
    case = "filter"
    practice = write_practice(env, root, case, {"files": {
        "claims.a": {"defaults": HEAD, "claims": [claim("ACCTA")]},
        "claims.b": {"defaults": HEAD, "claims": [claim("ACCTB")]}}})
    record = os.path.join(practice, "filter.record")
    script = os.path.join(practice, "filter")
    with open(script, "w") as f:
        f.write("#!/bin/sh\nprintf '%%s|%%s\\n' \"$#\" \"$1\" >> '%s'\n" % record)
    os.chmod(script, os.stat(script).st_mode | stat.S_IXUSR)
    run(env, practice, "TEST")
    claims = os.path.join(practice, "claims") + "/"
    got = read(record) if os.path.exists(record) else ""
    expected = "1|%sclaims.b\n1|%sclaims.a\n" % (claims, claims)
    env.check(case, got == expected, "the filter was called with\n%s" % got)


def claim_path(practice, name):
    return os.path.join(practice, "claims", name)


def rewrite_lines(path, change):
    """Applies change(lines) to the LF-ended lines of a claim file."""
    with open(path, "rb") as f:
        lines = f.read().decode("latin-1").split("\n")
    change(lines)
    with open(path, "wb") as f:
        f.write("\n".join(lines).encode("latin-1"))


def summary_blocks(practice):
    """The summary's text per input file: {name: text}."""
    text = read_lines(find(os.path.join(practice, "claims", "cvx"), "ub%s.sum" % DATE))
    blocks = {}
    for part in text.split("* File:          ")[1:]:
        name = part.split("\n", 1)[0].rsplit("\\", 1)[-1].rsplit("/", 1)[-1]
        blocks[name] = part
    return blocks


def editor_errors(block):
    head = "--- EDITOR ERRORS ---"
    start = block.index(head)
    start = block.index("\n", start) + 1
    end = block.index("------------------------- PROCESS SUMMARY", start)
    return block[start:end]


def print_image_input_case(env, root):
    """Stray 0x1A bytes, trailing end marks, random bytes and an over-long
    line, each in a file of its own."""
    case = "print_image_input"
    three = [claim("ACCT1"), claim("ACCT2"), claim("ACCT3")]
    practice = write_practice(env, root, case, {"files": {
        "claims.a": {"defaults": HEAD, "claims": three},
        "claims.b": {"defaults": HEAD, "claims": three},
        "claims.c": {"defaults": HEAD, "claims": three},
        "claims.d": {"defaults": HEAD, "claims": three}}})
    pages = 29  # print lines per claim of the writer's form database
    # a: a 0x1A among the blanks of claim 2
    rewrite_lines(claim_path(practice, "claims.a"),
                  lambda ls: ls.__setitem__(pages + 2, ls[pages + 2] + "    \x1a    "))
    # b: a trailing 0x1A with blanks and CR LF after it
    with open(claim_path(practice, "claims.b"), "ab") as f:
        f.write(b"\x1a  \r\n\x1a\r\n")
    # c: line 20 of claim 1 at 367 characters
    rewrite_lines(claim_path(practice, "claims.c"),
                  lambda ls: ls.__setitem__(19, ls[19].ljust(366) + "Z"))
    # d: 1 MB of random bytes
    import random
    rng = random.Random(80)
    with open(claim_path(practice, "claims.d"), "wb") as f:
        f.write(bytes(rng.getrandbits(8) for _ in range(1 << 20)))
    status, out, err = run(env, practice, "TEST")
    blocks = summary_blocks(practice)
    log = read_lines(find(practice, "corvix.out"))
    for name in ("claims.a", "claims.b", "claims.c"):
        block = blocks.get(name, "")
        accounts = [a for a in ("ACCT1", "ACCT2", "ACCT3") if "\n" + a + " " in block]
        env.check(case, len(accounts) == 3, "%s: claims summarised %r" % (name, accounts))
    # The log per input file, from its "Opening Directory" line on.
    per_file = {}
    for part in log.split("UB92: Opening Directory: ")[1:]:
        per_file[part.split("File: ", 1)[1].split("\n", 1)[0].strip()] = part
    long_lines = [l for l in per_file.get("claims.c", "").splitlines()
                  if "longer than 350 characters" in l]
    env.check(case, long_lines == ["UB92: ***WARNING*** Line 20 of claim #1 is longer than 350 "
                                   "characters; the rest of the line was left out"],
              "the long line is logged %r" % long_lines)
    for name in ("claims.a", "claims.b"):
        env.check(case, "longer than 350" not in per_file.get(name, ""), name + ": a long line")
    for name in ("claims.a", "claims.b", "claims.c"):
        env.check(case, "Unexpected end of file" not in per_file.get(name, ""),
                  name + ": a claim was cut short")
    env.check(case, out.startswith("Passed: 9\n"), "counts " + out)
    random_errors = editor_errors(blocks.get("claims.d", "--- EDITOR ERRORS ---\n"
                                             "------------------------- PROCESS SUMMARY"))
    env.check(case, random_errors.strip() != "", "nothing in EDITOR ERRORS for random bytes")


def charges_line(summary, label):
    return [l for l in summary.splitlines() if label in l]


def wide_charges_case(env, root):
    """Charges past 32 bits of cents reach every total whole."""
    for case, amounts, total in [("charges_30m", ["30000000.00", "10.00"], "30000010.00"),
                                 ("charges_24m", ["8000000.00"] * 3, "24000000.00")]:
        claims = [claim("ACCT%d" % i, TOTAL_CHARGES_1=a, TOTAL_CHARGES_2=a)
                  for i, a in enumerate(amounts)]
        practice = write_practice(env, root, case, {"files": {
            "claims.a": {"defaults": HEAD, "claims": claims}}})
        status, out, err = run(env, practice, "TEST")
        env.check(case, out == "Passed: %d\nFailed: 0\n" % len(amounts), "counts " + out)
        summary = read_lines(find(os.path.join(practice, "claims", "cvx"), "ub%s.sum" % DATE))
        for label in ("MEDICARE NEW MEXICO", "GRAND TOTALS", "Total charges"):
            lines = charges_line(summary, label)
            env.check(case, len(lines) == 1 and ("$ " + total) in lines[0],
                      "%s: %r" % (label, lines))


def exit_status_case(env, root):
    """The tool's status: 1 with the reason on standard error when the set-up
    stops, when no claim file can be read or when packaging fails; 0 for an
    empty claims directory or files too small to hold a claim."""
    files = {"claims.a": {"defaults": HEAD, "claims": [claim("ACCTX")]}}
    cases = [
        ("no_pin_rules", {"leave_out": ["pin.rules"], "files": files}, 1,
         "stopped in its set-up: ***ERROR***  Unable to read pin.rules"),
        ("no_ubedit", {"leave_out": ["ubedit.dat"], "files": files}, 1,
         "stopped in its set-up: ***ERROR***  Can't malloc and/or read the GCE restrictions"),
        ("no_insurance_options", {"leave_out": ["insUb92.opt"], "files": files}, 1,
         "stopped in its set-up: Cannot process before insurance options file is fixed!"),
        ("no_form_database", {"leave_out": ["ub92_db.dat"], "files": files}, 1,
         "no claim file was read: the form database "),
        ("no_claims_directory", {"options": {"ClaimDir": "/nonexistent/claims/"}}, 1,
         "no claim file was read: the claims directory /nonexistent/claims/ does not exist"),
        ("empty_claims_directory", {}, 0, None),
        ("too_small_only", {"files": {"claims.a": {"bytes": 700}}}, 0, None),
        ("packaging_fails", {"files": files}, 1, "packaging the upload failed"),
    ]
    for name, description, expected, reason in cases:
        case = "exit_status:" + name
        practice = write_practice(env, root, "status_" + name, description)
        if name == "packaging_fails":
            # A directory where the upload file should be made.
            os.mkdir(os.path.join(practice, "combined.out"))
        status, out, err = run(env, practice, "TEST")
        env.check(case, status == expected, "exit %d, stderr:\n%s" % (status, err))
        if reason:
            env.check(case, ("ub92run: " in err) and (reason in err), "stderr:\n" + err)


def upload_text(env, practice, work):
    """Every carrier section of the upload, joined, with LF line ends."""
    os.makedirs(work, exist_ok=True)
    sections = decrypt_upload(env, practice, work) or {}
    return "".join(sections[k] for k in sorted(sections)).replace("\r\n", "\n")


def case_pair_case(env, root):
    """Two claim files whose names differ only in case are two files: each
    one's claims are read, written and summarised exactly once."""
    case = "case_pair"
    practice = write_practice(env, root, case, {"files": {
        "claims.a": {"defaults": HEAD, "claims": [claim("ACCTLOWA"), claim("ACCTLOWB")]},
        "CLAIMS.A": {"defaults": HEAD, "claims": [claim("ACCTUPA"), claim("ACCTUPB"),
                                                  claim("ACCTUPC")]}}})
    status, out, err = run(env, practice, "TEST")
    env.check(case, status == 0 and out == "Passed: 5\nFailed: 0\n",
              "exit %d, counts %s%s" % (status, out, err))
    claims = os.path.join(practice, "claims") + "/"
    listed = read_lines(find(practice, "files_ub.lst"))
    env.check(case, listed == claims + "CLAIMS.A\n" + claims + "claims.a\n",
              "files_ub.lst is\n%s" % listed)
    upload = upload_text(env, practice, os.path.join(root, case + ".work"))
    once = upload.count("\tACCTLOWA\n")
    env.check(case, once > 0, "the lower-case file's claims are not in the upload")
    for account in ("ACCTLOWA", "ACCTLOWB", "ACCTUPA", "ACCTUPB", "ACCTUPC"):
        env.check(case, upload.count("\t%s\n" % account) == once,
                  "%s is in the upload %d times, ACCTLOWA %d" %
                  (account, upload.count("\t%s\n" % account), once))
    blocks = summary_blocks(practice)
    for name, accounts in (("claims.a", ("ACCTLOWA", "ACCTLOWB")),
                           ("CLAIMS.A", ("ACCTUPA", "ACCTUPB", "ACCTUPC"))):
        block = blocks.get(name, "")
        summarised = [a for a in ("ACCTLOWA", "ACCTLOWB", "ACCTUPA", "ACCTUPB", "ACCTUPC")
                      if "\n" + a + " " in block]
        env.check(case, sorted(summarised) == sorted(accounts),
                  "%s summarises %r" % (name, summarised))


def samples_dir(env):
    return os.path.join(os.path.dirname(os.path.dirname(os.path.dirname(
        os.path.abspath(env.writer)))), "samples")


def nsf_practice(env, root, name):
    with open(os.path.join(samples_dir(env), "practice-nsf.json")) as f:
        description = json.load(f)
    return write_practice(env, root, name, description)


def long_line_log(practice):
    return [l for l in read_lines(find(practice, "corvix.out")).splitlines()
            if "longer than 350 characters" in l]


def nsf_long_lines_case(env, root):
    """An NSF line longer than 350 characters loses its rest in every pass,
    logged once, instead of becoming records of its own."""
    case = "nsf_long_lines"
    base = nsf_practice(env, root, case + "_base")
    status, base_out, err = run(env, base, "TEST")
    env.check(case, status == 0, "the sample practice: exit %d %s" % (status, err))
    base_upload = upload_text(env, base, os.path.join(root, case + "_base.work"))

    # The codes record (40) of the first claim padded to 350 characters and
    # followed by 5,000 more on its line: the claims and the upload are the
    # sample's.
    junk = nsf_practice(env, root, case + "_junk")
    path = os.path.join(junk, "claims", "hosp0304.nsf")
    rewrite_lines(path, lambda ls: ls.__setitem__(4, ls[4].ljust(350) + "JUNK" * 1250))
    status, out, err = run(env, junk, "TEST")
    env.check(case, (status, out) == (0, base_out), "with a junk tail: exit %d\n%s%s" %
              (status, out, err))
    env.check(case, upload_text(env, junk, os.path.join(root, case + "_junk.work")) ==
              base_upload, "with a junk tail the upload differs from the sample's")
    env.check(case, long_line_log(junk) == [
        "UB92: ***WARNING*** Line 5 (claim #1) is longer than 350 characters; the rest of the "
        "line was left out"], "the log says %r" % long_line_log(junk))

    # The first claim's trailer (90) moved onto its payer line (30), padded
    # to 350: the first two claims read as one, and the log says why.
    joined = nsf_practice(env, root, case + "_joined")
    path = os.path.join(joined, "claims", "hosp0304.nsf")

    def join(ls):
        trailer = ls.pop(8)
        assert trailer.startswith("90"), trailer
        ls[3] = ls[3].ljust(350) + trailer
    rewrite_lines(path, join)
    status, out, err = run(env, joined, "TEST")
    counts = [int(l.split()[1]) for l in out.splitlines()]
    base_counts = [int(l.split()[1]) for l in base_out.splitlines()]
    env.check(case, status == 0 and sum(counts) == sum(base_counts) - 1,
              "with the trailer joined: exit %d\n%s%s" % (status, out, err))
    env.check(case, long_line_log(joined) == [
        "UB92: ***WARNING*** Line 4 (claim #1) is longer than 350 characters; the rest of the "
        "line was left out"], "the log says %r" % long_line_log(joined))


def run_on_full_fs(env, folder, argv):
    """Runs argv with a full 64 KB file system mounted at `folder` (in a
    mount namespace of its own); (status, stdout, stderr)."""
    script = ('mount -t tmpfs -o size=64k tmpfs "$0" && '
              'dd if=/dev/zero of="$0/filler" bs=1k count=64 2>/dev/null; exec "$@"')
    p = small_fs.run_in_namespace(script, [folder] + argv)
    return p.returncode, p.stdout.decode("latin-1"), p.stderr.decode("latin-1")


def full_disk_case(env, root):
    """The summary and brief files on a full file system: the run exits 1 with
    the file and the cause, and says so in a box."""
    case = "full_disk"
    if not small_fs.can_mount_small_fs():
        print("%s: skipped, no small file system can be mounted here" % case)
        return
    practice = write_practice(env, root, case, {"files": {
        "claims.a": {"defaults": HEAD, "claims": [claim("ACCTD1"), claim("ACCTD2")]}}})
    archive = os.path.join(practice, "claims", "cvx")
    os.makedirs(archive)
    status, out, err = run_on_full_fs(env, archive, [env.run_tool, "TEST", practice])
    prefix = "ub92run: the run's reports could not be written: " + archive + "/"
    failure = [l for l in err.splitlines() if l.startswith(prefix)]
    env.check(case, status == 1 and len(failure) == 1 and
              failure[0].endswith(": No space left on device"),
              "exit %d, stderr:\n%s" % (status, err))
    env.check(case, any(b.startswith("box: ***ERROR*** Could not write " + archive + "/") and
                        "The summary and error reports of this run are incomplete" in b
                        for b in boxes(err)), "boxes: %r" % boxes(err))


def damaged_options_case(env, root):
    """An insurance options file with no section stops the set-up like a
    missing one; an 837 run without its translator ends non-zero."""
    files = {"claims.a": {"defaults": HEAD, "claims": [claim("ACCTO1"), claim("ACCTO2")]}}
    import random
    rng = random.Random(7)
    for name, content in (("empty", b""),
                          ("random", bytes(rng.getrandbits(8) for _ in range(4096)))):
        case = "damaged_options:" + name
        practice = write_practice(env, root, "options_" + name, {"files": files})
        with open(os.path.join(practice, "insUb92.opt"), "wb") as f:
            f.write(content)
        status, out, err = run(env, practice, "TEST")
        env.check(case, status == 1 and "ub92run: the run stopped in its set-up: Cannot process "
                  "before insurance options file is fixed!" in err,
                  "exit %d, stderr:\n%s" % (status, err))
        env.check(case, ("box: The file <insUb92.opt> in %s has no [insurances], [insurance "
                         "files] or [doctorData] section: it is empty, damaged or not an "
                         "insurance options file!" % practice) in boxes(err),
                  "boxes: %r" % boxes(err))
    case = "no_translator"
    practice = write_practice(env, root, case, {"options": {"InputFileFormat": "837i"},
                                                 "files": files})
    status, out, err = run(env, practice, "TEST")
    text = ("The external program '%s/837Translator' is not present. Please call technical "
            "support to resolve this problem!" % practice)
    env.check(case, status == 1 and ("ub92run: the 837 translator failed: " + text) in err,
              "exit %d, stderr:\n%s" % (status, err))


def outside_folder_case(env, root):
    """A carrier folder linked out of the practice: its claims are not
    written, and the log, a box and the summary say why."""
    case = "outside_folder"
    practice = write_practice(env, root, case, {"files": {
        "claims.a": {"defaults": HEAD, "claims": [claim("ACCTF1"), claim("ACCTF2")]}}})
    outside = os.path.join(root, case + ".outside")
    os.mkdir(outside)
    os.symlink(outside, os.path.join(practice, "UBMCARE"))
    status, out, err = run(env, practice, "TEST")
    reason = ("the carrier folder %s/UBMCARE resolves outside the practice folder %s" %
              (practice, practice))
    env.check(case, out == "Passed: 0\nFailed: 2\n", "counts " + out)
    env.check(case, os.listdir(outside) == [], "files were written outside: %r" %
              os.listdir(outside))
    env.check(case, [b for b in boxes(err) if reason in b] == [
        "box: ERROR: Unable to open the carrier file ub090101.nsf: %s. Correct the carrier "
        "directory UBMCARE in the insurance options file. Its claims are not written." % reason],
        "boxes: %r" % boxes(err))
    log = read_lines(find(practice, "corvix.out"))
    env.check(case, log.count(reason) == 1, "the log says it %d times" % log.count(reason))
    block = summary_blocks(practice).get("claims.a", "")
    env.check(case, ("claim(s) could not be written to their carrier files. The first to %s/"
                     "UBMCARE/UB090101.NSF, Cause:%s" % (practice, reason)) in block,
              "the summary's PROCESS ERRORS:\n" + block)


def lines_per_page_case(env, root):
    """A form database whose page is longer than any form page is refused,
    as the claim editor refuses it, instead of merging claims."""
    case = "lines_per_page"
    practice = write_practice(env, root, case, {"files": {
        "claims.a": {"defaults": HEAD, "claims": [claim("ACCTL1"), claim("ACCTL2")]}}})
    db = os.path.join(practice, "ub92_db.dat")
    with open(db, "rb") as f:
        lines = f.read().split(b"\n", 1)
    with open(db, "wb") as f:
        f.write(b"2000000000\n" + lines[1])
    status, out, err = run(env, practice, "TEST")
    env.check(case, status == 1 and "ub92run: no claim file was read: the form database " in err,
              "exit %d %s%s" % (status, out, err))
    log = read_lines(find(practice, "corvix.out"))
    env.check(case, ("UB92: ***ERROR***  %s/ub92_db.dat: 2000000000 lines per claim page is more "
                     "than 10000; the file is damaged\n" % practice) in log, "log:\n" + log)


def logged_paths_case(env, root):
    """The log names files as they are on disk, or as given when missing,
    never upper-cased."""
    case = "logged_paths"
    practice = write_practice(env, root, case, {"leave_out": ["ub92_db.dat"], "files": {
        "claims.a": {"defaults": HEAD, "claims": [claim("ACCTP1")]}}})
    run(env, practice, "TEST")
    log = read_lines(find(practice, "corvix.out"))
    names = [l.split("File Name:", 1)[1].split(", Cause:", 1)[0] for l in log.splitlines()
             if "File Name:" in l]
    env.check(case, practice + "/ub92_db.dat" in names and
              all(n.startswith(practice + "/") for n in names), "logged paths: %r" % names)
    env.check(case, practice.upper() == practice or
              not any(practice.upper() in l for l in log.splitlines()),
              "an upper-cased path in the log:\n" + log)


def read_only_setup_case(env, root):
    """Zipped set-up files (pin.rules among them) on a read-only mount, as
    an administrator installs a program folder: the run reads them."""
    case = "read_only_setup"
    if not small_fs.can_mount_small_fs():
        print("%s: skipped, no mount namespace can be made here" % case)
        return
    practice = write_practice(env, root, case, {"files": {
        "claims.a": {"defaults": HEAD, "claims": [claim("ACCTR1")]}}})
    zipped = []
    for name in sorted(os.listdir(practice)):
        path = os.path.join(practice, name)
        if os.path.isfile(path):
            with open(path, "rb") as f:
                if f.read(4) == b"PK\x03\x04":
                    zipped.append(path)
    env.check(case, any(os.path.basename(p).lower() == "pin.rules" for p in zipped),
              "pin.rules is not among the zipped set-up files %r" % zipped)
    # Each file bound over itself read-only, in a mount namespace of its own:
    # even root cannot open it for writing there.
    script = ('for f in "$@"; do mount --bind "$f" "$f" && mount -o remount,ro,bind "$f" "$f" '
              '|| exit 99; done; exec "$0" TEST "$(dirname "$1")"')
    p = small_fs.run_in_namespace(script, [env.run_tool] + zipped)
    out, err = p.stdout.decode("latin-1"), p.stderr.decode("latin-1")
    env.check(case, p.returncode == 0 and out == "Passed: 1\nFailed: 0\n",
              "exit %d, counts %s%s" % (p.returncode, out, err))
    log = read_lines(find(practice, "corvix.out"))
    env.check(case, "Unable to read" not in log, "log:\n" + log)


def main():
    env = Env(sys.argv[1:])
    with tempfile.TemporaryDirectory() as root:
        golden_case(env, root)
        for case in (listing_case, save_routing_case, failing_paper_case, pending_page_case,
                     missing_pin_rules_case, no_match_case, filter_case,
                     print_image_input_case, wide_charges_case, exit_status_case,
                     case_pair_case, nsf_long_lines_case, full_disk_case, damaged_options_case,
                     outside_folder_case, lines_per_page_case, logged_paths_case,
                     read_only_setup_case):
            case(env, root)
    for f in env.failures:
        print(f)
    return 1 if env.failures else 0


if __name__ == "__main__":
    sys.exit(main())
