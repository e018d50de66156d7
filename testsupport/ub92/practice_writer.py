#!/usr/bin/env python3
"""Writes a whole practice for a UB-92 run from a compact description, each
file in its own format, with the standard library only.

    practice_writer.py SCRAMBLE DESCRIPTION OUT

SCRAMBLE is the scramble tool (tools/scramble), which stores insUb92.opt,
corvixc.opt and, when asked, ubedit.dat under their keys. DESCRIPTION is a
JSON document; every key may be left out:

    {"options": {KEY: VALUE, ...},      corvix1.ini [Setup] over the defaults
     "claims_dir": "claims",            the claims directory, under OUT
     "insurance_options": TEXT,         insUb92.opt in plain text
     "ubedit": [ROW, ...],              edit rows after the header (default:
                                        DEFAULT_EDIT_ROWS); "scramble_ubedit"
                                        true stores the file scrambled
     "warnings": TEXT, "payers": TEXT, "extra_payers": TEXT,
     "titles": TEXT, "neic_ids": TEXT, "pin_rules": TEXT,
     "pin24k_rules": TEXT, "address_list": TEXT,
     "code_tables": {NAME: TEXT, ...},  cpt4, cpt4m, icd9, icd9_ibc,
                                        icd9proc, mod00 (the .dat files)
     "leave_out": [NAME, ...],          files not written (e.g. "pin.rules")
     "shared_addresses": [GROUP, ...],  address groups printed at one position
                                        (print_image_writer's --shared, e.g.
                                        "provider/city": city, state and zip
                                        as one field)
     "files": {NAME: {"defaults": {...}, "claims": [[PAGE, ...], ...],
                      "repeat": N, "bytes": N}, ...}}
                                        or {NAME: {"nsf": DESCRIPTION}}

A claim file is rendered by the print-image writer beside this one over the
practice's ub92_db.dat: its claims (each a list of pages, each page the
defaults updated by its own fields), the whole list written "repeat" times.
"bytes" instead writes a file of that many blanks and newlines (for the
size limit of the file list). "nsf" instead renders an NSF file with the NSF
writer beside this one (for practices whose InputFileFormat is NSF or 837i). Every data file the regression mode reads
under another name is written under both names.
"""

import json
import os
import subprocess
import sys
import zipfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import nsf_writer  # noqa: E402
import print_image_writer  # noqa: E402

DEFAULT_OPTIONS = {
    "ClaimFileNameUb": "claims.*",
    "PaperVsNotify": "SAVE",
    "InputFileFormat": "Print",
    "TextEditor": "write.exe",
    "UBPatientNameOrder": "LAST", "UBPatientNameType": "PERSON",
    "UBRespPartyNameOrder": "LAST", "UBRespPartyNameType": "PERSON",
    "UBInsuredNameOrder": "LAST", "UBInsuredNameType": "PERSON",
    "UBAttendPhysNameOrder": "LAST", "UBAttendPhysNameType": "PERSON",
    "UBOtherPhysNameOrder": "LAST", "UBOtherPhysNameType": "PERSON",
    "UBOtherPhysBNameOrder": "LAST", "UBOtherPhysBNameType": "PERSON",
    "HIPAAPatientRelationCode": "NSF",
    "HIPAAFederalTaxIdType": "EIN",
    "HIPAAProviderIdType": "PIN",
    "HIPAAAttendPhysIdType": "UPIN",
    "HIPAAOtherPhysAIdType": "UPIN",
    "HIPAAOtherPhysBIdType": "UPIN",
}

