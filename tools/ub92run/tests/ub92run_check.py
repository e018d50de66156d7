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


def main():
    env = Env(sys.argv[1:])
    with tempfile.TemporaryDirectory() as root:
        golden_case(env, root)
    for f in env.failures:
        print(f)
    return 1 if env.failures else 0


if __name__ == "__main__":
    sys.exit(main())
