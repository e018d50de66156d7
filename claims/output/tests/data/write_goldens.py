#!/usr/bin/env python3
"""Writes the golden claim block and fields.chk block of the fully filled
claim record that the tagged-output and check-file tests build.

Independent of the writers under test: the key and label lists are spelled
out here as the file formats define them. Every text field holds
str(slot) + field name, cut to the field's width (read from the record
header); the integer fields are the test's own values (below).

Run from this directory: python3 write_goldens.py
"""
import re
from pathlib import Path

HERE = Path(__file__).resolve().parent
HEADER = HERE.parents[2] / "record/include/claims/record/ub92_claim_record.h"

CONSTS = {"kConditionCodeSlots": 40, "kBox31Slots": 4, "kOccurrenceSlots": 40,
          "kOccurrenceSpanSlots": 24, "kValueCodeSlots": 48, "kServiceLineSlots": 92,
          "kOtherDiagnosisSlots": 32, "kOtherProcedureSlots": 24, "kNoteLineSlots": 92}


def widths():
    out = {}
    text = HEADER.read_text()
    for m in re.finditer(r"^\s*(FixedText|TextArray|TextGrid)<([^>]*)>\s+(\w+);", text, re.M):
        args = [a.strip() for a in m.group(2).split(",")]
        out[m.group(3)] = int(args[0])
    return out


W = widths()


def val(field, slot=0):
    return (str(slot) + field)[:W[field]]


CARRIER_CLASS = [2, 55, 56]
CARRIER_NAME = {2: "CARR_COMMERCIAL", 55: "", 56: "CARR_UNKNOWN"}
STATE_NUMBER = [33, 0, 81]
STATE = {33: "NM", 0: "00", 81: "XX"}
UNKNOWN_RECORDS = ["REC1 A", "REC2 B"]


