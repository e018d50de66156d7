#!/usr/bin/env python3
"""Independent writer of institutional NSF claim files: fixed-position
records of 192 characters, from a compact description, with the standard
library only.

    nsf_writer.py DESCRIPTION OUT [--crc CRCFILE]

DESCRIPTION is a JSON document (every key may be left out):

    {"version": "049" | "050",        the header's version code (layout)
     "submitter": TEXT,               the header's submitter id
     "is837": false,                  write the extra positions of 837 input
     "wrap": false,                   four 80-column lines per record
     "batches": [{"tax_id": TEXT, "ftsid": TEXT,
                  "provider_ids": [TEXT x5],   Medicare, Medicaid, Champus,
                                               Blue Cross, other
                  "phone", "name", "address", "city", "state", "zip",
                  "tax_qualifier": TEXT (837),
                  "claims": [CLAIM, ...],
                  "repeat": N (the claims written N times)}, ...]}

A CLAIM: "account", "last", "first", "middle", "sex", "birth" (CCYYMMDD),
"marital", "address", "address2", "city", "state", "zip", "admission"
(CCYYMMDD), "from", "to" (CCYYMMDD; the older layout writes MMDDYY), "status",
"record_no", "signature", "eob", "assign" (837),
"payers": [{"source", "payer_id", "plan", "cert", "name", "org" (837: "2"),
            "group_no", "group_name", "insured_last", "insured_first",
            "insured_middle", "sex", "relationship", "provider",
            "prior", "est" (amounts as "123.45"), "flag"}, ...],
"insureds": [{"address", "city", "state", "zip", "employer", "birth"}, ...],
"payer_addresses": [{"name", "address", "city", "state", "zip"}, ...],
"type_of_bill", "conditions": [CODE, ...], "values": [[CODE, AMOUNT], ...],
"occurrences": [[CODE, DATE], ...],
"lines": [{"rev", "hcpcs", "mod1", "mod2", "units", "total", "noncovered",
           "date" (CCYYMMDD), "box49"}, ...]   records 61, three a record,
"diagnosis", "other_diagnoses": [...], "procedure", "procedure_date",
"attending": {"id", "last", "first", "middle", "qualifier" (837)},
"notes": [TEXT, ...] (one note record, notes after the first begin "A1C"),
"remarks", "remarks2" (a 91 record), "extra_records": [TEXT, ...],
"truncate": true (the claim stops after its payer records: no trailer).

The file ends with a 99 record. With --crc, CRCFILE receives one line per
claim: the zlib CRC-32 (8 hex digits) of the claim's records other than 01,
10, 95 and 99, each taken as 320 characters.
"""

import json
import sys
import zlib

WIDTH = 192


class Record:
    def __init__(self, kind, sequence=None):
        self.chars = [" "] * WIDTH
        self.put(1, kind)
        if sequence is not None:
            self.put(3, "%02d" % sequence)

    def put(self, position, text, length=None):
        text = "" if text is None else str(text)
        if length is not None:
            text = text[:length]
        for i, c in enumerate(text):
            if position - 1 + i < WIDTH:
                self.chars[position - 1 + i] = c
        return self

    def text(self):
        return "".join(self.chars)


def amount(text, length=10):
    """An amount "123.45" as zero-padded cents without a point."""
    if text is None or text == "":
        return ""
    whole, _, cents = str(text).partition(".")
    cents = (cents + "00")[:2]
    return (whole + cents).rjust(length, "0")[-length:]


def date(text, newer):
    """A CCYYMMDD date as the layout writes it: CCYYMMDD in the newer, MMDDYY
    in the older."""
    if not text:
        return ""
    return text if newer else text[4:8] + text[2:4]


