#!/usr/bin/env python3
"""Packs a fixture practice with the package tool and opens the upload with
real peers: the system's openssl decrypts combined.out (the pass phrase
handed over on a descriptor of its own) and balx unpacks the archive, whose
one object must equal the golden written out by hand.

The practice's scrambled files are stored by this check's own XOR of the
plain fixtures. A second run, with no openssl to be found, must leave no
upload file and keep the carrier files.

usage: package_check.py PACKAGE BALX DATADIR
"""
import os
import shutil
import subprocess
import sys
import tempfile

KEY = b"Cx7q#"
PHRASE = b"7e1c0a9d5b3f8e2a6c4d1b9f0e7a3c5d8b2f6a4e"
TODAY = ["UBMCARE/UB090101.NSF", "UBBCBS/UB090101.NSF"]
KEPT = ["UBPAPER/UB090101.NSF", "UBMCAID/UB083101.NSF"]


def xor(data):
    return bytes(b ^ KEY[i % len(KEY)] for i, b in enumerate(data))


def make_practice(data, root):
    practice = os.path.join(root, "practice")
    shutil.copytree(os.path.join(data, "practice"), practice)
    with open(os.path.join(data, "insUb92.opt.txt"), "rb") as f:
        plain = f.read()
    with open(os.path.join(practice, "insUb92.opt"), "wb") as f:
        f.write(xor(plain))
    with open(os.path.join(data, "corvixc.opt.txt"), "rb") as f:
        plain = f.read()
    with open(os.path.join(practice, "corvixc.opt"), "wb") as f:
        f.write(xor(plain + b"\0"))
    return practice


def run(args, env=None, cwd=None):
    p = subprocess.run(args, stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=300, env=env,
                       cwd=cwd)
    return p.returncode, p.stdout.decode("latin-1"), p.stderr.decode("latin-1")


def decrypt(source, target, phrase=PHRASE):
    r, w = os.pipe()
    os.write(w, phrase + b"\n")
    os.close(w)
    try:
        p = subprocess.run(["openssl", "enc", "-d", "-bf", "-nosalt", "-md", "md5",
                            "-provider", "legacy", "-provider", "default",
                            "-pass", "fd:%d" % r, "-in", source, "-out", target],
                           pass_fds=(r,), stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                           timeout=300)
    finally:
        os.close(r)
    return p.returncode, p.stderr.decode("latin-1")


