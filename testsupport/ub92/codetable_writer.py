#!/usr/bin/env python3
"""Independent writer of the medical code-table caches (.bdf).

Reads a code-table text file (.dat) the way the claims processor reads it and
writes the binary cache it should build, field by field with struct, so the
tests can compare the program's cache with bytes made by other code.

    codetable_writer.py TABLE TEXT CACHE [TABLE TEXT CACHE ...]

TABLE is cpt4, cpt4m, icd9, icd9_ibc, icd9proc, mod, or doctor for the
provider-id translation table (corvix_doctor.dat: 13-byte entries of an
8-byte key, a zero byte and a 4-byte value). A defect of the table
(one the program stops on) is printed as "defect NNN [text]" on standard error
with exit status 3; nothing is written then.
"""

import struct
import sys

ALL_CATEGORIES = 0x07FF0000
CATEGORY_CLEAR = 0xF801FFFF

# entry size, word a line starts from
TABLES = {
    "cpt4": (12, ALL_CATEGORIES),
    "cpt4m": (12, ALL_CATEGORIES),
    "icd9": (12, 0),
    "icd9_ibc": (12, 0),
    "icd9proc": (8, 0),
    "mod": (8, ALL_CATEGORIES),
}

# Letters per table: ("flag", bit), ("cats", [bits...]) applied in order, or
# ("check", bit) for a category that only takes part in the allow/exclude
# consistency check.
CPT_LETTERS = {
    "-": ("flag", 0x01), "+": ("flag", 0x02), "/": ("flag", 0x04), "*": ("flag", 0x08),
    "E": ("flag", 0x10),
    "N": ("cats", [0x200000, 0x400000]),
    "D": ("cats", [0x40000]),
    "C": ("cats", [0x20000]),
    "G": ("cats", [0x80000]),
    "H": ("cats", [0x100000]),
    "T": ("cats", [0x400000]),
    "P": ("cats", [0x800000, 0x200000, 0x400000]),
    "I": ("cats", [0x1000000]),
    "K": ("cats", [0x2000000]),
    "^": ("cats", [0x4000000]),
}
ICD9_LETTERS = {
    "-": ("flag", 0x01), "+": ("flag", 0x02), "/": ("flag", 0x04), "*": ("flag", 0x08),
    "F": ("flag", 0x10), "M": ("flag", 0x20), "N": ("flag", 0x40), "D": ("flag", 0x80),
    "A": ("flag", 0x100), "K": ("check", 0x2000000),
}
IBC_LETTERS = {
    "+": ("flag", 0x02), "*": ("flag", 0x08),
    "F": ("flag", 0x10), "M": ("flag", 0x20), "N": ("flag", 0x40), "D": ("flag", 0x80),
    "A": ("flag", 0x100),
}
PROC_LETTERS = {
    "-": ("flag", 0x01), "+": ("flag", 0x02), "/": ("flag", 0x04), "*": ("flag", 0x08),
}
LETTERS = {
    "cpt4": CPT_LETTERS, "cpt4m": CPT_LETTERS, "mod": CPT_LETTERS,
    "icd9": ICD9_LETTERS, "icd9_ibc": IBC_LETTERS, "icd9proc": PROC_LETTERS,
}

WHITE = b" \t\n\v\f\r"


class Defect(Exception):
    def __init__(self, code, text):
        super().__init__(code, text)
        self.code = code
        self.text = text


def trim_blanks(line):
    # The program's trim: only a text longer than one byte that holds a space
    # and begins or ends with white space is trimmed; a lone space empties.
    if len(line) > 1 and b" " in line and (line[0] in WHITE or line[-1] in WHITE):
        return line.strip(WHITE)
    if line == b" ":
        return b""
    return line


def raw_lines(data):
    # Text mode: CR LF reads as LF, and byte 0x1A ends the file.
    data = data.replace(b"\r\n", b"\n")
    cut = data.find(b"\x1a")
    if cut >= 0:
        data = data[:cut]
    pos = 0
    while pos < len(data):
        end = data.find(b"\n", pos, pos + 511)
        if end < 0:
            chunk = data[pos:pos + 511]
        else:
            chunk = data[pos:end + 1]
        pos += len(chunk)
        yield chunk


def parse_line(table, chunk):
    """Returns (code, word) for a data line, or None for a line to skip."""
    nul = chunk.find(b"\0")
    if nul >= 0:
        chunk = chunk[:nul]
    if chunk[-1:] in (b"\n", b"\r"):
        chunk = chunk[:-1]
    if table == "cpt4":
        hash_at = chunk.find(b"#")
        if hash_at >= 0:
            chunk = chunk[:hash_at]
    line = trim_blanks(chunk)
    if not line or line[:1] == b"#":
        return None
    split = 0
    while split < len(line) and line[split] not in WHITE:
        split += 1
    code = line[:split]
    word = TABLES[table][1]
    allow_seen = False
    exclude_seen = False
    letters = LETTERS[table]
    rest = line[split:]
    i = 0
    while i < len(rest):
        ch = rest[i:i + 1]
        i += 1
        if ch in (b" ", b"\t", b"\n", b"\v", b"\f", b"\r"):
            continue
        if ch == b"#":
            break
        excluded = False
        if ch == b"~":
            if i >= len(rest):
                break
            excluded = True
            ch = rest[i:i + 1]
            i += 1
        key = ch.decode("latin-1").upper() if b"a" <= ch <= b"z" else ch.decode("latin-1")
        action = letters.get(key)
        if action is None:
            continue
        kind, value = action
        if kind == "flag":
            word |= value
            continue
        bits = value if kind == "cats" else [value]
        for bit in bits:
            if excluded:
                if kind == "cats":
                    word &= ~bit & 0xFFFFFFFF
                if allow_seen:
                    raise Defect(215, line)
                exclude_seen = True
            else:
                if not allow_seen:
                    if kind == "cats":
                        word &= CATEGORY_CLEAR
                    if exclude_seen:
                        raise Defect(215, line)
                allow_seen = True
                if kind == "cats":
                    word |= bit
    return code, word