# Carrier classes, their output files (NSF for Medicare and the commercial
# payers, paper for the rest) and the payer-id texts of the doctor data.
DEFAULT_INSURANCE_OPTIONS = """\
# insurance options of a practice
[insurances]   # id, class, state, destination class and state, doctor data, flag, source, name
1,CARR_MEDICAID,NM,CARR_PAPER,ALL_STATES,UBDOC1,,D,MEDICAID NEW MEXICO
2,CARR_MEDICARE,NM,CARR_MEDICARE,NM,UBDOC2,,C,MEDICARE NEW MEXICO
3,CARR_BCBS,NM,CARR_PAPER,ALL_STATES,UBDOC3,,G,BLUE CROSS NEW MEXICO
4,CARR_CHAMPUS_TRICARE,ALL_STATES,CARR_PAPER,ALL_STATES,UBDOC4,,H,TRICARE
6,CARR_COMMERCIAL,ALL_STATES,CARR_COMMERCIAL,ALL_STATES,UBDOC6,,F,COMMERCIAL
7,CARR_PAPER,ALL_STATES,CARR_PAPER,ALL_STATES,UBDOC7,,F,PAPER
8,CARR_PAPER,NM,CARR_PAPER,ALL_STATES,UBDOC8,,F,PAPER NEW MEXICO
27,CARR_OTHER,ALL_STATES,CARR_PAPER,ALL_STATES,UBDOC27,,F,OTHER

[insurance files]
CARR_MEDICARE,NM,1,2,3,FILE_END_CRLF,_,SUBMIT01,RECV01,NULL,TRUE,00401,ID4,__,99,4,4,4,4,4,4,TRUE,TRUE,TRUE,UB_NSF,BBS,UBMCARE,X,F,7,0,0,0,0,1,2,4
CARR_PAPER,ALL_STATES,0,0,0,FILE_END_NOTHING,_,NULL,NULL,NULL,FALSE,00401,NONE,__,99,1,1,1,1,1,1,FALSE,FALSE,FALSE,PAPER,BBS,UBPAPER,P,N,0,0,0,0,0,0,0,0
CARR_COMMERCIAL,ALL_STATES,1,2,3,FILE_END_CRLF,_,SUBMIT01,RECV01,NULL,TRUE,00401,ID4,__,99,4,4,4,4,4,4,TRUE,TRUE,TRUE,UB_NSF,BBS,UBCOMM,X,F,7,0,0,0,0,1,2,4

[doctorData]
6,AETNA01
"""

DEFAULT_PAYERS = """\
# payer list of a practice
AETNA, U.S. HEALTHCARE                  AETNA01  000000 NOCD 0076 F
LOVELACE HEALTH PLAN                    LOVHP01  000000 NOCD NOCD F NM
"""

# The run counters: sends, claims since the last send, and the CRC values of
# the setup files last sent.
DEFAULT_RUN_COUNTERS = "7 1 08/30/2001 17:05:9\n120 4 01/02/1999 08:00:0\n0 0 0 0 0 0 0 0\n"

DEFAULT_ADDRESS_LIST = (
    "# address abbreviations\r\n"
    "[pobox abbreviations]\r\nPO BOX\r\nP.O. BOX\r\nPOB\r\n"
    "[street abbreviations]\r\nST\r\nAVE\r\nRD\r\nBLVD\r\n"
    "[directions]\r\nN\r\nS\r\nE\r\nW\r\nNE\r\nNW\r\n"
    "[suite designations]\r\nSTE\r\nAPT\r\nUNIT\r\n")

DEFAULT_PIN_RULES = "PAYB 9n\n"
DEFAULT_PIN24K_RULES = "ATTB 6n\n"
DEFAULT_TITLES = "# titles dropped from names\nDR\nMR\nMRS\nMS\nMD\n"
DEFAULT_NEIC_IDS = "# payer id and its insured-id pictures\n00401 9n1a, 9n2a\n"
DEFAULT_EXTRA_PAYERS = "ZETA HEALTH|60054\r\n"
DEFAULT_WARNINGS = "# warnings dropped for every carrier\nU9999\n"

DEFAULT_CODE_TABLES = {
    "cpt4": "36415\n80053\n99213\n99214\n",
    "cpt4m": "99213\n99214\n",
    "icd9": "250.00\n401.9\n786.50\n",
    "icd9_ibc": "250.00\n401.9\n",
    "icd9proc": "01.21\n45.13\n",
    "mod00": "25\n59\n",
}