class Writer:
    def __init__(self, doc):
        self.doc = doc
        self.newer = doc.get("version", "049") >= "050"
        self.is837 = bool(doc.get("is837"))
        self.records = []  # (text, claim index or None)
        self.claim = -1

    def add(self, record, counted=True):
        self.records.append((record.text(), self.claim if counted else None))

    def header(self):
        r = Record("01")
        r.put(5, "NSF SUBMITTER")
        r.put(47, self.doc.get("submitter", ""), 21)
        r.put(190, self.doc.get("version", "049"), 3)
        self.add(r, False)

    def batch(self, b):
        r = Record("10")
        r.put(8, b.get("tax_id", ""), 10)
        r.put(18, b.get("ftsid", ""), 4)
        for i, pin in enumerate(b.get("provider_ids", [])[:5]):
            r.put(22 + 13 * i, pin, 13)
        r.put(87, b.get("phone", ""), 10)
        r.put(97, b.get("name", ""), 25)
        r.put(122, b.get("address", ""), 25)
        r.put(147, b.get("city", ""), 14)
        r.put(161, b.get("state", ""), 2)
        r.put(163, b.get("zip", ""), 9)
        if self.is837:
            r.put(190, b.get("tax_qualifier", ""), 3)
        self.add(r, False)

    def patient(self, c):
        r = Record("20")
        r.put(5, c.get("account", ""), 20)
        r.put(25, c.get("last", ""), 20)
        r.put(45, c.get("first", ""), 9)
        r.put(54, c.get("middle", ""), 1)
        r.put(55, c.get("sex", ""), 1)
        r.put(56, c.get("birth", ""), 8)
        r.put(64, c.get("marital", ""), 1)
        r.put(65, c.get("admission_type", ""), 1)
        r.put(66, c.get("admission_source", ""), 1)
        if self.newer:
            r.put(67, c.get("address", ""), 18).put(85, c.get("address2", ""), 12)
            r.put(97, c.get("city", ""), 15).put(112, c.get("state", ""), 2)
            r.put(114, c.get("zip", ""), 9)
            r.put(123, c.get("admission", ""), 8)
            r.put(133, c.get("from", ""), 8).put(141, c.get("to", ""), 8)
        else:
            r.put(67, c.get("address", ""), 18).put(85, c.get("address2", ""), 18)
            r.put(103, c.get("city", ""), 15).put(118, c.get("state", ""), 2)
            r.put(120, c.get("zip", ""), 9)
            r.put(129, date(c.get("admission"), False), 6)
            r.put(137, date(c.get("from"), False), 6).put(143, date(c.get("to"), False), 6)
        r.put(149, c.get("status", ""), 2)
        r.put(173, c.get("record_no", ""), 17)
        if self.is837:
            r.put(190, c.get("signature", ""), 1).put(191, c.get("eob", ""), 1)
            r.put(192, c.get("assign", ""), 1)
        self.add(r)

    def payer(self, n, p):
        r = Record("30", n + 1)
        r.put(25, p.get("source", ""), 1)
        r.put(26, p.get("payer_id", ""), 5)
        r.put(31, p.get("plan", ""), 4)
        r.put(35, p.get("cert", ""), 19)
        r.put(56, p.get("name", ""), 23)
        r.put(79, p.get("org", ""), 1)
        r.put(80, p.get("group_no", ""), 17)
        r.put(97, p.get("group_name", ""), 14)
        r.put(111, p.get("insured_last", ""), 20)
        r.put(131, p.get("insured_first", ""), 9)
        r.put(140, p.get("insured_middle", ""), 1)
        r.put(141, p.get("sex", ""), 1)
        r.put(142, p.get("release", "Y"), 1).put(143, p.get("assignment", "Y"), 1)
        r.put(144, p.get("relationship", ""), 2)
        r.put(160, p.get("provider", ""), 13)
        r.put(173, amount(p.get("prior")), 10)
        if p.get("flag"):
            r.put(183, amount(p.get("est"), 9), 9).put(192, p["flag"], 1)
        else:
            r.put(183, amount(p.get("est")), 10)
        self.add(r)

    def insured(self, n, i):
        r = Record("31", n + 1)
        r.put(25, i.get("address", ""), 18)
        r.put(61, i.get("city", ""), 15).put(76, i.get("state", ""), 2)
        r.put(78, i.get("zip", ""), 9)
        r.put(87, i.get("employer", ""), 24)
        if self.is837:
            r.put(183, i.get("birth", ""), 8)
        self.add(r)

    def payer_address(self, n, a):
        r = Record("32", n + 1)
        r.put(25, a.get("name", ""), 25).put(50, a.get("address", ""), 18)
        r.put(86, a.get("city", ""), 15).put(101, a.get("state", ""), 2)
        r.put(103, a.get("zip", ""), 9)
        self.add(r)

    def codes(self, c):
        occurrences = c.get("occurrences", [])
        per = 7 if self.newer else 10
        sequences = max(1, (len(occurrences) + per - 1) // per)
        for s in range(sequences):
            r = Record("40", s + 1)
            r.put(25, c.get("type_of_bill", ""), 3)
            for i, (code, when) in enumerate(occurrences[s * per:(s + 1) * per]):
                if self.newer:
                    r.put(82 + 10 * i, code, 2).put(84 + 10 * i, when, 8)
                else:
                    r.put(82 + 8 * i, code, 2).put(84 + 8 * i, date(when, False), 6)
            self.add(r)
        conditions, values = c.get("conditions", []), c.get("values", [])
        if conditions or values:
            r = Record("41", 1)
            for i, code in enumerate(conditions[:10]):
                r.put(25 + 2 * i, code, 2)
            for i, (code, value) in enumerate(values[:12]):
                r.put(56 + 11 * i, code, 2).put(58 + 11 * i, amount(value, 9), 9)
            self.add(r)

    def lines(self, c):
        lines = c.get("lines", [])
        for s in range(0, len(lines), 3):
            r = Record("61", s // 3 + 1)
            for i, line in enumerate(lines[s:s + 3]):
                start = 25 + 56 * i
                r.put(start, line.get("rev", ""), 4)
                r.put(start + 4, line.get("hcpcs", ""), 5)
                r.put(start + 9, line.get("mod1", ""), 2).put(start + 11, line.get("mod2", ""), 2)
                r.put(start + 13, line.get("units", ""), 7)
                if self.newer:
                    r.put(start + 20, line.get("box49", ""), 6)
                    r.put(start + 46, line.get("date", ""), 8)
                else:
                    r.put(start + 20, date(line.get("date"), False), 6)
                    r.put(start + 46, line.get("box49", ""), 4)
                r.put(start + 26, amount(line.get("total")), 10)
                r.put(start + 36, amount(line.get("noncovered")), 10)
            self.add(r)

    def diagnoses(self, c):
        r = Record("70", 1)
        r.put(25, c.get("diagnosis", ""), 6)
        for i, code in enumerate(c.get("other_diagnoses", [])[:8]):
            r.put(31 + 6 * i, code, 6)
        r.put(79, c.get("procedure", ""), 7)
        if self.newer:
            r.put(86, c.get("procedure_date", ""), 8)
        else:
            r.put(86, date(c.get("procedure_date"), False), 6)
        self.add(r)

    def notes(self, c):
        notes = c.get("notes", [])
        if notes:
            r = Record("77", 1)
            r.put(25, "N")
            r.put(30, " ".join(notes), 163)
            self.add(r)

    def physicians(self, c):
        a = c.get("attending")
        if not a:
            return
        r = Record("80", 1)
        if self.is837:
            r.put(25, a.get("qualifier", ""), 2)
        r.put(27, a.get("id", ""), 16)
        r.put(91, a.get("last", ""), 16).put(107, a.get("first", ""), 8)
        r.put(115, a.get("middle", ""), 1)
        self.add(r)

    def trailer(self, c):
        r = Record("90")
        r.put(42, "1" if c.get("remarks2") else "0")
        r.put(83, c.get("remarks", ""), 110)
        self.add(r)
        if c.get("remarks2"):
            self.add(Record("91").put(25, c["remarks2"], 82))

    def claim_records(self, c):
        self.patient(c)
        for n, p in enumerate(c.get("payers", [])):
            self.payer(n, p)
        if c.get("truncate"):
            return
        for n, i in enumerate(c.get("insureds", [])):
            self.insured(n, i)
        for n, a in enumerate(c.get("payer_addresses", [])):
            self.payer_address(n, a)
        self.codes(c)
        self.lines(c)
        self.diagnoses(c)
        self.notes(c)
        self.physicians(c)
        for text in c.get("extra_records", []):
            self.add(Record(text[:2]).put(3, text[2:]))
        self.trailer(c)

    def write(self):
        self.header()
        for b in self.doc.get("batches", []):
            self.batch(b)
            for c in b.get("claims", []) * int(b.get("repeat", 1)):
                self.claim += 1
                self.claim_records(c)
            r = Record("95")
            r.put(5, b.get("tax_id", ""), 10)
            self.add(r, False)
        self.add(Record("99"), False)
        return self.records


def render(doc):
    """The file's bytes and the CRC of each claim."""
    records = Writer(doc).write()
    wrap = bool(doc.get("wrap"))
    out = []
    crcs = {}
    for text, claim in records:
        if claim is not None:
            crcs[claim] = zlib.crc32((text + " " * 128).encode("latin-1"), crcs.get(claim, 0))
        if wrap:
            padded = text + " " * 128
            for i in range(4):
                out.append(padded[80 * i:80 * (i + 1)].rstrip() + "\n")
        else:
            out.append(text.rstrip() + "\n")
    return "".join(out).encode("latin-1"), [crcs[k] for k in sorted(crcs)]


def main(argv):
    if len(argv) not in (2, 4) or (len(argv) == 4 and argv[2] != "--crc"):
        sys.stderr.write("usage: nsf_writer.py DESCRIPTION OUT [--crc CRCFILE]\n")
        return 2
    with open(argv[0], encoding="latin-1") as f:
        doc = json.load(f)
    data, crcs = render(doc)
    with open(argv[1], "wb") as f:
        f.write(data)
    if len(argv) == 4:
        with open(argv[3], "w") as f:
            f.write("".join("%08x\n" % crc for crc in crcs))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