def numeric_ok(text):
    i = 1 if text[:1] in (b"+", b"-") else 0
    before, _, after = text[i:].partition(b".")
    return all(48 <= c <= 57 for c in before) and all(48 <= c <= 57 for c in after)


def code_bytes(table, code):
    """The entry bytes before the restriction word."""
    if table in ("cpt4", "cpt4m"):
        if len(code) > 5:
            raise Defect(210, code)
        return struct.pack("<5s3x", code)
    if table == "mod":
        if len(code) > 2:
            raise Defect(210, code)
        return struct.pack("<2s2x", code)
    if table == "icd9proc":
        if b"." not in code:
            raise Defect(212, code)
        base, _, decimal = code.partition(b".")
        if len(decimal) > 2:
            raise Defect(213, code)
        if len(base) > 2:
            raise Defect(214, code)
        return struct.pack("<2s2s", decimal, base)
    ibc = table == "icd9_ibc"
    exempt = ibc and code == b"XXX"
    if not exempt and not numeric_ok(code[1:]):
        raise Defect(211, code)
    first = code[:1]
    if b"." in code:
        base, _, decimal = code.partition(b".")
    elif ibc and (exempt or (len(code) == 3 and (first.isdigit() or first == b"V"))):
        base, decimal = code, b""
    elif ibc and len(code) == 4 and not first.isdigit():
        base, decimal = code, b""
    elif not ibc and len(code) == 3 and first != b"E":
        base, decimal = code, b""
    elif not ibc and len(code) == 4 and first == b"E":
        base, decimal = code, b""
    else:
        raise Defect(212, code)
    if len(decimal) > 2:
        raise Defect(213, code)
    if len(base) > 4:
        raise Defect(214, code)
    return struct.pack("<2s4s2x", decimal, base)


def build(table, data):
    entries = []
    index = []
    previous = b""
    for chunk in raw_lines(data):
        parsed = parse_line(table, chunk)
        if parsed is None:
            continue
        code, word = parsed
        if code == previous:
            raise Defect(202, code)
        if code < previous:
            raise Defect(203, code)
        first = code[:1] or b"\0"
        if first != (previous[:1] or b"\0"):
            index.append((first, len(entries)))
        entries.append(code_bytes(table, code) + struct.pack("<I", word))
        previous = code
    out = struct.pack("<i", len(entries)) + b"".join(entries)
    out += struct.pack("<i", len(index))
    for ch, start in index:
        out += struct.pack("<c3xi", ch, start)
    return out


def doctor_lines(data):
    """(key, value) of every data line of corvix_doctor.dat."""
    for chunk in raw_lines(data):
        nul = chunk.find(b"\0")
        if nul >= 0:
            chunk = chunk[:nul]
        hash_at = chunk.find(b"#")
        if hash_at >= 0:
            chunk = chunk[:hash_at]
        if chunk[-1:] == b"\n":
            chunk = chunk[:-1]
        if chunk[-1:] == b"\r":
            chunk = chunk[:-1]
        line = trim_blanks(chunk)
        if all(c <= 32 or c >= 128 for c in line) or line.startswith(b"SALUD SEQ"):
            continue
        words = line[25:].split()
        if not words:
            continue
        yield words[0], (words[1] if len(words) > 1 else b"")


def build_doctor(data):
    entries = []
    index = []
    previous = None
    for key, value in doctor_lines(data):
        if len(key) > 8:
            raise Defect(210, key)
        if previous is not None and key == previous:
            raise Defect(202, key)
        if previous is not None and key < previous:
            raise Defect(203, key)
        if previous is None or key[:1] != previous[:1]:
            index.append((key[:1], len(entries)))
        entries.append(struct.pack("<8sx4s", key, value[:4]))
        previous = key
    out = struct.pack("<i", len(entries)) + b"".join(entries)
    out += struct.pack("<i", len(index))
    for ch, start in index:
        out += struct.pack("<c3xi", ch, start)
    return out


def write_cache(table, text_path, cache_path):
    """Writes the cache of one table; raises Defect when the text has one."""
    with open(text_path, "rb") as f:
        data = f.read()
    cache = build_doctor(data) if table == "doctor" else build(table, data)
    with open(cache_path, "wb") as f:
        f.write(cache)


def main(argv):
    args = argv[1:]
    if not args or len(args) % 3 != 0 or any(t not in TABLES and t != "doctor" for t in args[::3]):
        sys.stderr.write(__doc__)
        return 2
    for i in range(0, len(args), 3):
        try:
            write_cache(*args[i:i + 3])
        except Defect as d:
            sys.stderr.write("defect %d [%s]\n" % (d.code, d.text.decode("latin-1")))
            return 3
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