def tagged():
    lines = ["CLM Start"]

    def box(key, value):
        if any(32 < ord(c) < 127 for c in value):  # not blank, control or >= 0x80
            lines.append(f"{key}:\t{value}")

    for key, f in [("1n", "practice_name"), ("1a", "practice_address"),
                   ("1a2", "practice_address2"), ("1c", "practice_city"),
                   ("1s", "practice_state_text"), ("1z", "practice_zip"),
                   ("1p", "practice_phone")]:
        box(key, val(f))
    box("2a", val("wcsss", 0))
    box("2b", val("wcsss", 1))
    for key, f in [("3", "patient_control_no"), ("4", "type_of_bill"), ("5b", "ftsid"),
                   ("5a", "federal_tax_id"), ("5iq", "federal_tax_id_qualifier"),
                   ("6f", "statement_from"), ("6t", "statement_to")]:
        box(key, val(f))
    days = ["covered_days", "non_covered_days", "coinsurance_days", "lifetime_reserve_days"]
    for box_no, f in zip(["7", "8", "9", "10"], days):
        box(box_no, val(f, 0))
    for n in range(1, 4):
        for box_no, f in zip(["7", "8", "9", "10"], days):
            box(f"{box_no}.{n}", val(f, n - 1))
    for key, f in [("12n", "patient_name"), ("12l", "patient_last_name"),
                   ("12f", "patient_first_name"), ("12m", "patient_middle_name"),
                   ("12g", "patient_generation"), ("13a", "patient_address"),
                   ("13a2", "patient_address2"), ("13c", "patient_city"),
                   ("13s", "patient_state"), ("13z", "patient_zip"),
                   ("14", "patient_birth_date"), ("15", "patient_sex"),
                   ("16", "patient_marital_status"), ("17", "admission_date"),
                   ("18", "admission_hour"), ("19", "admission_type"),
                   ("20", "admission_source"), ("21", "discharge_hour"),
                   ("22", "patient_status"), ("23", "medical_record_no")]:
        box(key, val(f))

    def repeated(count, pairs):
        for n in range(1, count + 1):
            for prefix, f in pairs:
                box(f"{prefix}.{n}", val(f, n - 1))

    repeated(40, [("24", "condition_code")])
    repeated(4, [("31u", "box31_upper"), ("31l", "box31_lower")])
    repeated(40, [("32c", "occurrence_code"), ("32d", "occurrence_date")])
    repeated(24, [("36c", "occurrence_span_code"), ("36f", "occurrence_span_from"),
                  ("36t", "occurrence_span_to")])
    repeated(3, [("37", "icn_dcn")])
    for key, f in [("38n", "resp_party_name"), ("38l", "resp_party_last_name"),
                   ("38f", "resp_party_first_name"), ("38m", "resp_party_middle_name"),
                   ("38g", "resp_party_generation"), ("38a", "resp_party_address"),
                   ("38a2", "resp_party_address2"), ("38c", "resp_party_city"),
                   ("38s", "resp_party_state"), ("38z", "resp_party_zip"),
                   ("38p", "resp_party_phone"), ("38e", "resp_party_extra"),
                   ("38eq", "resp_party_name_qualifier")]:
        box(key, val(f))
    repeated(48, [("39c", "value_code"), ("39a", "value_amount")])
    repeated(92, [("42", "revenue_code"), ("43", "rev_description"), ("44", "hcpcs_rates"),
                  ("44m1", "modifier1"), ("44m2", "modifier2"), ("45", "service_date"),
                  ("46", "service_units"), ("47", "total_charges"),
                  ("48", "non_covered_charges"), ("49", "box49")])
    for i, rec in enumerate(UNKNOWN_RECORDS):
        box(f"unkrec.{i + 1}", rec)
    for n in range(1, 4):
        s = n - 1
        for prefix, f in [("50", "payer_name"), ("50s", "source_of_payment"),
                          ("50p", "payer_code_1"), ("50i", "payer_id"),
                          ("50g", "payer_group_code"), ("50o", "payer_plan_code")]:
            box(f"{prefix}.{n}", val(f, s))
        box("2000BSBR01" if n == 1 else f"2320SBR01.{n - 1}", val("payer_responsibility", s))
        box(f"50c.{n}", CARRIER_NAME[CARRIER_CLASS[s]])
        box(f"50t.{n}", STATE[STATE_NUMBER[s]])
        for prefix, f in [("2010BCN301", "payer_address"), ("2010BCN302", "payer_address2"),
                          ("2010BCN401", "payer_city"), ("2010BCN402", "payer_state"),
                          ("2010BCN403", "payer_zip"), ("51", "provider_no"),
                          ("51iq", "provider_no_qualifier"), ("51ht", "provider_tax_id"),
                          ("51htq", "provider_tax_id_qualifier"), ("51hn", "provider_hn_id")]:
            box(f"{prefix}.{n}", val(f, s))
        for k in range(1, 5):
            box(f"51hu{k}.{n}", val("provider_secondary_id", s * 4 + k - 1))
            box(f"51huq{k}.{n}", val("provider_secondary_id_qualifier", s * 4 + k - 1))
        for prefix, f in [("52", "release_info"), ("53", "assignment_of_benefits"),
                          ("54", "prior_payments"), ("55", "est_amount_due")]:
            box(f"{prefix}.{n}", val(f, s))
    box("54p", val("due_from_patient_prior"))
    box("55p", val("due_from_patient_estimate"))
    box("57", val("box57"))
    repeated(3, [("58n", "insured_name"), ("58l", "insured_last_name"),
                 ("58f", "insured_first_name"), ("58m", "insured_middle_name"),
                 ("58g", "insured_generation"), ("58eq", "insured_name_qualifier"),
                 ("58s", "insured_sex"), ("58b", "insured_birth_date"),
                 ("58aa", "insured_address"), ("58aa2", "insured_address2"),
                 ("58ac", "insured_city"), ("58as", "insured_state"), ("58az", "insured_zip"),
                 ("59", "patient_relationship"), ("60", "cert_ssn_hic_id"),
                 ("60iq", "cert_qualifier"), ("61", "group_name"), ("62", "group_no"),
                 ("63", "treatment_auth_code")])
    for n in range(1, 7):
        s = n - 1
        box(f"64.{n}", val("employment_status", s))
        box(f"65.{n}", val("employer_name", s))
        box(f"66a.{n}", val("employer_address", s))
        box(f"66a.{n}a", val("employer_address2", s))
        box(f"66c.{n}", val("employer_city", s))
        box(f"66s.{n}", val("employer_state", s))
        box(f"66z.{n}", val("employer_zip", s))
    box("67", val("principal_diag_code"))
    repeated(32, [("68", "other_diag_code")])
    for key, f in [("76", "admission_diag_code"), ("77", "e_code"), ("78a", "wrc_1"),
                   ("78b", "wrc_2"), ("79", "procedure_coding_method"),
                   ("80c", "principal_proc_code"), ("80d", "principal_proc_date")]:
        box(key, val(f))
    repeated(24, [("81c", "other_proc_code"), ("81d", "other_proc_date")])

    def physician(box_no, suffix, p, slot, grid_base, hn_field, with_eq):
        box(f"{box_no}i{suffix}", val(f"{p}_id", slot))
        box(f"{box_no}iq{suffix}", val(f"{p}_id_qualifier", slot))
        box(f"{box_no}ht{suffix}", val(f"{p}_tax_id", slot))
        box(f"{box_no}htq{suffix}", val(f"{p}_tax_id_qualifier", slot))
        box(f"{box_no}hn{suffix}", val(hn_field, 0))
        for k in range(1, 5):
            box(f"{box_no}hu{k}{suffix}", val(f"{p}_secondary_id", grid_base + k - 1))
            box(f"{box_no}huq{k}{suffix}", val(f"{p}_secondary_id_qualifier", grid_base + k - 1))
        for letter, part in [("n", "name"), ("l", "last_name"), ("f", "first_name"),
                             ("m", "middle_name"), ("g", "generation")]:
            box(f"{box_no}{letter}{suffix}", val(f"{p}_{part}", slot))
        if with_eq:
            box(f"{box_no}eq{suffix}", val(f"{p}_entity_qualifier", slot))

    physician("82", "", "attending", 0, 0, "attending_hn_id", True)
    physician("83", ".1", "operating", 0, 0, "operating_hn_id", False)
    physician("83", ".2", "other_phys", 0, 0, "other_phys_hn_id", True)
    repeated(4, [("84", "remarks")])
    for key, f in [("2000SBR02", "relationship_codes_are_hipaa"),
                   ("2300CLM06", "provider_signature_on_file"),
                   ("2300CLM07", "provider_accept_assignment"),
                   ("2300CLM18", "paper_eob_requested")]:
        box(key, val(f))
    lines.append("CLM End")
    lines.append("")
    return "".join(line + "\r\n" for line in lines)


