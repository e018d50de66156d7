#!/usr/bin/env python3
"""Independent writer of UB-92 print images and of the form database that
places their fields.

    print_image_writer.py db OUT [--lines N] [--shared GROUP[,GROUP...]]
        [--first-line TEXT] [--place NAME:LINE:COLUMN ...]
    print_image_writer.py claims DB DESCRIPTION OUT [damage options]

`db` writes ub92_db.dat: the lines per page, then one line per standard field
(name, line, column from 1, length, 0) at positions this writer chooses: the
fields in number order, packed into lines of 300 columns, each as wide as its
maximum length. A shared address group (patient, resp, provider, employer1,
employer2, employer3) gives its address, city, state and zip one position;
GROUP/city gives only its city, state and zip one position (the city field
then holds "CITY, ST ZIP").
--first-line replaces the first line (a damaged lines-per-page line).
--place moves one field to the given line and column (its length stays).

`claims` reads the positions back from the ub92_db.dat at DB and renders the
claims of DESCRIPTION, a JSON document
    {"defaults": {NAME: VALUE, ...},
     "claims": [[{NAME: VALUE, ...}, ...page 2...], ...]}
where every page is the defaults updated by the page's own values. A value
is cut to its field's length. A shared address group takes the value of
its first shared field alone. Lines are rendered without trailing blanks.

Damage options:
    --tabs       every run of eight blanks becomes a tab
    --nuls       a NUL byte after every 7th character of a line
    --lower      lower case
    --crlf       CR LF line ends (LF otherwise)
    --eof        a trailing 0x1A
    --short N    the last N lines are left out
"""

import json
import sys