EDIT_HEADER = ('"Edit Id","Box","Sfx","Conditions","Validations","Unused","Description",'
               '"Err","Sev","Missing","Invalid"' +
               "".join(',"C%d"' % n for n in range(12, 35)))

# The carrier columns C12..C34 of a row: Medicare (C12), BCBS of New Mexico
# (C15) and the commercial payers (C19), required.
CARRIERS_REQUIRED = "R,,,R,,,,R" + "," * 15
CARRIERS_OPTIONAL = "O,,,O,,,,O" + "," * 15


def row(edit_id, box, sfx, conditions, validations, description, number, severity,
        missing="", invalid="", carriers=CARRIERS_REQUIRED):
    def q(text):
        return '"%s"' % text if ("," in text or " " in text) and text else text
    return ",".join([edit_id, box, sfx, q(conditions), q(validations), "", q(description),
                     str(number), severity, q(missing), q(invalid)]) + "," + carriers


# The default edit set: rows over the validation functions of the edit
# engine, so that a run walks service lines, value lists, characters,
# dates, amounts, addresses, codes and provider numbers.
DEFAULT_EDIT_ROWS = [
    # the claim head: value lists, characters, lengths
    row("PN01", "1a", "", "", "allow(alpha, numeric, space, period, comma, ampersand, hyphen)",
        "Provider Name", 110, "E"),
    row("PA01", "1b", "", "", "address_complete", "Provider Address", 120, "W"),
    row("PS01", "1d", "", "", "state_abbrev", "Provider State", 140, "E"),
    row("PZ01", "1e", "", "", "zip", "Provider Zip", 150, "E"),
    row("PZ02", "1e", "", "", "zip_to_state(box1d)", "Provider Zip", 151, "W"),
    row("AC01", "3", "", "", "alnum(1-20)", "Patient Control Number", 310, "E",
        "Patient control number is required"),
    row("TB01", "4", "", "", "in_ranges(111-899)", "Type of Bill", 410, "E"),
    row("TB02", "4", "", "", "digits(3)", "Type of Bill", 411, "E"),
    row("TX01", "5a", "", "", "chars(9-10)", "Federal Tax Number", 510, "E"),
    # dates
    row("SD01", "6a", "", "", "date", "Statement From", 610, "E"),
    row("SD02", "6b", "", "", "date_ge(box6a)", "Statement Through", 620, "E"),
    row("SD03", "6b", "", "", "date_le_today", "Statement Through", 621, "W"),
    row("NM01", "12c", "", "", "names(alpha, space, hyphen, apostrophe)", "Patient Last Name",
        1210, "E", "Patient name is required"),
    row("BD01", "14", "", "box_exists(box14)", "date", "Birth Date", 1410, "E",
        carriers=CARRIERS_OPTIONAL),
    row("SX01", "15", "", "box_exists(box15)", "allow(alpha)", "Sex", 1510, "E",
        carriers=CARRIERS_OPTIONAL),
    row("SX02", "15", "", "box_exists(box15)", "in_ranges(F, M, U)", "Sex", 1511, "E",
        carriers=CARRIERS_OPTIONAL),
    # service lines, each guarded by exists_svc_line or the line's own box
    row("SV01", "42", "x", "exists_svc_line", "digits(3-4)", "Revenue Code", 4210, "E"),
    row("SV02", "47", "x", "exists_svc_line", "monetary", "Total Charges", 4710, "E"),
    row("SV03", "45", "x", "box_on_svc_line_exists(box45)", "date", "Service Date", 4510, "E",
        carriers=CARRIERS_OPTIONAL),
    row("SV04", "44", "x", "box_on_svc_line_exists(box44)", "cpt4_or_hcpcs", "HCPCS", 4410, "W",
        carriers=CARRIERS_OPTIONAL),
    row("SV05", "48", "x", "box_on_svc_line_exists(box48)", "monetary_le(box47)",
        "Non-Covered Charges", 4810, "E", carriers=CARRIERS_OPTIONAL),
    row("SV06", "46", "x", "box_on_svc_line_exists(box46)", "digits(1-7)", "Service Units", 4610,
        "W", carriers=CARRIERS_OPTIONAL),
    row("SV07", "42", "x", "exists_svc_line", "valid_rev_code", "Revenue Code", 4211, "W"),
    # payers, insureds and providers
    row("PY01", "50a", "", "", "payer_name", "Payer Name", 5010, "E"),
    row("PY02", "50a", "", "", "one_primary_payer", "Primary Payer", 5020, "W"),
    row("PR01", "51a", "", "", "alnum(1-20)", "Provider Number", 5110, "E"),
    row("PR02", "51a", "", "", "provider_no", "Provider Number", 5111, "W"),
    row("ID01", "60a", "", "", "alnum(1-25)", "Insured Id", 6010, "W"),
    row("ID02", "60a", "", "", "cert_ssn_hic", "Insured Id", 6011, "W"),
    # diagnoses, procedures and physicians
    row("DX01", "67", "", "", "icd9", "Principal Diagnosis", 6710, "E"),
    row("DX02", "68", "x", "box_exists(box68)", "icd9", "Other Diagnosis", 6810, "E",
        carriers=CARRIERS_OPTIONAL),
    row("PC01", "80a", "", "box_exists(box80a)", "icd9_proc", "Principal Procedure", 8010, "E",
        carriers=CARRIERS_OPTIONAL),
    row("AT01", "82a", "", "exists_attending_id", "attending_id", "Attending Id", 8210, "W",
        carriers=CARRIERS_OPTIONAL),
]

