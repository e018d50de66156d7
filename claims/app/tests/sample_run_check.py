#!/usr/bin/env python3
"""Runs "corvix TEST BATCHRUN NOSEND EXIT" headless over a copy of the bundled
sample practice and compares what the run wrote with the expected folder:

- every text file the run wrote or changed (the carrier files, fields.chk,
  the brief error files, the summaries, corvix.out), the copy's path
  replaced by <DIR> and clock times masked, byte for byte;
- the names of the binary files it wrote, in binary.lst;
- the carrier files packed into combined.out, opened with the real openssl
  and balx, each under upload/;
- the small claim file's "too small" text on standard error and in no list;
- the claims that fail (a missing patient name, a continued claim closed on
  a header difference, a claim over its carrier's service-line limit) are in
  the brief error files and in no carrier file;
  the two- and three-page continued claims are in the carrier files once.

corvix1.ini is left out: start-up writes the copy's own directory into it.
With --update the expected folder is written instead of compared.

usage: sample_run_check.py CORVIX BALX UB92RUN_CHECKS SAMPLE EXPECTED [--update]

UB92RUN_CHECKS is the folder of ub92run_check.py, whose opening of
combined.out and masking of run times this check shares.
"""
import filecmp
import os
import re
import shutil
import subprocess
import sys
import tempfile

SMALL_FILE = "stub0305.txt"
FAILING = ["MV01015", "MV01031", "MV01018"]
CONTINUED = ["MV01029", "MV01030", "MV01034"]
LEFT_OUT = {"corvix1.ini"}
TIME = re.compile(rb"\b\d\d:\d\d:\d\d\b")


ub92run_check = None


class Balx:
    def __init__(self, path):
        self.balx = path


def snapshot(top):
    found = {}
    for root, _, names in os.walk(top):
        for name in names:
            path = os.path.join(root, name)
            found[os.path.relpath(path, top)] = path
    return found


def normalized(data, practice):
    text = ub92run_check.mask(data.decode("latin-1"), practice)
    return TIME.sub(b"hh:mm:ss", text.encode("latin-1"))


def written(outputs, extension):
    """The bytes of every output file whose name ends with `extension`."""
    return b"".join(data for rel, data in outputs.items() if rel.upper().endswith(extension))


def placement_failures(outputs, failing, once, what):
    """Claims in `failing` are in a brief error file and in no carrier file;
    claims in `once` are in the carrier files exactly once."""
    failures = []
    carriers = written(outputs, ".NSF")
    briefs = written(outputs, ".BRF")
    for account in failing:
        if account.encode() in carriers:
            failures.append("failing claim %s is in a carrier file" % account)
        if account.encode() not in briefs:
            failures.append("failing claim %s is in no brief error file" % account)
    for account in once:
        count = carriers.count(account.encode())
        if count != 1:
            failures.append("%s %s is %d times in the carrier files" % (what, account, count))
    return failures


def print_image_checks(outputs, err):
    """What the print-image sample's claims must give."""
    failures = []
    # The small file is reported on standard error and in no list.
    if not any(SMALL_FILE in line and "too small" in line for line in err.splitlines()):
        failures.append("no \"too small\" line for %s on stderr:\n%s" % (SMALL_FILE, err))
    for rel, data in outputs.items():
        if rel.endswith(".lst") and rel != "binary.lst" and SMALL_FILE.encode() in data:
            failures.append("%s lists the small file" % rel)

    failures += placement_failures(outputs, FAILING, CONTINUED, "continued claim")
    return failures


def main(argv):
    update = "--update" in argv
    argv = [a for a in argv if a != "--update"]
    if len(argv) != 6:
        print(__doc__, file=sys.stderr)
        return 2
    corvix, balx, checks, sample, expected = [os.path.abspath(a) for a in argv[1:]]
    return run_and_compare(corvix, balx, checks, sample, expected, update, print_image_checks)


def run_and_compare(corvix, balx, checks, sample, expected, update, sample_checks):
    """Runs corvix over a copy of the sample and compares what it wrote with
    the expected folder (or writes that folder with `update`); sample_checks
    (outputs, stderr) adds the sample's own failures."""
    sys.path.insert(0, checks)
    global ub92run_check
    sys.dont_write_bytecode = True
    import ub92run_check
    failures = []
    with tempfile.TemporaryDirectory(prefix="corvix-sample-run-") as root:
        practice = os.path.join(root, "practice")
        shutil.copytree(sample, practice)
        before = snapshot(practice)
        env = dict(os.environ)
        env["QT_QPA_PLATFORM"] = "offscreen"
        env["XDG_CONFIG_HOME"] = os.path.join(root, "config")
        env["XDG_RUNTIME_DIR"] = os.path.join(root, "run")
        os.mkdir(env["XDG_RUNTIME_DIR"], 0o700)
        p = subprocess.run([corvix, "TEST", "BATCHRUN", "NOSEND", "EXIT"], cwd=practice,
                           env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=600)
        err = p.stderr.decode("latin-1")
        if p.returncode != 0:
            failures.append("exit %d, stderr:\n%s" % (p.returncode, err))

        outputs, binary = {}, []
        for rel, path in sorted(snapshot(practice).items()):
            if rel in LEFT_OUT:
                continue
            if rel in before and filecmp.cmp(path, os.path.join(sample, rel), shallow=False):
                continue
            with open(path, "rb") as f:
                data = f.read()
            if b"\0" in data or rel.endswith(".out") and rel != "corvix.out" \
                    and not data.isascii():
                binary.append(rel)
            else:
                outputs[rel] = normalized(data, practice)
        work = os.path.join(root, "work")
        os.mkdir(work)
        sections = ub92run_check.decrypt_upload(Balx(balx), practice, work)
        if sections is None:
            failures.append("no combined.out")
        for name, text in (sections or {}).items():
            outputs["upload/" + name] = normalized(text.encode("latin-1"), practice)
        outputs["binary.lst"] = "".join(b + "\n" for b in sorted(binary)).encode()

        failures += sample_checks(outputs, err)

        if update:
            shutil.rmtree(expected, ignore_errors=True)
            for rel, data in outputs.items():
                os.makedirs(os.path.dirname(os.path.join(expected, rel)), exist_ok=True)
                with open(os.path.join(expected, rel), "wb") as f:
                    f.write(data)
            print("wrote %d expected files into %s" % (len(outputs), expected))
            return 1 if failures else 0

        stored = {rel: path for rel, path in snapshot(expected).items()}
        for rel in sorted(set(outputs) - set(stored)):
            failures.append("written but not expected: " + rel)
        for rel in sorted(set(stored) - set(outputs)):
            failures.append("expected but not written: " + rel)
        for rel in sorted(set(outputs) & set(stored)):
            with open(stored[rel], "rb") as f:
                want = f.read()
            if outputs[rel] != want:
                failures.append("differs: %s; written:\n%s" %
                                (rel, outputs[rel].decode("latin-1")))
    for failure in failures:
        print("FAIL " + failure)
    if failures:
        return 1
    print("the sample practice's run matches the expected folder")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