# (name, count, max length): count 0 is the name alone.
GROUPS = [
    ("PRACTICE_NAME", 0, 35), ("PRACTICE_ADDRESS", 0, 70), ("PRACTICE_CITY", 0, 70),
    ("PRACTICE_STATE", 0, 70), ("PRACTICE_ZIP", 0, 12), ("PRACTICE_PHONE", 0, 35),
    ("WCSSS_", 2, 37), ("PATIENT_CONTROL_NUMBER", 0, 21), ("TYPE_OF_BILL", 0, 6),
    ("FTSID", 0, 11), ("FEDERAL_TAX_ID", 0, 17), ("COVERS_PERIOD_FROM", 0, 14),
    ("COVERS_PERIOD_TO", 0, 14), ("COVERED_DAYS", 0, 10), ("NCD", 0, 10), ("CID", 0, 10),
    ("LRD", 0, 10), ("PATIENT_NAME", 0, 52), ("PATIENT_ADDRESS", 0, 70),
    ("PATIENT_CITY", 0, 70), ("PATIENT_STATE", 0, 70), ("PATIENT_ZIP", 0, 12),
    ("PATIENT_BIRTHDATE", 0, 15), ("PATIENT_SEX", 0, 5), ("PATIENT_MS", 0, 5),
    ("ADMISSION_DATE", 0, 14), ("ADMISSION_HOUR", 0, 7), ("ADMISSION_TYPE", 0, 7),
    ("ADMISSION_SOURCE", 0, 7), ("DISCHARGE_HOUR", 0, 7), ("PATIENT_STAT", 0, 9),
    ("MEDICAL_REC_NO", 0, 22), ("CONDITION_CODE_", 7, 5), ("OCCURRENCE_CODE_", 8, 7),
    ("OCCURRENCE_DATE_", 8, 10), ("OCCURRENCE_SPAN_CODE_", 2, 7),
    ("OCCURRENCE_SPAN_FROM_", 2, 14), ("OCCURRENCE_SPAN_TO_", 2, 14), ("ICN_DCN_", 3, 30),
    ("RESP_PARTY_NAME", 0, 51), ("RESP_PARTY_ADDRESS", 0, 70), ("RESP_PARTY_ADDRES2", 0, 70),
    ("RESP_PARTY_CITY", 0, 70), ("RESP_PARTY_STATE", 0, 70), ("RESP_PARTY_ZIP", 0, 12),
    ("RESP_PARTY_PHONE", 0, 50), ("RESP_PARTY_EXTRA", 0, 50), ("VALUE_CODE_", 12, 7),
    ("VALUE_AMT_", 12, 17), ("REVENUE_CODE_", 23, 15), ("REV_DESCRIPTION_", 23, 30),
    ("HCPCS_RATES_", 23, 15), ("SERVICE_DATE_", 23, 14), ("SERVICE_UNITS_", 23, 15),
    ("TOTAL_CHARGES_", 23, 17), ("NON_COVERED_CHARGES_", 23, 17), ("BOX49_", 23, 6),
    ("PAYER_", 3, 41), ("PROVIDER_NO_", 3, 20), ("RELEASE_INFO_", 3, 6), ("ASG_BEN_", 3, 6),
    ("PRIOR_PAYMENTS_", 3, 17), ("EST_AMOUNT_DUE_", 3, 17), ("BOX57", 0, 40),
    ("DUE_FROM_PATIENT_ESTIMATE", 0, 17), ("DUE_FROM_PATIENT_PRIOR", 0, 17),
    ("INSURED_NAME_", 3, 35), ("P_REL_", 3, 7), ("CERT_SSN_HIC_ID_NO_", 3, 25),
    ("GROUP_NAME_", 3, 25), ("GROUP_NO_", 3, 25), ("TREATMENT_AUTH_CODE_", 3, 25),
    ("ESC_", 3, 6), ("EMPLOYER_NAME_", 3, 35), ("EMPLOYER_ADDRESS_", 3, 70),
    ("EMPLOYER_CITY_", 3, 70), ("EMPLOYER_STATE_", 3, 70), ("EMPLOYER_ZIP_", 3, 12),
    ("WRC_1", 0, 7), ("WRC_2", 0, 8), ("PRIN_DIAG_CODE", 0, 14), ("OTHER_DIAG_CODE_", 8, 14),
    ("ADMISSION_DIAG_CODE", 0, 14), ("E_CODE", 0, 14), ("PRIN_PRO_CODE", 0, 14),
    ("PRIN_PRO_DATE", 0, 14), ("OTHER_PRO_CODE_", 5, 14), ("OTHER_PRO_DATE_", 5, 14),
    ("PC", 0, 7), ("ATTEND_PHYS_ID", 0, 35), ("ATTEND_PHYS_NAME", 0, 45),
    ("OTHER_PHYS_ID_1", 0, 35), ("OTHER_PHYS_ID_2", 0, 35), ("OTHER_PHYS_NAME_1", 0, 45),
    ("OTHER_PHYS_NAME_2", 0, 45), ("REMARKS_", 4, 50),
]

ADDRESS_GROUPS = {
    "patient": ["PATIENT_ADDRESS", "PATIENT_CITY", "PATIENT_STATE", "PATIENT_ZIP"],
    "resp": ["RESP_PARTY_ADDRESS", "RESP_PARTY_CITY", "RESP_PARTY_STATE", "RESP_PARTY_ZIP"],
    "provider": ["PRACTICE_ADDRESS", "PRACTICE_CITY", "PRACTICE_STATE", "PRACTICE_ZIP"],
}
for _i in (1, 2, 3):
    ADDRESS_GROUPS["employer%d" % _i] = [
        "EMPLOYER_%s_%d" % (part, _i) for part in ("ADDRESS", "CITY", "STATE", "ZIP")]

LINE_WIDTH = 300


def standard_fields():
    fields = []
    for name, count, width in GROUPS:
        if count == 0:
            fields.append((name, width))
        else:
            fields.extend(("%s%d" % (name, i), width) for i in range(1, count + 1))
    assert len(fields) == 374
    return fields


def layout(shared):
    """name -> (line, column from 1, length)"""
    followers = {}
    for group in shared:
        name, _, lead = group.partition("/")
        parts = ADDRESS_GROUPS[name]
        first = {"": 0, "city": 1}[lead]
        for part in parts[first + 1:]:
            followers[part] = parts[first]
    positions = {}
    line, column = 1, 1
    for name, width in standard_fields():
        if name in followers:
            lead = positions[followers[name]]
            positions[name] = (lead[0], lead[1], min(width, lead[2]))
            continue
        if column + width > LINE_WIDTH:
            line, column = line + 1, 1
        positions[name] = (line, column, width)
        column += width + 1
    return positions