ZIP_ENTRY_TIME = (2004, 3, 1, 8, 0, 0)

STANDARD_PAPER_HEAD = "1 UB92 PAPER %d A B C D E F G H\n"

REGRESSION_NAMES = {
    "payor.dat": "payorRegr.dat",
    "neicId.dat": "neicIdRegr.dat",
    "cpt4.dat": "cpt4Regr.dat",
    "cpt4m.dat": "cpt4mRegr.dat",
    "icd9.dat": "icd9Regr.dat",
    "icd9_ibc.dat": "icd9_ibcRegr.dat",
    "icd9proc.dat": "icd9procRegr.dat",
    "mod00.dat": "mod00Regr.dat",
}


class Practice:
    def __init__(self, scramble, description, out):
        self.scramble = scramble
        self.doc = description
        self.out = out
        self.leave_out = set(description.get("leave_out", []))

    def path(self, name):
        return os.path.join(self.out, name)

    def put(self, name, data):
        if name in self.leave_out:
            return
        if isinstance(data, str):
            data = data.encode("latin-1")
        with open(self.path(name), "wb") as f:
            f.write(data)
        if name in REGRESSION_NAMES and REGRESSION_NAMES[name] not in self.leave_out:
            with open(self.path(REGRESSION_NAMES[name]), "wb") as f:
                f.write(data)

    def put_scrambled(self, name, data, role):
        if name in self.leave_out:
            return
        plain = self.path(name + ".plain")
        with open(plain, "wb") as f:
            f.write(data.encode("latin-1") if isinstance(data, str) else data)
        subprocess.run([self.scramble, role, plain, self.path(name)], check=True)
        os.remove(plain)

    def put_zipped(self, name, text):
        if name in self.leave_out:
            return
        # A fixed entry time keeps a written practice the same byte for byte.
        entry = zipfile.ZipInfo(name, date_time=ZIP_ENTRY_TIME)
        entry.compress_type = zipfile.ZIP_DEFLATED
        entry.external_attr = 0o644 << 16
        with zipfile.ZipFile(self.path(name), "w", zipfile.ZIP_DEFLATED) as z:
            z.writestr(entry, text)

    def write(self):
        doc = self.doc
        os.makedirs(self.out, exist_ok=True)
        claims_dir = os.path.join(os.path.abspath(self.out), doc.get("claims_dir", "claims"))
        os.makedirs(claims_dir, exist_ok=True)

        options = dict(DEFAULT_OPTIONS)
        options["ClaimDir"] = claims_dir + "/"
        options.update(doc.get("options", {}))
        self.put("corvix1.ini", "[Setup]\n" + "".join("%s=%s\n" % kv for kv in options.items()))
        self.put("payor.dat", doc.get("payers", DEFAULT_PAYERS))
        self.put("neicId.dat", doc.get("neic_ids", DEFAULT_NEIC_IDS))
        self.put("titles.dat", doc.get("titles", DEFAULT_TITLES))
        self.put("xtraPr.dat", doc.get("extra_payers", DEFAULT_EXTRA_PAYERS))
        self.put("warnings.dat", doc.get("warnings", DEFAULT_WARNINGS))
        self.put_scrambled("insUb92.opt", doc.get("insurance_options", DEFAULT_INSURANCE_OPTIONS),
                           "options")
        # The counters file ends with a NUL, as the program writes it.
        self.put_scrambled("corvixc.opt", doc.get("run_counters", DEFAULT_RUN_COUNTERS) + "\0",
                           "options")
        self.put_zipped("pin.rules", doc.get("pin_rules", DEFAULT_PIN_RULES))
        self.put_zipped("pin24k.rules", doc.get("pin24k_rules", DEFAULT_PIN24K_RULES))
        self.put_zipped("address.list", doc.get("address_list", DEFAULT_ADDRESS_LIST))

        rows = doc.get("ubedit", DEFAULT_EDIT_ROWS)
        ubedit = EDIT_HEADER + "\n" + "".join(r + "\n" for r in rows)
        if doc.get("scramble_ubedit"):
            self.put_scrambled("ubedit.dat", ubedit, "ubedit")
        else:
            self.put("ubedit.dat", ubedit)

        tables = dict(DEFAULT_CODE_TABLES)
        tables.update(doc.get("code_tables", {}))
        for name, text in tables.items():
            self.put(name + ".dat", text)

        db = self.path("ub92_db.dat")
        if "ub92_db.dat" in self.leave_out:
            db = self.path("ub92_db.dat.layout")
        print_image_writer.write_db(db, None, doc.get("shared_addresses", []), None, [])
        lines, positions = print_image_writer.read_db(db)
        with open(db, encoding="latin-1") as f:
            descriptors = f.read().split("\n", 1)[1]
        self.put("ubpaper.dat", STANDARD_PAPER_HEAD % lines + descriptors)

        for name, spec in doc.get("files", {}).items():
            target = os.path.join(claims_dir, name)
            if "nsf" in spec:
                data, _ = nsf_writer.render(spec["nsf"])
                with open(target, "wb") as f:
                    f.write(data)
                continue
            if "bytes" in spec:
                n = int(spec["bytes"])
                line = " " * 79 + "\n"
                data = (line * (n // len(line) + 1))[:n]
                with open(target, "wb") as f:
                    f.write(data.encode("latin-1"))
                continue
            write_claim_file(target, spec, lines, positions)
        if db.endswith(".layout"):
            os.remove(db)


def write_claim_file(target, spec, lines, positions):
    defaults = spec.get("defaults", {})
    rendered = []
    for claim in spec.get("claims", []):
        for page in claim:
            values = dict(defaults)
            values.update(page)
            rendered.extend(print_image_writer.render_page(values, lines, positions))
    text = "".join(line + "\n" for line in rendered)
    with open(target, "wb") as f:
        for _ in range(int(spec.get("repeat", 1))):
            f.write(text.encode("latin-1"))


def main(argv):
    if len(argv) != 3:
        sys.stderr.write("usage: practice_writer.py SCRAMBLE DESCRIPTION OUT\n")
        return 2
    scramble, description, out = argv
    with open(description, encoding="latin-1") as f:
        doc = json.load(f)
    Practice(scramble, doc, out).write()
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