CHECK_CARRIER = {2: "COMMERCIAL", 55: "UNKNOWN_ID!!!", 56: "UNKNOWN!!!"}


def check():
    out = []

    def line(label, value, length):
        if length < 2:
            value = value[:1] or " "
        else:
            value = value[:length]
        out.append(label.ljust(33) + " \t>" + value + "<\r\n")

    def fl(label, f, length, slot=0):
        line(label, val(f, slot), length)

    for label, f, ln in [("Practice Name: ", "practice_name", 35),
                         ("Practice Address: ", "practice_address", 70),
                         ("Practice Address2: ", "practice_address2", 70),
                         ("Practice city: ", "practice_city", 70),
                         ("Practice state: ", "practice_state_text", 70),
                         ("Practice zip: ", "practice_zip", 12),
                         ("Practice phone: ", "practice_phone", 35)]:
        fl(label, f, ln)
    fl("Wcsss[0]: ", "wcsss", 37, 0)
    fl("Wcsss[1]: ", "wcsss", 37, 1)
    fl("Type of Bill: ", "type_of_bill", 6)
    fl("FTSID: ", "ftsid", 11)
    fl("Federal Tax ID: ", "federal_tax_id", 17)
    fl("Covers Period From: ", "statement_from", 14)
    fl("Covers Period To: ", "statement_to", 14)
    for s in range(3):
        fl("Covered Days: ", "covered_days", 10, s)
        fl("NonCoveredDays: ", "non_covered_days", 10, s)
        fl("CoInsuraceDays: ", "coinsurance_days", 10, s)
        fl("LifetimeReserveDays: ", "lifetime_reserve_days", 10, s)
    fl("Patient Name: ", "patient_name", 52)
    fl("   Patient Last Name: ", "patient_last_name", 20)
    fl("   Patient 1st  Name: ", "patient_first_name", 12)
    fl("   Patient mid  Name: ", "patient_middle_name", 5)
    fl("   Patient generation:", "patient_generation", 9)
    fl("Patient Address: ", "patient_address", 70)
    fl("Patient Address2: ", "patient_address2", 70)
    fl("Patient City: ", "patient_city", 70)
    fl("Patient State: ", "patient_state", 70)
    fl("Patient Zip: ", "patient_zip", 12)
    fl("Patient Birth: ", "patient_birth_date", 15)
    fl("Patient Sex: ", "patient_sex", 5)
    fl("Patient Status: ", "patient_marital_status", 5)
    fl("Patient Control No: ", "patient_control_no", 21)
    fl("Admission Date: ", "admission_date", 14)
    fl("Admission Hour: ", "admission_hour", 7)
    fl("Admission Type: ", "admission_type", 7)
    fl("Admission Source: ", "admission_source", 7)
    fl("Discharge Hour: ", "discharge_hour", 7)
    fl("Discharge Status: ", "patient_status", 9)
    fl("Medical Rec No: ", "medical_record_no", 22)
    for s in range(40):
        fl(f"Condition Code[{s + 1}]: ", "condition_code", 5, s)
    for s in range(4):
        fl(f"Box31 Upper[{s + 1}]: ", "box31_upper", 6, s)
        fl(f"Box31 Lower[{s + 1}]: ", "box31_lower", 6, s)
    for s in range(3):
        fl(f"ICN_DCN[{s + 1}]: ", "icn_dcn", 30, s)
    for s in range(40):
        fl(f"Occurrence Code[{s + 1}]: ", "occurrence_code", 7, s)
        fl(f"Occurrence Date[{s + 1}]: ", "occurrence_date", 10, s)
    for s in range(24):
        fl(f"Occurrence Span Code[{s + 1}]: ", "occurrence_span_code", 7, s)
        fl(f"Occurrence Span From[{s + 1}]: ", "occurrence_span_from", 14, s)
        fl(f"Occurrence Span To[{s + 1}]: ", "occurrence_span_to", 14, s)
    fl("Resp Party Name: ", "resp_party_name", 51)
    fl("   Resp Party Last Name: ", "resp_party_last_name", 20)
    fl("   Resp Party 1st  Name: ", "resp_party_first_name", 12)
    fl("   Resp Party mid  Name: ", "resp_party_middle_name", 5)
    fl("   Resp Party generation:", "resp_party_generation", 9)
    fl("Resp Party Address: ", "resp_party_address", 70)
    fl("Resp Party Addres2: ", "resp_party_address2", 70)
    fl("Resp Party City: ", "resp_party_city", 70)
    fl("Resp Party State: ", "resp_party_state", 70)
    fl("Resp Party Zip: ", "resp_party_zip", 12)
    fl("Resp Party Phone: ", "resp_party_phone", 50)
    fl("Resp Party Extra: ", "resp_party_extra", 50)
    for s in range(48):
        fl(f"Val Code[{s + 1}]: ", "value_code", 7, s)
        fl(f"Value Amt[{s + 1}]: ", "value_amount", 17, s)
    for s in range(92):
        n = s + 1
        fl(f"Revenue Code[{n}]: ", "revenue_code", 15, s)
        fl(f"    Rev description[{n}]: ", "rev_description", 30, s)
        fl(f"    Hcpcs_rates[{n}] ", "hcpcs_rates", 15, s)
        fl(f"    Modifier1[{n}] ", "modifier1", 15, s)
        fl(f"    Modifier2[{n}] ", "modifier2", 15, s)
        fl(f"    Service Date[{n}] ", "service_date", 14, s)
        fl(f"    Service Units[{n}] ", "service_units", 15, s)
        fl(f"    Total Charges[{n}] ", "total_charges", 17, s)
        fl(f"    Non Covered Charges[{n}] ", "non_covered_charges", 17, s)
        fl(f"    Box 49[{n}] ", "box49", 6, s)
    for s in range(3):
        n = s + 1
        fl(f"payer[{n}]: ", "payer_name", 41, s)
        fl(f"    srcpc[{n}]: ", "source_of_payment", 2, s)
        line(f"    carrier_id_other[{n}]: ", CHECK_CARRIER[CARRIER_CLASS[s]], 30)
        fl(f"  Provider No[{n}]: ", "provider_no", 20, s)
        fl(f"  Release Info[{n}]: ", "release_info", 6, s)
        fl(f"  ASG_BEN[{n}]: ", "assignment_of_benefits", 6, s)
        fl(f"  Prior Payments[{n}]: ", "prior_payments", 17, s)
        fl(f"  Est Amount Due[{n}]: ", "est_amount_due", 17, s)
    fl("Due From Patient, prior: ", "due_from_patient_prior", 17)
    fl("                  estimate: ", "due_from_patient_estimate", 17)
    fl("Box 57                 : ", "box57", 40)
    for s in range(3):
        n = s + 1
        for label, f, ln in [("Insured Name[%d]: ", "insured_name", 35),
                             ("    Last Name[%d]: ", "insured_last_name", 20),
                             ("    First Name[%d]: ", "insured_first_name", 12),
                             ("    Middle Name[%d]: ", "insured_middle_name", 5),
                             ("    Generation[%d]: ", "insured_generation", 5),
                             ("       Address[%d]: ", "insured_address", 70),
                             ("      Address2[%d]: ", "insured_address2", 70),
                             ("          City[%d]: ", "insured_city", 70),
                             ("         State[%d]: ", "insured_state", 70),
                             ("           Zip[%d]: ", "insured_zip", 12),
                             ("    Sex[%d]: ", "insured_sex", 1),
                             ("    P Rel[%d]: ", "patient_relationship", 7),
                             ("    Cert-SSN-Hic-ID No[%d]: ", "cert_ssn_hic_id", 25),
                             ("    Group Name[%d]: ", "group_name", 25),
                             ("    Group No[%d]: ", "group_no", 25)]:
            fl(label % n, f, ln, s)
    for s in range(6):
        n = s + 1
        for label, f, ln in [("  Esc_rec21[%d]: ", "employment_status", 6),
                             ("  Employer_rec21 Name[%d]: ", "employer_name", 35),
                             ("  Employer_rec21 Address[%d]: ", "employer_address", 70),
                             ("  Employer_rec21 Address2[%d]: ", "employer_address2", 70),
                             ("  Employer_rec21 City[%d]: ", "employer_city", 70),
                             ("  Employer_rec21 state[%d]: ", "employer_state", 70),
                             ("  Employer_rec21 zip[%d]: ", "employer_zip", 12)]:
            fl(label % n, f, ln, s)
    fl("Wrc_1:", "wrc_1", 7)
    fl("Wrc_2:", "wrc_2", 8)
    fl("Principle Diagnostic Code:", "principal_diag_code", 14)
    for s in range(32):
        fl(f"Other Diag Code[{s + 1}]: ", "other_diag_code", 14, s)
    fl("Admission Diag Code:", "admission_diag_code", 14)
    fl("E Code:", "e_code", 14)
    for who, p, short in [("Attending", "attending", "Attend"),
                          ("Operating", "operating", "Operat")]:
        fl(f"{who} Physician ID:", f"{p}_id", 35)
        fl(f"{who} Physician Name:", f"{p}_name", 45)
        fl(f"   {short} Phys Last Name: ", f"{p}_last_name", 20)
        fl(f"   {short} Phys 1st  Name: ", f"{p}_first_name", 12)
        fl(f"   {short} Phys mid  Name: ", f"{p}_middle_name", 5)
        fl(f"   {short} Phys generation:", f"{p}_generation", 9)
    fl("Other Physician ID[1]:", "other_phys_id", 35)
    fl("Other Physician Name[1]:", "other_phys_name", 45)
    fl("   Other Phys Last Name: ", "other_phys_last_name", 20)
    fl("   Other Phys 1st  Name: ", "other_phys_first_name", 12)
    fl("   Other Phys mid  Name: ", "other_phys_middle_name", 5)
    fl("   Other Phys generation:", "other_phys_generation", 9)
    fl("PC: ", "procedure_coding_method", 7)
    fl("Principal Procedure Code:", "principal_proc_code", 14)
    fl("Principal Procedure Date:", "principal_proc_date", 14)
    for s in range(24):
        fl(f"Other Procedure Code[{s + 1}]:", "other_proc_code", 14, s)
        fl(f"                Date[{s + 1}]:", "other_proc_date", 14, s)
    for s in range(4):
        fl(f"Remarks[{s + 1}]:", "remarks", 50, s)
    for s in range(3):
        n = s + 1
        fl(f"Payer Address[{n}]:", "payer_address", 70, s)
        fl(f"Payer Address2[{n}]:", "payer_address2", 70, s)
        fl(f"Payer City[{n}]:", "payer_city", 70, s)
        fl(f"Payer State[{n}]:", "payer_state", 70, s)
        fl(f"Payer Zip[{n}]:", "payer_zip", 70, s)
    fl("Pat Rel codes are Hipaa : ", "relationship_codes_are_hipaa", 4)
    fl("Provider Sign on File   : ", "provider_signature_on_file", 4)
    fl("Provider Accept Assign. : ", "provider_accept_assignment", 4)
    fl("Paper EOB requested     : ", "paper_eob_requested", 4)
    fl("Federal Tax Id Qualifier: ", "federal_tax_id_qualifier", 4)
    fl("Resp Party NameQualifier: ", "resp_party_name_qualifier", 4)
    for s in range(3):
        fl("Provider No Qualifier   : ", "provider_no_qualifier", 4, s)
        fl("Provider Tax Id Qual    : ", "provider_tax_id_qualifier", 4, s)
        fl("Provider Tax Id         : ", "provider_tax_id", 17, s)
        fl("Cert Qualifier          : ", "cert_qualifier", 4, s)
        fl("Insured Name Qualifier  : ", "insured_name_qualifier", 4, s)
        fl("Insured Birth           : ", "insured_birth_date", 15, s)
    fl("Attending Qualifier     : ", "attending_id_qualifier", 4)
    fl("Attending Tax Qualifier : ", "attending_tax_id_qualifier", 4)
    fl("Attending Tax Id        : ", "attending_tax_id", 17)
    fl("Operating Qualifier     : ", "operating_id_qualifier", 4)
    fl("Operating Tax Qualifier : ", "operating_tax_id_qualifier", 4)
    fl("Operating Tax Id        : ", "operating_tax_id", 17)
    for s in range(2):
        fl("Other Phys Qualifier    : ", "other_phys_id_qualifier", 4, s)
        fl("Other Phys Tax Qualifier: ", "other_phys_tax_id_qualifier", 4, s)
        fl("Other Phys Tax Id       : ", "other_phys_tax_id", 17, s)
    out.append("\r\nEnd of Information\r\n")
    return "".join(out)


(HERE / "full_claim.tagged").write_bytes(tagged().encode("ascii"))
(HERE / "full_claim.chk").write_bytes(check().encode("ascii"))
