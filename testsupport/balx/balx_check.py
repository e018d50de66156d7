#!/usr/bin/env python3
"""Checks the balx tool against independent readers and writers.

BAL archives written by balx are parsed here from the byte layout and their
objects decoded by the reference Brevant decoder; hostile BAL archives are
written here byte by byte; ZIP archives are checked with `unzip -t` and
Python's zipfile, and archives made by `zip` and by zipfile are extracted.

Usage: balx_check.py PATH_TO_BALX
"""

import calendar
import os
import random
import shutil
import stat
import struct
import subprocess
import sys
import tempfile
import time
import zipfile
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "brevant"))
import brevant_reference  # noqa: E402

BALX = None
failures = []


def check(condition, what):
    if not condition:
        failures.append(what)
        print("FAIL: " + what, file=sys.stderr)


def balx(*args, cwd=None):
    return subprocess.run([BALX] + list(args), cwd=cwd, capture_output=True)


def crc_register(data):
    return (~zlib.crc32(data)) & 0xFFFFFFFF


def local_calendar_seconds(t):
    return calendar.timegm(time.localtime(t))


def expected_file_time(stamp):
    """The file time extraction gives back: local calendar value minus the
    current time-zone bias, at 2-second precision."""
    bias = time.localtime().tm_gmtoff
    t = stamp - bias
    return t - (t % 2)


# ---- an independent reader of the BAL layout ----------------------------------------

class Reader:
    def __init__(self, data, pos=0):
        self.data, self.pos = data, pos

    def take(self, n):
        if self.pos + n > len(self.data):
            raise ValueError("past the end")
        b = self.data[self.pos:self.pos + n]
        self.pos += n
        return b

    def u8(self):
        return self.take(1)[0]

    def s16(self):
        return struct.unpack(">h", self.take(2))[0]

    def s32(self):
        return struct.unpack(">i", self.take(4))[0]

    def u32(self):
        return struct.unpack(">I", self.take(4))[0]

    def string(self):
        return self.take(self.s16())


def parse_bal(data):
    r = Reader(data)
    r.pos = r.s32()
    assert r.s16() == 256
    assert r.s16() == 0
    assert r.string() == b""
    records = []
    while True:
        name = r.string()
        if not name:
            break
        rec = {"name": name, "engine": r.u8(), "engine_data": r.string(), "storage": r.u8(),
               "storage_data": r.string(), "size": r.s32(), "csize": r.s32(), "crc": r.u32(),
               "offset": r.s32(), "comment": r.string(), "stamp": r.s32(), "attributes": r.s16()}
        records.append(rec)
    assert r.pos == len(data), "bytes after the directory"
    return records


def make_bal(items):
    """items: (name, data, overrides) stored with the copy engine."""
    objects = b""
    dirbytes = struct.pack(">hh", 256, 0) + struct.pack(">h", 0)
    for name, data, over in items:
        offset = 4 + len(objects)
        objects += data
        fields = {"size": len(data), "csize": len(data), "crc": crc_register(data), "offset": offset,
                  "stamp": 0, "attributes": 8}
        fields.update(over)
        dirbytes += struct.pack(">h", len(name)) + name + b"\x00" + b"\x00\x00" + b"\x01" + b"\x00\x00"
        dirbytes += struct.pack(">iiIi", fields["size"], fields["csize"], fields["crc"], fields["offset"])
        dirbytes += b"\x00\x00" + struct.pack(">ih", fields["stamp"], fields["attributes"])
    dirbytes += b"\x00\x00"
    return struct.pack(">i", 4 + len(objects)) + objects + dirbytes


# ---- checks ------------------------------------------------------------------------------

def check_empty_archive(work):
    r = balx("c", "empty.bal", cwd=work)
    check(r.returncode == 0, "balx c with no files succeeds")
    with open(os.path.join(work, "empty.bal"), "rb") as f:
        check(f.read() == bytes.fromhex("000000040100000000000000"), "empty archive is the 12 bytes")
    r = balx("l", "empty.bal", cwd=work)
    check(r.returncode == 0 and r.stdout == b"", "empty archive lists nothing")