def main():
    package, balx, data = sys.argv[1:4]
    failures = []
    with open(os.path.join(data, "CXX120.out.golden"), "rb") as f:
        golden = f.read()

    with tempfile.TemporaryDirectory() as tmp:
        practice = make_practice(data, tmp)
        # The practice named relative to the working directory.
        code, out, err = run([package, "--test", "practice"], cwd=tmp)
        if code != 0 or out.splitlines()[-3:] != ["status UB92:Encrypting Output", "status ",
                                                  "result 1"]:
            failures.append("package: exit %d\n%s%s" % (code, out, err))
        upload = os.path.join(practice, "combined.out")
        with open(upload, "rb") as f:
            encrypted = f.read()
        if b"MEDICARE" in encrypted or b"~~AU" in encrypted:
            failures.append("combined.out holds plain text")
        archive = os.path.join(tmp, "upload.bal")
        code, err = decrypt(upload, archive)
        if code != 0:
            failures.append("openssl could not decrypt combined.out: %s" % err)
        unpacked = os.path.join(tmp, "unpacked")
        os.mkdir(unpacked)
        code, out, err = run([balx, "x", archive, unpacked])
        if code != 0:
            failures.append("balx x: exit %d %s%s" % (code, out, err))
        names = sorted(os.listdir(unpacked))
        if names != ["CXX120.out"]:
            failures.append("archive objects: %s" % names)
        else:
            with open(os.path.join(unpacked, names[0]), "rb") as f:
                got = f.read()
            if got != golden:
                failures.append("versioned upload differs from the golden\n--- got\n%r\n--- expected\n%r"
                                % (got, golden))
        for rel in TODAY:
            if os.path.exists(os.path.join(practice, rel)):
                failures.append("sent carrier file still there: %s" % rel)
        for rel in KEPT:
            if not os.path.exists(os.path.join(practice, rel)):
                failures.append("carrier file removed: %s" % rel)
        if [n for n in os.listdir(practice) if n.lower().endswith(".out") and n != "combined.out"
                and n.lower() != "corvix.out"]:
            failures.append("left behind: %s" % os.listdir(practice))

    # No openssl anywhere: the runner's message, no upload, carrier files kept.
    with tempfile.TemporaryDirectory() as tmp:
        practice = make_practice(data, tmp)
        empty = os.path.join(tmp, "empty")
        os.mkdir(empty)
        env = dict(os.environ, PATH=empty)
        code, out, err = run([package, "--test", practice], env)
        lines = out.splitlines()
        boxes = [l for l in lines if l.startswith("box ")]
        if code != 1 or lines[-1:] != ["result 0"]:
            failures.append("without openssl: exit %d\n%s%s" % (code, out, err))
        if len(boxes) != 1 or not boxes[0].startswith(
                "box The external program '\"openssl\" enc -e -bf -nosalt -md md5 -provider legacy "
                "-provider default -pass fd:") or PHRASE.decode() in out:
            failures.append("without openssl, boxes: %s" % boxes)
        left = [n for n in os.listdir(practice) if n.lower().endswith(".out") and n.lower() != "corvix.out"]
        if left:
            failures.append("without openssl, upload files left: %s" % left)
        for rel in TODAY + KEPT:
            if not os.path.exists(os.path.join(practice, rel)):
                failures.append("without openssl, carrier file removed: %s" % rel)

    # The pass phrase of the claims processor's profile, in the user's
    # configuration folder, is the one the upload is encrypted with.
    with tempfile.TemporaryDirectory() as tmp:
        practice = make_practice(data, tmp)
        config = os.path.join(tmp, "config")
        os.makedirs(os.path.join(config, "corvix"))
        other = b"another phrase of this practice"
        with open(os.path.join(config, "corvix", "Corvix.ini"), "wb") as f:
            f.write(b"[Options]\r\nPassPhrase=" + other + b"\r\n")
        env = dict(os.environ, XDG_CONFIG_HOME=config)
        code, out, err = run([package, "--test", practice], env)
        upload = os.path.join(practice, "combined.out")
        if code != 0 or other.decode() in out + err:
            failures.append("with a profile's phrase: exit %d\n%s%s" % (code, out, err))
        if decrypt(upload, os.path.join(tmp, "default.bal"))[0] == 0 and \
                run([balx, "x", os.path.join(tmp, "default.bal"), tmp])[0] == 0:
            failures.append("the upload opens with the built-in phrase, not the profile's")
        if decrypt(upload, os.path.join(tmp, "other.bal"), other)[0] != 0:
            failures.append("the upload does not decrypt with the profile's phrase")
        unpacked = os.path.join(tmp, "unpacked")
        os.mkdir(unpacked)
        if run([balx, "x", os.path.join(tmp, "other.bal"), unpacked])[0] != 0:
            failures.append("the upload decrypted with the profile's phrase is no archive")

    # A carrier folder that is a link: one leading out of the practice is
    # refused (its file neither packed nor deleted), one inside is taken.
    for outside in (True, False):
        with tempfile.TemporaryDirectory() as tmp:
            practice = make_practice(data, tmp)
            target = os.path.join(tmp if outside else practice, "elsewhere")
            shutil.move(os.path.join(practice, "UBBCBS"), target)
            os.symlink(target, os.path.join(practice, "UBBCBS"))
            code, out, err = run([package, "--test", practice])
            moved = os.path.join(target, "UB090101.NSF")
            if outside:
                if code != 0 or not os.path.exists(moved):
                    failures.append("a folder linked outside was packed or emptied: exit %d\n%s%s"
                                    % (code, out, err))
                if os.path.exists(os.path.join(practice, "UBMCARE", "UB090101.NSF")):
                    failures.append("the plain folder beside it was not packed")
            elif code != 0 or os.path.exists(moved):
                failures.append("a folder linked inside the practice was not packed: exit %d\n%s%s"
                                % (code, out, err))

    # A carrier file that is a link to a file outside the practice is not
    # packed; the other carrier's file is.
    with tempfile.TemporaryDirectory() as tmp:
        practice = make_practice(data, tmp)
        outside = os.path.join(tmp, "outside")
        os.mkdir(outside)
        secret = os.path.join(outside, "secret")
        with open(secret, "wb") as f:
            f.write(b"TOP SECRET LINE OF ANOTHER FILE\r\n")
        linked = os.path.join(practice, "UBMCARE", "UB090101.NSF")
        os.remove(linked)
        os.symlink(os.path.join("..", "..", "outside", "secret"), linked)
        code, out, err = run([package, "--test", practice])
        archive = os.path.join(tmp, "linked.bal")
        unpacked = os.path.join(tmp, "linked")
        os.mkdir(unpacked)
        text = b""
        if code == 0 and decrypt(os.path.join(practice, "combined.out"), archive)[0] == 0 and \
                run([balx, "x", archive, unpacked])[0] == 0:
            for name in os.listdir(unpacked):
                with open(os.path.join(unpacked, name), "rb") as f:
                    text += f.read()
        if b"~~AU UBBCBS" not in text:
            failures.append("with a linked carrier file, the other carrier was not packed: exit "
                            "%d\n%s%s" % (code, out, err))
        if b"SECRET" in text or b"~~AU UBMCARE" in text:
            failures.append("the file a carrier file links to was packed")
        if not os.path.exists(secret):
            failures.append("the file a carrier file links to was deleted")

    # Usage.
    if run([package])[0] != 2 or run([package, "--nope", "x"])[0] != 2:
        failures.append("bad usage not refused with status 2")

    for f in failures:
        print(f)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
