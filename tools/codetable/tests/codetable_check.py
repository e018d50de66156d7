#!/usr/bin/env python3
"""Checks the codetable tool against the independent cache writer.

    codetable_check.py CODETABLE WRITER_DIR

Fixed cases: lookups as the edit engine sees them, the fatal exit, and a
cache listing. Then, for each table, generated texts (letters in any case and
spacing, comments, blank lines, CR LF or LF, a last line with or without a
line feed, now and then a defect): the tool and the writer must agree on
whether the table is defective and, when it is not, on every byte of the
cache, and a code of the table must be found with the writer's word.
"""

import os
import random
import shutil
import struct
import subprocess
import sys
import tempfile

TOOL = sys.argv[1]
sys.path.insert(0, sys.argv[2])
import codetable_writer as writer  # noqa: E402

TEXT = {"cpt4": "cpt4.dat", "cpt4m": "cpt4m.dat", "icd9": "icd9.dat",
        "icd9_ibc": "icd9_ibc.dat", "icd9proc": "icd9proc.dat", "mod": "mod00.dat"}
PHRASES = {
    202: "Data file", 203: "is not sorted in ascending order", 210: "Code is too long",
    211: "Code not numeric", 212: "Code is missing a decimal point",
    213: "Too many places after decimal point", 214: "Too many places before decimal point",
    215: "Inconsistent allow/exclude restrictions",
}

failures = []


def check(condition, what):
    if not condition:
        failures.append(what)


def run(*args):
    p = subprocess.run([TOOL, *args], capture_output=True, timeout=120)
    return p.returncode, p.stdout.decode("latin-1"), p.stderr.decode("latin-1")


def table_dir(files):
    d = tempfile.mkdtemp(prefix="codetable-check-")
    for name, data in files.items():
        with open(os.path.join(d, name), "wb") as f:
            f.write(data)
    return d


def escape(data):
    return "".join(chr(c) if 0x20 <= c < 0x7F and c != 0x5C else "\\x%02X" % c for c in data)


def field(data):
    return data.split(b"\0", 1)[0]


def listing(table, cache):
    """The tool's dump of a cache, made from the writer's bytes."""
    size = writer.TABLES[table][0]
    (count,) = struct.unpack_from("<i", cache, 0)
    lines = ["count %d" % count]
    for i in range(count):
        entry = cache[4 + i * size:4 + (i + 1) * size]
        (word,) = struct.unpack("<I", entry[-4:])
        if table in ("icd9", "icd9_ibc", "icd9proc"):
            base = field(entry[2:6] if table != "icd9proc" else entry[2:4])
            decimal = field(entry[0:2])
            code = escape(base) + ("." + escape(decimal) if decimal else "")
        else:
            code = escape(field(entry[0:5] if size == 12 else entry[0:2]))
        lines.append("%d %s %08X" % (i, code, word))
    at = 4 + count * size
    (index_count,) = struct.unpack_from("<i", cache, at)
    lines.append("index %d" % index_count)
    for i in range(index_count):
        ch, start = struct.unpack_from("<c3xi", cache, at + 4 + i * 8)
        lines.append("%s %d" % (escape(ch), start))
    return "\n".join(lines) + "\n"


# ---- fixed cases ---------------------------------------------------------------------