def write_db(out, lines, shared, first_line, places):
    positions = layout(shared)
    for place in places:
        name, line, column = place.split(":")
        positions[name] = (int(line), int(column), positions[name][2])
    used = max(p[0] for p in positions.values())
    if lines is None:
        lines = used + 2
    assert lines >= used, "the fields need %d lines" % used
    text = [first_line if first_line is not None else "%d" % lines]
    for name, _ in standard_fields():
        text.append("%s %d %d %d 0" % ((name,) + positions[name]))
    with open(out, "w", newline="\n") as f:
        f.write("\n".join(text) + "\n")


def read_db(path):
    with open(path, encoding="latin-1") as f:
        rows = f.read().splitlines()
    lines = int(rows[0].split()[0])
    positions = {}
    for row in rows[1:]:
        parts = row.split()
        if len(parts) >= 5:
            positions[parts[0]] = (int(parts[1]), int(parts[2]), int(parts[3]))
    return lines, positions


def shared_followers(positions):
    """Fields standing at the place of an earlier field: left out when rendering."""
    seen = {}
    followers = set()
    for name, _ in standard_fields():
        if name not in positions:
            continue
        key = positions[name][:2]
        if key in seen:
            followers.add(name)
        else:
            seen[key] = name
    return followers


def render_page(page, lines, positions):
    followers = shared_followers(positions)
    rows = [[] for _ in range(lines)]
    for name, value in page.items():
        if name not in positions:
            raise SystemExit("unknown field %s" % name)
        if name in followers:
            continue
        line, column, length = positions[name]
        rows[line - 1].append((column - 1, str(value)[:length]))
    out = []
    for cells in rows:
        buf = []
        for column, value in sorted(cells):
            if len(buf) < column:
                buf.extend(" " * (column - len(buf)))
            for i, ch in enumerate(value):
                if column + i < len(buf):
                    buf[column + i] = ch
                else:
                    buf.append(ch)
        out.append("".join(buf).rstrip(" "))
    return out


def damage_line(line, options):
    if "--lower" in options:
        line = line.lower()
    if "--tabs" in options:
        line = line.replace(" " * 8, "\t")
    if "--nuls" in options:
        line = "".join(ch + ("\0" if (i + 1) % 7 == 0 else "") for i, ch in enumerate(line))
    return line


def write_claims(db, description, out, options):
    lines, positions = read_db(db)
    with open(description, encoding="latin-1") as f:
        doc = json.load(f)
    defaults = doc.get("defaults", {})
    rendered = []
    for claim in doc["claims"]:
        for page in claim:
            values = dict(defaults)
            values.update(page)
            rendered.extend(render_page(values, lines, positions))
    if "--short" in options:
        n = int(options[options.index("--short") + 1])
        rendered = rendered[:len(rendered) - n]
    end = "\r\n" if "--crlf" in options else "\n"
    data = "".join(damage_line(line, options) + end for line in rendered)
    if "--eof" in options:
        data += "\x1a"
    with open(out, "wb") as f:
        f.write(data.encode("latin-1"))


def main(argv):
    if len(argv) >= 2 and argv[0] == "db":
        lines = int(argv[argv.index("--lines") + 1]) if "--lines" in argv else None
        shared = argv[argv.index("--shared") + 1].split(",") if "--shared" in argv else []
        first = argv[argv.index("--first-line") + 1] if "--first-line" in argv else None
        places = [argv[i + 1] for i, a in enumerate(argv) if a == "--place"]
        write_db(argv[1], lines, shared, first, places)
        return 0
    if len(argv) >= 4 and argv[0] == "claims":
        write_claims(argv[1], argv[2], argv[3], argv[4:])
        return 0
    sys.stderr.write(__doc__)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