def make_mixed_folder(src):
    os.makedirs(src)
    rng = random.Random(6)
    files = {
        "EMPTY.DAT": b"",
        "claims.txt": b"".join(b"CLAIM %05d MEDICARE PART A 0.00\r\n" % (i % 977) for i in range(60000)),
        "random.bin": bytes(rng.getrandbits(8) for _ in range(300000)),
        "small.bin": bytes(range(256)) * 3,
        "readonly.txt": b"do not change\r\n",
    }
    stamps = {}
    base = 1700000000
    for i, (name, data) in enumerate(sorted(files.items())):
        path = os.path.join(src, name)
        with open(path, "wb") as f:
            f.write(data)
        t = base + 1000 * i + (i % 2)  # some odd seconds
        os.utime(path, (t, t))
        stamps[name] = t
    os.chmod(os.path.join(src, "readonly.txt"), 0o444)
    return files, stamps


def check_round_trip(work):
    src = os.path.join(work, "mixed")
    files, stamps = make_mixed_folder(src)
    names = sorted(files)
    paths = [os.path.join("mixed", n) for n in names]
    r = balx("c", "mixed.bal", *paths, cwd=work)
    check(r.returncode == 0, "balx c of the mixed folder: %r" % r.stderr)
    with open(os.path.join(work, "mixed.bal"), "rb") as f:
        data = f.read()
    records = parse_bal(data)
    check([rec["name"].decode() for rec in records] == names, "records carry the bare names in order")
    offset = 4
    for rec in records:
        name = rec["name"].decode()
        body = files[name]
        check(rec["engine"] == 1 and rec["engine_data"] == b"\x00\x04", name + ": Brevant level 4")
        check(rec["storage"] == 1 and rec["storage_data"] == b"", name + ": disk-file storage")
        check(rec["size"] == len(body), name + ": uncompressed size")
        check(rec["crc"] == crc_register(body), name + ": check value")
        check(rec["offset"] == offset, name + ": objects back to back")
        offset += rec["csize"]
        check(rec["stamp"] == local_calendar_seconds(stamps[name]), name + ": local calendar time stamp")
        want_attr = 0x09 if name == "readonly.txt" else 0x08
        check(rec["attributes"] == want_attr, name + ": attributes %#x" % rec["attributes"])
        if len(body) <= 20000:
            obj = data[rec["offset"]:rec["offset"] + rec["csize"]]
            try:
                check(brevant_reference.decode(obj, 4) == body, name + ": reference decoder reads the object")
            except brevant_reference.StreamError as e:
                check(False, name + ": reference decoder: %s" % e)
    check(offset == struct.unpack(">i", data[:4])[0], "directory follows the last object")

    r = balx("l", "mixed.bal", cwd=work)
    lines = r.stdout.decode().splitlines()
    check(r.returncode == 0 and len(lines) == len(names), "balx l lists every entry")
    first = lines[0].split("\t")
    rec = records[0]
    tm = time.localtime(stamps[names[0]])
    check(first == [names[0], str(rec["size"]), str(rec["csize"]), "%08x" % rec["crc"], str(rec["offset"]),
                    time.strftime("%Y-%m-%d %H:%M:%S", tm), "%04x" % rec["attributes"]],
          "balx l line: %r" % first)

    r = balx("t", "mixed.bal", cwd=work)
    check(r.returncode == 0, "balx t passes: %r" % r.stdout)

    r = balx("x", "mixed.bal", "out", cwd=work)
    check(r.returncode == 0, "balx x of the mixed archive: %r" % r.stderr)
    for name in names:
        path = os.path.join(work, "out", name)
        with open(path, "rb") as f:
            check(f.read() == files[name], name + ": extracted bytes")
        st = os.stat(path)
        check(st.st_mtime == expected_file_time(local_calendar_seconds(stamps[name])),
              name + ": extracted time %d" % st.st_mtime)
        writable = bool(st.st_mode & stat.S_IWUSR)
        check(writable == (name != "readonly.txt"), name + ": read-only attribute")

    # Extracting again replaces the files, the read-only one included.
    with open(os.path.join(work, "out", "claims.txt"), "ab") as f:
        f.write(b"changed")
    r = balx("x", "mixed.bal", "out", cwd=work)
    check(r.returncode == 0, "second extraction over existing files")
    with open(os.path.join(work, "out", "claims.txt"), "rb") as f:
        check(f.read() == files["claims.txt"], "existing file replaced")

    # An altered object fails with the check value and the file stays.
    altered = bytearray(data)
    small = [rec for rec in records if rec["name"] == b"small.bin"][0]
    altered[small["offset"] + small["csize"] // 2] ^= 0x10
    with open(os.path.join(work, "altered.bal"), "wb") as f:
        f.write(altered)
    r = balx("t", "altered.bal", cwd=work)
    check(r.returncode == 1 and b"small.bin: CRC32 was supposed to be %08x" % small["crc"] in r.stderr,
          "balx t reports the altered object: %r" % r.stderr)
    return files


def check_failures(work):
    with open(os.path.join(work, "junk.bal"), "wb") as f:
        f.write(b"\x00\x00\x00\x04\x02\x00\x00\x00\x00\x00\x00\x00")
    r = balx("l", "junk.bal", cwd=work)
    check(r.returncode == 1 and r.stderr == b"balx: junk.bal is not a valid archive file\n",
          "not a valid archive: %r" % r.stderr)
    r = balx("x", "missing.bal", "o", cwd=work)
    check(r.returncode == 1, "missing archive fails")
    r = balx("c", "x.bal", "no-such-file", cwd=work)
    check(r.returncode == 1, "missing input file fails")
    r = balx("q", cwd=work)
    check(r.returncode == 2, "usage error exits 2")
    # The archive's own name in the file list is not stored.
    with open(os.path.join(work, "self.txt"), "wb") as f:
        f.write(b"self")
    balx("c", "self.bal", cwd=work)
    r = balx("c", "self.bal", "self.txt", "self.bal", cwd=work)
    with open(os.path.join(work, "self.bal"), "rb") as f:
        names = [rec["name"] for rec in parse_bal(f.read())]
    check(r.returncode == 0 and names == [b"self.txt"], "archive's own name not stored: %r" % names)


def outside_files(root):
    found = set()
    for dirpath, _, filenames in os.walk(root):
        for n in filenames:
            found.add(os.path.relpath(os.path.join(dirpath, n), root))
    return found


def check_hostile(work):
    root = os.path.join(work, "hostile")
    os.makedirs(root)
    target = os.path.join(root, "a", "target")
    abs_name = os.path.join(root, "abs-victim").encode()
    cases = {
        "dotdot": (make_bal([(b"../x", b"evil", {}), (b"ok.txt", b"fine", {})]), True, {"x", "ok.txt"}),
        "absolute": (make_bal([(abs_name, b"evil", {})]), True, {"abs-victim"}),
        "dots": (make_bal([(b"..", b"evil", {}), (b"ok.txt", b"fine", {})]), False, {"ok.txt"}),
        "truncated": (make_bal([(b"a.txt", b"x" * 100, {})])[:-5], False, set()),
        "offset past end": (make_bal([(b"a.txt", b"abc", {"offset": 10 ** 6})]), False, set()),
        "size past end": (make_bal([(b"a.txt", b"abc", {"csize": 10 ** 6})]), False, set()),
    }
    for what, (data, ok, inside) in cases.items():
        shutil.rmtree(os.path.join(root, "a"), ignore_errors=True)
        os.makedirs(target)
        with open(os.path.join(root, "h.bal"), "wb") as f:
            f.write(data)
        r = balx("x", os.path.join(root, "h.bal"), target)
        check((r.returncode == 0) == ok, "hostile %s: exit %d %r" % (what, r.returncode, r.stderr))
        check(outside_files(root) - {"h.bal"} == {os.path.join("a", "target", n) for n in inside},
              "hostile %s: files %r" % (what, sorted(outside_files(root))))


def check_zip(work, files):
    src = os.path.join(work, "mixed")
    names = sorted(files)
    r = balx("-z", "c", "mixed.zip", *[os.path.join("mixed", n) for n in names], cwd=work)
    check(r.returncode == 0, "balx -z c: %r" % r.stderr)
    path = os.path.join(work, "mixed.zip")
    if shutil.which("unzip"):
        r = subprocess.run(["unzip", "-t", path], capture_output=True)
        check(r.returncode == 0 and b"No errors detected" in r.stdout, "unzip -t: %r" % r.stdout)
    else:
        check(False, "unzip is not installed")
    with zipfile.ZipFile(path) as z:
        check(z.testzip() is None, "zipfile testzip")
        check(z.namelist() == names, "zip names %r" % z.namelist())
        for info in z.infolist():
            check(z.read(info) == files[info.filename], info.filename + ": zipfile reads the bytes")
            check(info.compress_type in (zipfile.ZIP_DEFLATED, zipfile.ZIP_STORED), "deflated or stored")
        big = z.getinfo("claims.txt")
        check(big.compress_type == zipfile.ZIP_DEFLATED and big.compress_size < big.file_size,
              "large text deflated")
    r = balx("-z", "t", "mixed.zip", cwd=work)
    check(r.returncode == 0, "balx -z t")
    r = balx("-z", "x", "mixed.zip", "zout", cwd=work)
    check(r.returncode == 0, "balx -z x")
    for n in names:
        with open(os.path.join(work, "zout", n), "rb") as f:
            check(f.read() == files[n], n + ": extracted from ZIP")

    # Archives with folders, made by zip and by zipfile, extract flat.
    tree = os.path.join(work, "tree")
    os.makedirs(os.path.join(tree, "docs", "deep"))
    with open(os.path.join(tree, "top.txt"), "wb") as f:
        f.write(b"top\n")
    with open(os.path.join(tree, "docs", "deep", "leaf.txt"), "wb") as f:
        f.write(b"leaf\n" * 1000)
    made = []
    if shutil.which("zip"):
        subprocess.run(["zip", "-qr", os.path.join(work, "byzip.zip"), "."], cwd=tree, check=True)
        made.append("byzip.zip")
    else:
        check(False, "zip is not installed")
    with zipfile.ZipFile(os.path.join(work, "bypy.zip"), "w", zipfile.ZIP_DEFLATED) as z:
        z.writestr("docs/", b"")
        z.writestr("docs/deep/leaf.txt", b"leaf\n" * 1000)
        z.writestr("top.txt", b"top\n", compress_type=zipfile.ZIP_STORED)
        z.writestr("../escape.txt", b"evil")
        z.writestr("/abs/escape2.txt", b"evil")
    made.append("bypy.zip")
    for name in made:
        out = os.path.join(work, "flat-" + name)
        r = balx("-z", "x", name, out, cwd=work)
        check(r.returncode == 0, name + ": extracts %r" % r.stderr)
        got = sorted(os.listdir(out))
        want = ["leaf.txt", "top.txt"] + (["escape.txt", "escape2.txt"] if name == "bypy.zip" else [])
        check(got == sorted(want), name + ": flat files %r" % got)
        with open(os.path.join(out, "leaf.txt"), "rb") as f:
            check(f.read() == b"leaf\n" * 1000, name + ": leaf bytes")
    check(not os.path.exists(os.path.join(work, "escape.txt")), "zip entry did not escape")


def main(argv):
    global BALX
    BALX = os.path.abspath(argv[1])
    work = tempfile.mkdtemp(prefix="balx_check_")
    try:
        check_empty_archive(work)
        files = check_round_trip(work)
        check_failures(work)
        check_hostile(work)
        check_zip(work, files)
    finally:
        for dirpath, dirnames, filenames in os.walk(work):
            for n in filenames + dirnames:
                os.chmod(os.path.join(dirpath, n), 0o755)
        shutil.rmtree(work, ignore_errors=True)
    if failures:
        print("%d check(s) failed" % len(failures), file=sys.stderr)
        return 1
    print("all balx checks passed")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