def fixed_cases():
    d = table_dir({"cpt4.dat": b"99201\n99213 ~D\n", "icd9.dat": b"250.00 D\nE849.7 F\n",
                   "icd9proc.dat": b"01.21 *\n"})
    try:
        check(run("lookup", d, "cpt4", "99213") == (0, "found 07FB0000\n", ""), "cpt4 99213")
        check(run("lookup", d, "cpt4", "99214") == (0, "not found\n", ""), "cpt4 99214")
        check(run("lookup", d, "icd9", "250") == (0, "not found, expected length 5\n", ""),
              "icd9 250")
        check(run("lookup", d, "icd9", "E8497") == (0, "found 00000010\n", ""), "icd9 E8497")
        check(run("lookup", d, "icd9proc", "01.2") == (0, "not found, expected length 4\n", ""),
              "icd9proc 01.2")
        check(run("lookup", d, "mod", "DH", "A0021") == (0, "found 07FF0000\n", ""),
              "ambulance modifier without mod00.dat")
        rc, out, err = run("lookup", d, "mod", "22", "99213")
        check((rc, out) == (1, "") and err == "Fatal error in Modifier: ERROR:Unable to open "
              "data file %s/mod00.dat..\n" % d, "missing mod00.dat: %r" % ((rc, out, err),))

        # The cache the tool wrote, listed, against the writer's bytes.
        with open(os.path.join(d, "cpt4.dat"), "rb") as f:
            expected = writer.build("cpt4", f.read())
        with open(os.path.join(d, "cpt4.bdf"), "rb") as f:
            check(f.read() == expected, "cpt4.bdf bytes")
        rc, out, err = run("dump", os.path.join(d, "cpt4.bdf"), "cpt4")
        check((rc, out, err) == (0, listing("cpt4", expected), ""), "dump cpt4: %r" % out)
        check(out == "count 2\n0 99201 07FF0000\n1 99213 07FB0000\nindex 1\n9 0\n",
              "dump text: %r" % out)
        rc, out, err = run("dump", os.path.join(d, "icd9.bdf"), "icd9")
        check(out == "count 2\n0 250.00 00000080\n1 E849.7 00000010\nindex 2\n2 0\nE 1\n",
              "dump icd9: %r" % out)

        with open(os.path.join(d, "cpt4.dat"), "wb") as f:
            f.write(b"99213 C ~D\n")
        os.remove(os.path.join(d, "cpt4.bdf"))
        check(run("lookup", d, "cpt4", "99213") ==
              (1, "", "Fatal error in CPT4: ERROR: Inconsistent allow/exclude restrictions "
                      "[99213 C ~D].\n"), "C ~D")
        with open(os.path.join(d, "bad.bdf"), "wb") as f:
            f.write(struct.pack("<i", 1000))
        rc, out, err = run("dump", os.path.join(d, "bad.bdf"), "cpt4")
        check(rc == 1 and "Unable to read binary data file" in err, "dump of a short cache")
        check(run("lookup", d, "nosuch", "1")[0] == 2, "usage")
    finally:
        shutil.rmtree(d)


# ---- generated tables ------------------------------------------------------------------

CPT_CATEGORIES = "NDCGHTPIK^"
FLAG_LETTERS = {"cpt4": "-+/*E", "cpt4m": "-+/*E", "mod": "-+/*E", "icd9": "-+/*FMNDA",
                "icd9_ibc": "-+/*FMNDA", "icd9proc": "-+/*"}


def random_code(rng, table):
    digits = "0123456789"
    if table in ("cpt4", "cpt4m"):
        first = rng.choice(digits * 3 + "AGJV")
        return first + "".join(rng.choice(digits) for _ in range(rng.choice([4, 4, 4, 3])))
    if table == "mod":
        return "".join(rng.choice(digits + "AGQXZ") for _ in range(2))
    if table == "icd9proc":
        return ("".join(rng.choice(digits) for _ in range(rng.choice([2, 2, 1]))) + "." +
                "".join(rng.choice(digits) for _ in range(rng.choice([0, 1, 2]))))
    kind = rng.randrange(6)
    decimal = "".join(rng.choice(digits) for _ in range(rng.choice([1, 2])))
    if kind == 0:
        return "".join(rng.choice(digits) for _ in range(3))
    if kind == 1:
        return "E" + "".join(rng.choice(digits) for _ in range(3)) + "." + decimal[:1]
    if kind == 2:
        return "V" + "".join(rng.choice(digits) for _ in range(2)) + "." + decimal
    if kind == 3 and table == "icd9_ibc":
        return rng.choice(["XXX", "E849", "V101"])
    if kind == 3:
        return "E" + "".join(rng.choice(digits) for _ in range(3))
    return "".join(rng.choice(digits) for _ in range(3)) + "." + decimal


def random_letters(rng, table):
    pool = FLAG_LETTERS[table]
    if table in ("cpt4", "cpt4m", "mod") or table == "icd9":
        pool += CPT_CATEGORIES if table != "icd9" else "K"
    pool += "xZ!"
    exclude = rng.random() < 0.4
    out = []
    for _ in range(rng.randrange(5)):
        letter = rng.choice(pool)
        if rng.random() < 0.5:
            letter = letter.lower()
        tilde = "~" if exclude and letter.upper() in CPT_CATEGORIES + "K" else ""
        out.append(tilde + letter)
    sep = lambda: rng.choice([" ", "  ", "\t", " \t"])  # noqa: E731
    return "".join(sep() + x for x in out)


def random_text(rng, table):
    codes = sorted({random_code(rng, table) for _ in range(rng.randrange(1, 40))},
                   key=lambda c: c.encode())
    # One table in seven has a defect: a duplicate, a wrong order, or allowed
    # and excluded categories on one line.
    defect = rng.randrange(21) if len(codes) > 1 else 20
    if defect < 3:
        i = rng.randrange(len(codes) - 1)
        codes[i], codes[i + 1] = [(codes[i + 1], codes[i]), (codes[i], codes[i]),
                                  (codes[i + 1], codes[i])][defect]
    newline = rng.choice(["\n", "\r\n"])
    lines = []
    for code in codes:
        if rng.random() < 0.1:
            lines.append(rng.choice(["", "# comment", "   ", "#"]))
        line = rng.choice(["", " ", "  "]) + code + random_letters(rng, table)
        if defect == 3 and code == codes[-1]:
            line += " T ~H"
        if rng.random() < 0.1:
            # Only the CPT4 table cuts a comment that touches the code.
            line += rng.choice([" # note D", "#~C" if table == "cpt4" else " #~C", " \t"])
        if rng.random() < 0.02:
            line += " " * 520
        lines.append(line)
    text = newline.join(lines)
    if rng.random() < 0.7:
        text += newline
    return text.encode("latin-1")


def generated_cases():
    rng = random.Random(4711)
    for table in TEXT:
        agreed = built = 0
        for n in range(8):
            text = random_text(rng, table)
            d = table_dir({TEXT[table]: text})
            try:
                try:
                    expected, defect = writer.build(table, text), None
                except writer.Defect as e:
                    expected, defect = None, e
                rc, out, err = run("lookup", d, table, "00", "99213")
                what = "%s #%d %r" % (table, n, text[:200])
                if defect is not None:
                    check(rc == 1 and PHRASES[defect.code] in err,
                          "%s: writer defect %d, tool %r" % (what, defect.code, err))
                    agreed += 1
                    continue
                check(rc == 0, "%s: tool failed: %r" % (what, err))
                cache = os.path.join(d, TEXT[table][:-4] + ".bdf")
                with open(cache, "rb") as f:
                    check(f.read() == expected, "%s: cache bytes differ" % what)
                # A code of the table is found with the writer's word.
                size = writer.TABLES[table][0]
                (count,) = struct.unpack_from("<i", expected, 0)
                if count:
                    i = rng.randrange(count)
                    entry = expected[4 + i * size:4 + (i + 1) * size]
                    code = listing(table, expected).splitlines()[1 + i].split(" ")[1]
                    (word,) = struct.unpack("<I", entry[-4:])
                    if table.startswith("icd9") and "." not in code:
                        # With its point, a code is split where the table split it
                        # (XXX and V101 of the IBC table need it).
                        code += "."
                    if table not in ("cpt4", "cpt4m") or len(code) == 5:
                        rc, out, err = run("lookup", d, table, code, "99213")
                        check(out == "found %08X\n" % word,
                              "%s: lookup %s gave %r" % (what, code, out))
                built += 1
                agreed += 1
            finally:
                shutil.rmtree(d)
        check(built >= 4, "%s: only %d generated tables were valid" % (table, built))


fixed_cases()
generated_cases()
for f in failures:
    print("FAIL:", f)
print("%d failure(s)" % len(failures))
sys.exit(1 if failures else 0)
